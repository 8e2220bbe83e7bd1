// SPDX-License-Identifier: GPL-3.0-or-later
// A program text from the settings split into arguments, with double quotes
// holding a path with blanks together; each system starts the program from
// them without a shell. Also what every system shares about what it starts:
// which addresses are web addresses, and the command line Windows programs
// split back into arguments.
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

bool IsWebAddress(std::string_view address) {
  auto starts = [address](std::string_view scheme) {
    if (address.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
      char c = address[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

std::string WindowsCommandLine(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].find('"') != std::string::npos) return "";
  std::string line = "\"" + argv[0] + "\"";
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    line += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += arg;
      continue;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes are literal unless a quote follows them.
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    // The closing quote follows: the backslashes before it are doubled.
    line.append(backslashes * 2, '\\');
    line += '"';
  }
  return line;
}

}  // namespace korale
