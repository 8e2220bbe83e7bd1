// SPDX-License-Identifier: GPL-3.0-or-later
// The article reader's cutting over any description: no crash, no empty
// sentence, no blank at a sentence's ends, and every wrapped line fits, with
// nothing but blanks lost between the lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reading/article_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view description(reinterpret_cast<const char*>(data), size);
  for (const auto& paragraph : parlume::ArticleParagraphs(description)) {
    std::string text;
    for (const std::string& sentence : paragraph) {
      if (sentence.empty() || sentence.front() == ' ' || sentence.back() == ' ') __builtin_trap();
      text += (text.empty() ? "" : " ") + sentence;
    }
    auto without_blanks = [](std::string_view s) {
      std::string kept;
      for (char c : s) if (c != ' ') kept += c;
      return kept;
    };
    std::string joined;
    for (std::string_view line : parlume::WrapWords(text, 20)) {
      if (line.empty() || line.size() > 20) __builtin_trap();
      joined += line;
    }
    if (without_blanks(joined) != without_blanks(text)) __builtin_trap();
  }
  return 0;
}
