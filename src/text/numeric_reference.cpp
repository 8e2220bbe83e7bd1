// SPDX-License-Identifier: GPL-3.0-or-later
// Numeric character references. The value stops growing past the last
// Unicode code point, so a long run of digits can never wrap round to an
// ordinary character.
#include "text/numeric_reference.h"

#include <cstdint>

#include "platform/text_conversion.h"

namespace parlume {

namespace {

// What Windows-1252 lacks becomes the inverted question mark.
constexpr int kMissing = 0xBF;

int DigitValue(char ch, bool hex) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (!hex) return -1;
  uint8_t lower = static_cast<uint8_t>(ch) | 0x20;
  return (lower >= 'a' && lower <= 'f') ? lower - 'a' + 10 : -1;
}

}  // namespace

int NumericReference(const char* p, const char* e, const char*& end) {
  bool hex = p < e && (*p == 'x' || *p == 'X');
  if (hex) ++p;
  const char* digits = p;
  uint32_t value = 0;
  for (int d; p < e && (d = DigitValue(*p, hex)) >= 0; ++p) {
    if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + d;
  }
  if (p == digits || p >= e || *p != ';') return -1;
  end = p + 1;
  // A zero is no character of a text; code points past Unicode are not either.
  int character = (value == 0 || value > 0x10FFFF) ? -1 : korale::UnicodeToCp1252(value);
  return character < 0 ? kMissing : character;
}

}  // namespace parlume
