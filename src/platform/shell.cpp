// SPDX-License-Identifier: GPL-3.0-or-later
// A program text from the settings split into arguments, with double quotes
// holding a path with blanks together; each system starts the program from
// them without a shell.
#include "platform/shell.h"

namespace korale {

namespace {

bool IsSeparator(unsigned char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitProgramText(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  std::vector<std::string> args;
  std::string current;
  bool in_argument = false;
  for (size_t i = b; i < e; ++i) {
    unsigned char c = text[i];
    if (IsSeparator(c)) {
      if (in_argument) args.push_back(std::move(current));
      current.clear();
      in_argument = false;
    } else if (c == '"') {
      size_t close = text.find('"', i + 1);
      in_argument = true;
      if (close == std::string_view::npos || close >= e) {
        current.append(text.substr(i, e - i));
        break;
      }
      current.append(text.substr(i + 1, close - i - 1));
      i = close;
    } else {
      current += static_cast<char>(c);
      in_argument = true;
    }
  }
  if (in_argument) args.push_back(std::move(current));
  return args;
}

}  // namespace korale
