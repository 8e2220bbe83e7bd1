// SPDX-License-Identifier: GPL-3.0-or-later
#include "feeds/feed_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using parlume::DecodeUtf16Document;

// UTF-16 code units as bytes in either order, after the byte-order mark.
std::string Utf16(const std::u16string& text, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

// A pair stands for one character beyond the first 65536; a half without its
// other half is a missing character, and the unit after it is read anew.
TEST(FeedEncodingTest, SurrogatePairsAreOneCharacter) {
  const struct {
    const char* name;
    std::u16string text;
    const char* utf8;
  } cases[] = {
    {"the first beyond", u"a\xD800\xDC00" u"b", "a\xF0\x90\x80\x80" "b"},
    {"an emoji", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    {"the last character", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
    {"a high half before a letter", u"\xD83D" u"b", "\xEF\xBF\xBD" "b"},
    {"a high half at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
    {"a low half alone", u"\xDE00" u"b", "\xEF\xBF\xBD" "b"},
    {"two high halves, then a pair's low half", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    for (bool big_endian : {false, true}) {
      EXPECT_EQ(DecodeUtf16Document(Utf16(c.text, big_endian)), c.utf8)
          << c.name << (big_endian ? ", big-endian" : ", little-endian");
    }
  }
}

}  // namespace
