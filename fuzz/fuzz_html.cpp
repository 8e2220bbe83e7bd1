// SPDX-License-Identifier: GPL-3.0-or-later
// HTML to text over any bytes: no crash, no endless loop, and text without
// markup characters comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/html_to_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string out = parlume::HtmlToText(text);
  if (text.find_first_of("&<>\r\n") == std::string_view::npos && out != text) __builtin_trap();
  return 0;
}
