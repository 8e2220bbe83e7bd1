// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tool_console.h"

#include <gtest/gtest.h>

namespace {

// Output reaches a Windows console in pieces as the program writes them: a
// piece may end inside a character, which must wait for its last bytes.
TEST(ToolConsole, OutputIsShownUpToTheLastWholeCharacter) {
  struct Case {
    std::string bytes;
    size_t whole;
  } cases[] = {
    {"", 0},
    {"abc", 3},
    {"a\xC3\xA7\xC3\xA3o", 6},           // "ação" whole
    {"a\xC3", 1},                        // "ç" cut after its lead byte
    {"\xE2\x82", 0},                     // "€" cut after two of three bytes
    {"x\xE2\x82\xAC", 4},                // "€" whole
    {"\xF0\x9F\x93\xB0", 4},             // a four-byte character whole
    {"\xF0\x9F\x93", 0},                 // ... and cut
    {"ab\x80\x80\x80", 5},               // stray continuation bytes are not held back
  };
  for (const Case& c : cases) EXPECT_EQ(korale::WholeUtf8Prefix(c.bytes), c.whole) << c.bytes;
}

}  // namespace
