// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/list_browser.h"

#include "console/console.h"
#include "widget_helpers.h"
#include "platform/view.h"

namespace {

using namespace korale;
using widget_testing::CountOf;
using widget_testing::Foreground;
using widget_testing::InOrder;
using Lines = std::vector<std::string>;

class ListBrowserTest : public widget_testing::WidgetTest {
 protected:
  // The fields keep -1 when ListRun never returned, as when the script ends while the list is
  // still waiting for a key.
  struct Browsed {
    bool result = false;
    int line = -1;
    int key = -1, extended = -1;
  };

  // A list of `count` lines "item N" in rows `top` to `bottom`, browsed from `start`.
  Browsed Browse(int count, const std::string& keys, int start = 1, int top = 3, int bottom = 7,
                 bool announce = true, uint8_t attribute = 0x07) {
    Browsed b;
    Run(keys, [&] {
      ConsoleEnsureWindow();
      // The list's colours are taken from CurrentAttribute as set here; ColoursComeBackAfterTheRun
      // checks that the value is restored afterwards.
      CurrentAttribute = attribute;
      ListCreate(1, top, 40, bottom);
      for (int i = 1; i <= count; ++i) ListAdd("item " + std::to_string(i));
      uint8_t key = 0, extended = 0;
      // ListRun starts on line start and answers the line and the ending key through references;
      // the uint8_t key and extended are then widened into the int fields.
      b.result = ListRun(start, b.line, key, extended, announce);
      b.key = key;
      b.extended = extended;
    });
    return b;
  }
};

TEST_F(ListBrowserTest, KeysThatEndBrowsing) {
  const struct { const char* keys; int key, extended, line; bool result; } cases[] = {
    {"<ENTER>", 13, 0, 1, true},
    {"<DOWN><F9>", 0, 67, 2, true},
    {"<C-F12>", 0, 105, 1, true},
    {"<LEFT>", 0, 75, 1, true},
    {"<RIGHT>", 0, 77, 1, true},
    {"x", 'x', 0, 1, true},
    {"<C-ENTER>", 10, 0, 1, true},
    {"<UP><ENTER>", 13, 0, 0, false},
    {"<END><DOWN><ESC>", 27, 0, 4, false},
    {"<DOWN><DOWN><INSERT><ENTER>", 13, 0, 3, true},
  };
  for (const auto& c : cases) {
    Browsed b = Browse(3, c.keys);
    EXPECT_EQ(b.key, c.key) << c.keys;
    EXPECT_EQ(b.extended, c.extended) << c.keys;
    EXPECT_EQ(b.line, c.line) << c.keys;
    EXPECT_EQ(b.result, c.result) << c.keys;
  }
}

TEST_F(ListBrowserTest, MovingPastEitherEndBeeps) {
  // Each drawing of a line says it; a move past either end beeps instead, and the line under the
  // cursor is said again where it is redrawn.
  Browse(3, "<UP><DOWN><ENTER>");
  EXPECT_EQ(Sounds(), (Lines{"say item 1", "beep", "say item 1"}));
  Browse(3, "<PGDN><PGUP><ENTER>");
  EXPECT_EQ(Sounds(), (Lines{"say item 1", "beep", "beep"}));
  Browse(3, "<END><HOME><ENTER>");
  EXPECT_EQ(Sounds(), (Lines{"say item 1", "beep", "say item 3", "beep", "say item 1"}));
  Browsed b = Browse(0, "<DOWN><ENTER>");
  EXPECT_EQ(b.line, 1);
  EXPECT_FALSE(b.result);
  EXPECT_EQ(Sounds(), (Lines{"beep"}));
}

TEST_F(ListBrowserTest, StarMarksEveryLine) {
  Browsed b = Browse(4, "*<DOWN>");
  EXPECT_EQ(b.line, -1) << "the script ended while browsing";
  EXPECT_EQ(Foreground(1, 4), 14);
  for (int row : {3, 5, 6}) EXPECT_EQ(Foreground(1, row), 2) << row;
  EXPECT_EQ(Foreground(1, 7), 7) << "the row after the last line";
  EXPECT_EQ(Sounds(), (Lines{"say item 1", "beep", "say item 1", "beep", "say item 2"}));
}

TEST_F(ListBrowserTest, MarksFollowTheKeys) {
  // space toggles, + marks, - unmarks, / unmarks every line
  Browse(4, " <DOWN>+<DOWN>+-<DOWN> ");
  const int marked[] = {2, 2, 7, 14};  // rows 3 to 6: lines 1 and 2 marked, 4 current
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Foreground(1, 3 + i), marked[i]) << "line " << i + 1;
  Browse(4, "*/");
  for (int row : {4, 5, 6}) EXPECT_EQ(Foreground(1, row), 7) << row;
  // No current line: the keys that mark one line do nothing.
  Browse(2, "<UP> +<DOWN>");
  EXPECT_EQ(Foreground(1, 4), 7);
  EXPECT_EQ(CountOf(Sounds(), "beep"), 1);
}

