// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/screen_review.h"

#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "widget_helpers.h"

namespace {

using namespace korale;
using widget_testing::CountOf;
using widget_testing::InOrder;
using Lines = std::vector<std::string>;

// Each test runs the review on a freshly written screen and checks the trace of sounds through
// Sounds().
class ScreenReviewTest : public widget_testing::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // searchText outlives a review (the search test relies on that), so clearing it keeps one
    // test's search from leaking into the next.
    searchText.clear();
  }

  // Writes the rows (1-based, Windows-1252), puts the cursor at `column`,
  // `row`, and reviews with the keys.
  void Review(const std::vector<std::pair<int, std::string>>& rows, int column, int row, const std::string& keys) {
    // The screen is built inside Run, so ScreenReview reads exactly the rows written here while
    // the keys are fed to it.
    Run(keys, [&] {
      ConsoleClear();
      for (const auto& [r, text] : rows) {
        // ConsoleGoTo takes the column first, so each text starts at column 1 of its row.
        ConsoleGoTo(1, r);
        ConsoleWrite(text);
      }
      // This is the cursor the review starts from and the one Esc must give back.
      ConsoleGoTo(column, row);
      ScreenReview();
    });
  }

  // Returns the text after the last "say " sound, or an empty string when nothing was said; rfind
  // at 0 is a prefix test.
  std::string LastSay() const {
    std::string last;
    for (const std::string& line : Sounds())
      if (line.rfind("say ", 0) == 0) last = line.substr(4);
    return last;
  }
};

// Each case ends with Ctrl+K, which says "row column", then Esc. For example, End on row 2 ("dois
// tres", nine letters) reports "2 10", and F6 with 9999 is clamped to the 80 by 25 grid as "25
// 80".
TEST_F(ScreenReviewTest, MovesEndWhereExpected) {
  const std::vector<std::pair<int, std::string>> screen = {
    {2, "dois tres"}, {3, "  12 ab"}, {6, "um dois  tres"}, {20, "zz 9"},
  };
  const struct {
    const char* name;
    int column, row;
    const char* keys;
    const char* position;  // "row column" said by Ctrl+K at the end
  } cases[] = {
    {"Up on row 1 stays on row 1", 1, 1, "<UP>", "1 1"},
    {"Down on the last row stays there", 1, 25, "<DOWN>", "25 1"},
    {"Left at column 1 stays", 1, 1, "<LEFT>", "1 1"},
    {"Right moves one column", 1, 2, "<RIGHT><RIGHT>", "2 3"},
    {"Enter goes to the next row", 5, 3, "<ENTER>", "4 1"},
    {"End goes after the last character", 3, 2, "<END>", "2 10"},
    {"End of a blank row is column 1", 3, 4, "<END>", "4 1"},
    {"PgDn and PgUp", 3, 4, "<PGDN>", "25 1"},
    {"F6 goes to a row and a column", 3, 4, "<F6>1205", "12 5"},
    {"F6 with a letter does not move", 3, 4, "<F6>1x", "4 3"},
    {"F6 beyond the grid is clamped", 3, 4, "<F6>9999", "25 80"},
    {"Ctrl+PgUp finds the first letter", 9, 9, "<C-PGUP>", "2 1"},
    {"Ctrl+PgDn finds the last letter", 9, 9, "<C-PGDN>", "20 2"},
    {"Ctrl+Right to the next word", 1, 6, "<C-RIGHT><C-RIGHT>", "6 10"},
    {"Ctrl+Right past the last word", 10, 6, "<C-RIGHT>", "6 14"},
    {"Ctrl+Left to the previous word", 14, 6, "<C-LEFT><C-LEFT>", "6 4"},
    {"Ctrl+Left from the first word", 3, 6, "<C-LEFT>", "6 1"},
    {"IT stays at column 1 of the review row", 6, 2, "it", "2 1"},
    {"TT ends after the last row", 6, 2, "tt", "25 1"},
    {"TL keeps the position", 6, 2, "tl", "2 6"},
  };
  for (const auto& c : cases) {
    // LastSay picks the Ctrl+K answer because Esc says nothing after it.
    Review(screen, c.column, c.row, std::string(c.keys) + "<C-K><ESC>");
    EXPECT_EQ(LastSay(), c.position) << c.name;
  }
}

