// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1252 is the program's text everywhere; UTF-8 exists only at the edges
// (views, clipboard, trace, tool output). This file holds the one conversion
// table between them, and the case folding the profile functions compare with.
#include "platform/text_conversion.h"

namespace korale {

namespace {

// Code points of 0x80..0x9F; 0 marks the five codes Windows-1252 leaves undefined.
constexpr char16_t kHighControls[32] = {
  0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};


}  // namespace

// Picks the encoded length from the code point's range and puts the top bits in the lead byte: for
// example, 0xE9 is below 0x800, so it gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t Cp1252ToUnicode(uint8_t byte) {
  // Only 0x80..0x9F differ from Latin-1, so they go through the table (0x80 gives 0x20AC); every
  // other byte is its own code point.
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

int UnicodeToCp1252(char32_t c) {
  // ASCII and 0xA0..0xFF map to themselves; anything else must be found in the table by a linear
  // search of its 32 entries.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == c) return 0x80 + i;
  }
  return -1;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  // Reserves a quarter more than the input, since each byte 0x80 or above grows to two or three
  // UTF-8 bytes.
  out.reserve(text.size() + text.size() / 4);
  for (unsigned char b : text) {
    char32_t c = Cp1252ToUnicode(b);
    // Cp1252ToUnicode returns 0 both for the five undefined codes and for a NUL byte, so all of
    // these are written as U+FFFD.
    AppendUtf8(out, c == 0 ? U'\uFFFD' : c);
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text, char missing) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = text[i];
    char32_t c;
    size_t length;
    if (b < 0x80) { c = b; length = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; length = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; length = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; length = 4; }
    else { out += missing; ++i; continue; }
    // A sequence cut off at the end of the text gives one `missing` and ends the loop.
    if (i + length > text.size()) { out += missing; break; }
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
      unsigned char cont = text[i + k];
      if ((cont & 0xC0) != 0x80) { valid = false; break; }
      c = (c << 6) | (cont & 0x3F);
    }
    // After a bad continuation byte, decoding restarts at the next byte, so that byte is read
    // again as a possible lead.
    if (!valid) { out += missing; ++i; continue; }
    i += length;
    // A code point with no Windows-1252 byte, such as U+4E2D, becomes `missing`.
    int mapped = UnicodeToCp1252(c);
    out += mapped < 0 ? missing : static_cast<char>(mapped);
  }
  return out;
}

bool IsUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char b = bytes[i];
    if (b < 0x80) { ++i; continue; }
    size_t length;
    char32_t c, least;
    if ((b & 0xE0) == 0xC0) { length = 2; c = b & 0x1F; least = 0x80; }
    else if ((b & 0xF0) == 0xE0) { length = 3; c = b & 0x0F; least = 0x800; }
    else if ((b & 0xF8) == 0xF0) { length = 4; c = b & 0x07; least = 0x10000; }
    else return false;
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      unsigned char cont = bytes[i + k];
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, which is below the least of 0x80), values above
    // 0x10FFFF, and surrogates.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    unsigned char b = ch;
    // Subtracting 32 maps é (233) to É (201); 247 is ÷, and 255 is outside the range, so neither
    // changes.
    if ((b >= 'a' && b <= 'z') || (b >= 224 && b <= 254 && b != 247)) ch = static_cast<char>(b - 32);
  }
  return out;
}

}  // namespace korale
