// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-16 documents to UTF-8 before the scan. The scanner walks single bytes
// and stops at the first zero byte, which UTF-16 text holds in nearly every
// character, so such a document is converted whole first; its declaration is
// rewritten to say UTF-8, which the text then is.
#include "feeds/feed_encoding.h"

#include <cstdint>
#include <string_view>

#include "platform/text_conversion.h"

namespace parlume {

namespace {

// The declaration's encoding value, when there is one, becomes "UTF-8".
void DeclareUtf8(std::string& text) {
  if (text.compare(0, 5, "<?xml") != 0) return;
  size_t close = text.find("?>");
  if (close == std::string::npos) return;
  size_t name = text.find("encoding", 5);
  if (name == std::string::npos || name > close) return;
  size_t p = name + 8;
  while (p < close && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' || text[p] == '\n')) ++p;
  if (p >= close || text[p] != '=') return;
  ++p;
  while (p < close && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' || text[p] == '\n')) ++p;
  if (p >= close || (text[p] != '"' && text[p] != '\'')) return;
  size_t end = text.find(text[p], p + 1);
  if (end == std::string::npos || end > close) return;
  text.replace(p + 1, end - p - 1, "UTF-8");
}

}  // namespace

bool IsUtf16Document(std::string_view body) {
  return body.substr(0, 2) == "\xFF\xFE" || body.substr(0, 2) == "\xFE\xFF" ||
         body.substr(0, 4) == std::string_view("<\0?\0", 4) || body.substr(0, 4) == std::string_view("\0<\0?", 4);
}

std::string DecodeUtf16Document(std::string body) {
  std::string_view bytes = body;
  bool big_endian;
  if (bytes.substr(0, 2) == "\xFF\xFE") {
    big_endian = false;
    bytes.remove_prefix(2);
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    big_endian = true;
    bytes.remove_prefix(2);
  } else if (bytes.substr(0, 4) == std::string_view("<\0?\0", 4)) {
    big_endian = false;
  } else if (bytes.substr(0, 4) == std::string_view("\0<\0?", 4)) {
    big_endian = true;
  } else {
    return body;
  }
  auto unit = [&](size_t i) -> uint32_t {
    uint8_t a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 2);
  size_t units = bytes.size() / 2;
  for (size_t k = 0; k < units; ++k) {
    uint32_t c = unit(2 * k);
    if (c >= 0xD800 && c < 0xDC00 && k + 1 < units) {
      uint32_t low = unit(2 * k + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++k;
      }
    }
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    korale::AppendUtf8(text, c);
  }
  DeclareUtf8(text);
  return text;
}

}  // namespace parlume