// Each list is the whole trace, so it includes the beep heard on entering and the two beeps of
// Esc.
TEST_F(ScreenReviewTest, EdgesBeep) {
  Review({}, 1, 1, "<UP><ESC>");
  EXPECT_EQ(Sounds(), (Lines{"beep", "beep", "beep", "beep"}));
  Review({}, 1, 25, "<DOWN><ESC>");
  EXPECT_EQ(Sounds(), (Lines{"beep", "click", "beep", "beep", "beep"}));
  Review({}, 1, 1, "<LEFT><ESC>");
  EXPECT_EQ(Sounds(), (Lines{"beep", "beep", "beep", "beep", "beep"}));
  Review({{1, "abc"}}, 1, 1, "il<ESC>");
  EXPECT_EQ(Sounds(), (Lines{"beep", "beep", "beep", "beep"}));
}

// A key the review does not know gives beep, click, beep between the entry beep and the two
// closing beeps.
TEST_F(ScreenReviewTest, KeysWithoutMeaningBeepClickBeep) {
  for (const char* keys : {"q", "<F2>", "tx", "<C-A-X>"}) {
    Review({}, 1, 1, std::string(keys) + "<ESC>");
    EXPECT_EQ(Sounds(), (Lines{"beep", "beep", "click", "beep", "beep", "beep"})) << keys;
  }
}

// Runs of one symbol are cut short, capitals are spelled, and leading blanks are skipped, as the
// 79 spaces before "x" show.
TEST_F(ScreenReviewTest, RowsAreReadWordByWord) {
  const struct { std::string row; Lines heard; } cases[] = {
    {"----------  fim", {"say ---", "char 45", "char 45", "char 45", "say fim", "click"}},
    {"CPF casa RJ 123", {"char 67", "char 80", "char 70", "say casa", "char 82", "char 74", "say 123", "click"}},
    {"a=b ==", {"say a", "say =b", "char 61", "say ==", "char 61", "char 61", "click"}},
    {std::string(79, ' ') + "x", {"say x", "click"}},
  };
  for (const auto& c : cases) {
    Review({{3, c.row}}, 1, 3, " <ESC>");
    Lines heard = Sounds();
    // The check keeps begin()+1 and end()-2 a valid range before the slice.
    ASSERT_GE(heard.size(), 3u);
    // The slice drops the entry beep and the two beeps of Esc, leaving only what the space key
    // read.
    EXPECT_EQ(Lines(heard.begin() + 1, heard.end() - 2), c.heard) << c.row;
  }
}

// Cursor column 13 falls inside "Maria Silva" (columns 7 to 17), the run written with attribute
// 0x1E.
TEST_F(ScreenReviewTest, FieldsAreRunsOfOneAttribute) {
  Run("<C-F1>fc<TAB><C-K><ESC>", [] {
    ConsoleClear();
    ConsoleWrite("Nome: ");
    // Cells written after this share attribute 0x1E, and that shared attribute is what makes them
    // one field.
    CurrentAttribute = 0x1E;
    ConsoleWrite("Maria Silva");
    CurrentAttribute = 0x07;
    ConsoleWrite(" resto");
    ConsoleGoTo(13, 1);
    ScreenReview();
  });
  // Ctrl+K reports column 19, inside " resto" (columns 18 to 23), which was written with attribute
  // 0x07.
  EXPECT_TRUE(InOrder(Sounds(), {"say Maria", "say Silva", "click", "say Silva", "click", "click", "say 1 19"}));
  // A boundary character makes an empty field.
  Review({{1, "a:b"}}, 2, 1, "tc<ESC>");
  EXPECT_EQ(Sounds(), (Lines{"beep", "beep", "beep", "beep"}));
}

