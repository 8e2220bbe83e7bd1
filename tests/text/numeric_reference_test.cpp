// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/numeric_reference.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The reader gets the text after "&#". A value too large for any character
// must stay too large: 4294967393 is 2^32 + 97, which a reader that wraps
// would give as "a".
TEST(NumericReferenceTest, Values) {
  const struct {
    const char* text;
    int character;   // -1: no reference
    size_t length;   // what the reference takes, ";" included
  } cases[] = {
    {"97;", 'a', 3},
    {"x61;", 'a', 4},
    {"X6A;", 'j', 4},
    {"233;rest", 0xE9, 4},
    {"8364;", 0x80, 5},
    {"4294967393;", 0xBF, 11},
    {"x100000061;", 0xBF, 11},
    {"18446744073709551713;", 0xBF, 21},
    {"1114111;", 0xBF, 8},
    {"1114209;", 0xBF, 8},
    {"0;", 0xBF, 2},
    {"x3B1;", 0xBF, 5},
    {"97", -1, 0},
    {";", -1, 0},
    {"x;", -1, 0},
    {"9a;", -1, 0},
    {"", -1, 0},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    const char* end = nullptr;
    int character = parlume::NumericReference(text.data(), text.data() + text.size(), end);
    EXPECT_EQ(character, c.character) << c.text;
    if (c.character >= 0) {
      EXPECT_EQ(end - text.data(), static_cast<ptrdiff_t>(c.length)) << c.text;
    }
  }
}

}  // namespace