TEST_F(ListBrowserTest, TheAreaScrollsToTheCurrentLine) {
  Browse(20, "<PGDN>");
  EXPECT_EQ(Row(3), "item 7");
  EXPECT_EQ(Row(7), "item 11");
  EXPECT_EQ(Foreground(1, 7), 14);
  EXPECT_EQ(ConsoleRow(), 7);
  Browse(20, "<PGDN><PGUP>");
  EXPECT_EQ(Row(3), "item 1");
  EXPECT_EQ(Row(2), "") << "nothing above the area";
  Browse(20, "", 18);
  EXPECT_EQ(Row(3), "item 14");
  EXPECT_EQ(Row(7), "item 18");
}

TEST_F(ListBrowserTest, AnnounceOnlySilencesTheFirstDrawing) {
  Browse(3, "<DOWN><ENTER>", 2, 3, 7, false);
  EXPECT_EQ(Sounds(), (Lines{"say item 3"}));
}

TEST_F(ListBrowserTest, ColoursComeBackAfterTheRun) {
  // With attribute 0x1B, the marked but not current line on row 4 gets 0x12, keeping background 1
  // with foreground 2; CurrentAttribute is back to 0x1B after the run.
  Browse(3, "*<ENTER>", 1, 3, 7, true, 0x1B);
  EXPECT_EQ(CurrentAttribute, 0x1B);
  EXPECT_EQ(ConsoleAttrAt(1, 4), 0x12);
  EXPECT_EQ(ConsoleAttrAt(1, 6), 0x1B);
}

TEST_F(ListBrowserTest, ClearBlanksTheArea) {
  Run("", [] {
    ConsoleClear();
    ConsoleGoTo(1, 8);
    ConsoleWrite("abaixo");
    ListCreate(5, 3, 20, 7);
    ListAdd("linha");
    uint8_t key, extended;
    int line;
    // The key script is set inside the body, right before ListRun reads it.
    HeadlessSetScript("<ENTER>");
    ListRun(1, line, key, extended, false);
    // ListClear blanks the list's rows, leaves "abaixo" on row 8 below the area untouched, and
    // puts the cursor at the area's top left, column 5 of row 3.
    ListClear();
  });
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(8), "abaixo");
  EXPECT_EQ(ConsoleColumn(), 5);
  EXPECT_EQ(ConsoleRow(), 3);
}

TEST_F(ListBrowserTest, AtMostSixtyThousandLines) {
  Browsed b;
  int refused = 0;
  Run("<END><ENTER>", [&] {
    ListCreate(1, 1, 80, 25);
    // ListAdd answers false once ListLimit lines are held, so exactly the five lines past the
    // limit are refused.
    for (int i = 1; i <= ListLimit + 5; ++i) refused += ListAdd("item " + std::to_string(i)) ? 0 : 1;
    uint8_t key, extended;
    b.result = ListRun(1, b.line, key, extended, true);
  });
  EXPECT_EQ(refused, 5);
  EXPECT_EQ(b.line, ListLimit);
  EXPECT_TRUE(b.result);
  EXPECT_EQ(Row(25), "item 60000");
  // The list holding ListLimit lines is freed so it does not stay allocated after the test.
  ListFree();
}

}  // namespace