TEST_F(ScreenReviewTest, SearchFindsTheNextOccurrence) {
  const std::vector<std::pair<int, std::string>> screen = {{2, "abc x abc"}, {5, "zz abc"}};
  Review(screen, 1, 1, "<F5>abd<BS>c<ENTER><C-K><C-F5><C-K><C-F5><C-K><C-F5><C-K><ESC>");
  // Search starts at the cursor (1,1). The matches are "abc" at 2 1, the second "abc" at 2 7, and
  // then 5 4. The next Ctrl+F5 finds nothing, beeps, and leaves the cursor at 5 4.
  EXPECT_TRUE(InOrder(Sounds(), {"say Qual texto", "char 97", "char 98", "char 100", "play _DEL", "char 100",
                                 "char 99", "click", "say 2 1", "click", "say 2 7", "click", "say 5 4", "beep",
                                 "beep", "say 5 4"}));
  EXPECT_EQ(searchText, "abc");
  // The text is kept for the next review; Esc while typing does not search
  // but keeps what was typed.
  Review(screen, 1, 1, "<C-F5><C-K><F5>x<ESC><C-K><C-F5><C-K><ESC>");
  EXPECT_TRUE(InOrder(Sounds(), {"click", "say 2 1", "say Qual texto", "char 120", "say 2 1", "click", "say 2 5"}));
  EXPECT_EQ(searchText, "x");
}

TEST_F(ScreenReviewTest, CtrlCCopiesTheWholeScreen) {
  Review({{1, "primeira"}, {25, "fim"}}, 1, 1, "<C-C><ESC>");
  std::string copied = ConsolePaste(4000).value_or("");
  // The copy is 25 rows of 80 cells plus "\r\n" each, 25 × 82 = 2050 bytes, so 4000 is enough.
  ASSERT_EQ(copied.size(), 25u * 82u);
  // Rows are padded with spaces to 80 columns before the line break.
  EXPECT_EQ(copied.substr(0, 82), "primeira" + std::string(72, ' ') + "\r\n");
  EXPECT_EQ(copied.substr(24 * 82), "fim" + std::string(77, ' ') + "\r\n");
}

TEST_F(ScreenReviewTest, EscPutsTheCursorBack) {
  Review({{2, "dois tres"}}, 10, 4, "<PGUP><C-RIGHT><ESC>");
  EXPECT_EQ(ConsoleColumn(), 10);
  EXPECT_EQ(ConsoleRow(), 4);
  Lines heard = Sounds();
  // Esc restores the starting cursor whatever the review moved, and ends with two beeps.
  EXPECT_EQ(Lines(heard.end() - 2, heard.end()), (Lines{"beep", "beep"}));
}

TEST_F(ScreenReviewTest, AnExternalEngineGetsWholeRows) {
  WriteSettings("[TRADUTOR]\nSAPI=Sim\nDIRLETRAS=" + Root() + "/letras\n[SERVFALA]\nTIPOSAPI=4\n");
  EndSpeech();
  StartSpeech(3, SoundDir());
  ASSERT_TRUE(SpeechEngineActive());
  // "tt" reads from row 1 through row 25, one say per row.
  Review({{1, "um  dois"}, {2, "----------"}}, 1, 1, "tt<ESC>");
  EndSpeech();
  // With the engine active each row is said whole at 80 columns, so the 23 rows left blank (25
  // minus rows 1 and 2) are 23 says of spaces.
  EXPECT_EQ(CountOf(Sounds(), "say " + std::string(80, ' ')), 23);
  EXPECT_TRUE(InOrder(Sounds(), {"say um  dois" + std::string(72, ' '), "click", "say " + std::string(10, '-') + std::string(70, ' ')}));
}

// EditField returns the Enter code 13 after the review closes with Esc. Moving in the review
// leaves the edited text unchanged.
TEST_F(ScreenReviewTest, CtrlAltF9InTheEditorOpensTheReview) {
  std::string text = "abc";
  int code = 0;
  Run("<C-A-F9><RIGHT><ESC><ENTER>", [&] { code = EditField(text, 1, 1, 10, 10, true); });
  EXPECT_EQ(code, 13);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(Sounds(), (Lines{"beep", "char 97", "beep", "beep"}));
}

}  // namespace
