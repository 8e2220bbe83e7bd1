// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/byte_words.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Outside namespace parlume, whose choice of path would make each name
// ambiguous beside the path a test names.
namespace {

// Every byte value at every lane: 256 + 15 bytes read at each of 256 starts.
std::string AllBytesTwice() {
  // Two rounds give 512 bytes, so a 16-byte load from any of the 256 starts stays inside the
  // string. From start 250, lanes 0 to 5 read 250 to 255 and lanes 6 to 15 read 0 to 9 of the
  // second round.
  std::string bytes;
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Pairs a per-byte predicate with the 16-bit mask each path computes for the 16 bytes at a
// pointer. As the loop below builds `expected`, bit i of a mask stands for byte i. The `sse2`
// field exists under the same condition as the second lambda of BOTH_PATHS, so the initializers
// always match the fields.
struct LaneTest {
  const char* name;
  std::function<bool(uint8_t)> expected;
  std::function<unsigned(const char*)> portable;
#if defined(__SSE2__)
  std::function<unsigned(const char*)> sse2;
#endif
};

#if defined(__SSE2__)
// Writes the expression once and makes one lambda per path. Each lambda brings in its own
// namespace's names, so the same unqualified calls reach `portable_bytes` in the first lambda and
// `sse2_bytes` in the second.
#define BOTH_PATHS(expr)                                      \
  [](const char* p) { using namespace parlume::portable_bytes; return expr; }, \
  [](const char* p) { using namespace parlume::sse2_bytes; return expr; }
#else
// Without SSE2 the struct has no `sse2` field, so a single lambda fills `portable`.
#define BOTH_PATHS(expr) [](const char* p) { using namespace parlume::portable_bytes; return expr; }
#endif

// The lane tests the scanners build their masks from, each against the
// plain per-byte answer, on both paths where both exist.
TEST(ByteWordsTest, EveryPathGivesThePlainAnswerForEveryByteInEveryLane) {
  // "up to 0xFF" expects every lane, so LanesUpTo must compare bytes as unsigned. "Angle by bit 1"
  // rests on 0x3C | 0x02 being 0x3E: after the OR, '<' and '>' both equal '>', and no other byte
  // does. "High bit" takes the mask of the loaded bytes directly.
  const std::vector<LaneTest> tests = {
      {"equal &", [](uint8_t b) { return b == '&'; }, BOTH_PATHS(LaneMask(LanesEqual(Load16(p), '&')))},
      {"equal 0xFF", [](uint8_t b) { return b == 0xFF; },
       BOTH_PATHS(LaneMask(LanesEqual(Load16(p), static_cast<char>(0xFF))))},
      {"up to CR", [](uint8_t b) { return b <= '\r'; }, BOTH_PATHS(LaneMask(LanesUpTo(Load16(p), '\r')))},
      {"up to 0", [](uint8_t b) { return b == 0; }, BOTH_PATHS(LaneMask(LanesUpTo(Load16(p), 0)))},
      {"up to 0xFF", [](uint8_t) { return true; }, BOTH_PATHS(LaneMask(LanesUpTo(Load16(p), 0xFF)))},
      {"angle by bit 1", [](uint8_t b) { return b == '<' || b == '>'; },
       BOTH_PATHS(LaneMask(LanesEqual(LanesOrByte(Load16(p), 0x02), '>')))},
      {"high bit", [](uint8_t b) { return b >= 0x80; }, BOTH_PATHS(LaneMask(Load16(p)))},
      {"blank or control", [](uint8_t b) { return b == ' ' || b <= 0x1F; },
       BOTH_PATHS(LaneMask(LanesOr(LanesEqual(Load16(p), ' '), LanesUpTo(Load16(p), 0x1F))))},
      {"blank and control (none)", [](uint8_t) { return false; },
       BOTH_PATHS(LaneMask(LanesOr(NoLanes(), LanesAnd(LanesEqual(Load16(p), ' '), LanesUpTo(Load16(p), 0x1F)))))},
  };
  const std::string bytes = AllBytesTwice();
  for (const LaneTest& test : tests) {
    // Across the 256 starts, each byte value falls in each of the 16 lanes.
    for (int start = 0; start < 256; ++start) {
      const char* p = bytes.data() + start;
      unsigned expected = 0;
      for (int i = 0; i < 16; ++i)
        if (test.expected(static_cast<uint8_t>(p[i]))) expected |= 1u << i;
      // The message names the case and the start, so a failure points at the exact load.
      EXPECT_EQ(test.portable(p), expected) << test.name << " portable, from byte " << start;
#if defined(__SSE2__)
      EXPECT_EQ(test.sse2(p), expected) << test.name << " SSE2, from byte " << start;
#endif
    }
  }
}

// Start 250 crosses from the first round into the second. The second pair calls the unqualified
// `parlume` names, the path the library itself picks.
TEST(ByteWordsTest, StoreWritesTheSixteenBytesLoaded) {
  const std::string bytes = AllBytesTwice();
  char out[16];
  parlume::portable_bytes::Store16(out, parlume::portable_bytes::Load16(bytes.data() + 250));
  EXPECT_EQ(std::string(out, 16), bytes.substr(250, 16));
  parlume::Store16(out, parlume::Load16(bytes.data() + 120));
  EXPECT_EQ(std::string(out, 16), bytes.substr(120, 16));
}

// The cases cover a find inside the first 16 bytes, just after one whole step (16), in a later
// step where only the first '>' counts (40), no match with a leftover tail (33), and a byte above
// 0x7F, which is negative as a `char`.
TEST(ByteWordsTest, FindByteFindsTheFirstInAndAfterTheWholeSteps) {
  struct Case {
    std::string text;
    char c;
    long at;  // -1: not found
  };
  const Case cases[] = {
      {"", '>', -1},
      {"abc>", '>', 3},
      {std::string(16, 'a') + ">", '>', 16},
      {std::string(40, 'a') + ">x>", '>', 40},
      {std::string(33, 'a'), '>', -1},
      {"\xE9\xE9>", '\xE9', 0},
  };
  for (const Case& c : cases) {
    const char* found = parlume::FindByte(c.text.data(), c.text.data() + c.text.size(), c.c);
    // FindByte gives null when the byte is absent, turned into -1 to compare with `at`.
    EXPECT_EQ(found ? found - c.text.data() : -1, c.at) << c.text;
  }
}

}  // namespace
