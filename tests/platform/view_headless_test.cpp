// SPDX-License-Identifier: GPL-3.0-or-later
// The headless view's key script runs the console as a user at the keyboard
// would: a key handled with pauses of its own (the tones of a Braille mode
// step) neither swallows the keys after it nor ends the script.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/key_queue.h"
#include "test_support.h"

namespace {

class HeadlessViewTest : public testing_support::ConsoleTest {};

TEST_F(HeadlessViewTest, ScriptGoesOnAfterBrailleModeSteps) {
  struct Case {
    const char* keys;
    const char* line;
    std::vector<std::string> tones;
  } const cases[] = {
    // Dot 1 is "a", dot 2 ","; after Braille entry is off, letters type again.
    {"<C-A-F11>fd<C-A-F12>ok<ENTER>", "a,ok\r\n", {"tone 800", "tone 1600", "tone 100"}},
    {"<C-A-F11><C-A-F11><C-A-F12>ok<ENTER>", "ok\r\n",
     {"tone 800", "tone 1600", "tone 800", "tone 400", "tone 100"}},
  };
  for (const Case& c : cases) {
    std::string line;
    int code = Run(c.keys, [&] { line = korale::ConsoleReadLine(80); });
    EXPECT_EQ(code, -1) << c.keys << ": the script ended the program";
    EXPECT_EQ(line, c.line) << c.keys;
    std::vector<std::string> tones;
    for (const std::string& heard : Heard()) {
      if (heard.rfind("tone ", 0) == 0) tones.push_back(heard);
    }
    EXPECT_EQ(tones, c.tones) << c.keys;
    EXPECT_EQ(korale::BrailleMode(), 0);
  }
}

TEST_F(HeadlessViewTest, ScriptRunOutClosesTheWindowOnlyAtAKeyWait) {
  std::string line;
  int code = Run("<C-A-F11>", [&] { line = korale::ConsoleReadLine(80); });
  EXPECT_EQ(code, 0) << "the window closes when the script has run out";
  std::vector<std::string> heard = Heard();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "tone 1600"), heard.end())
      << "the mode step ran to its end before the window closed";
}

}  // namespace
