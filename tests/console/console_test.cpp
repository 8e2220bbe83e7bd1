// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/console.h"

#include "test_support.h"

namespace {

using testing_support::ConsoleTest;
using namespace korale;

class ConsoleModelTest : public ConsoleTest {};

TEST_F(ConsoleModelTest, OutputRules) {
  // Each case starts from a cleared console; a null row1 skips the first-row check.
  struct Case {
    const char* name;
    std::string bytes;
    int column, row;       // cursor afterwards, 1-based
    const char* row1;      // first row afterwards
    const char* row2;
  };
  // Traces: 80 characters leave the cursor at column 81 on row 1 without wrapping; an 81st writes
  // "y" at column 1 of row 2, leaving the cursor at 2; "\r\n" at column 81 moves down one row
  // only, with no blank row between.
  const Case cases[] = {
    {"80th character leaves the cursor at 81", std::string(80, 'x'), 81, 1, nullptr, ""},
    {"81st character wraps", std::string(80, 'x') + "y", 2, 2, nullptr, "y"},
    {"line end after 80 characters ends the row once", std::string(80, 'x') + "\r\nz", 2, 2, nullptr, "z"},
    {"backspace at column 1 does nothing", "\bab", 3, 1, "ab", ""},
    {"backspace blanks the cell to its left", "abc\b", 3, 1, "ab", ""},
    {"tab and other controls write nothing", "a\tb\x01\x1b" "c", 4, 1, "abc", ""},
    {"line feed alone goes to column 1 of the next row", "abc\nd", 2, 2, "abc", "d"},
    {"carriage return alone stays on the row", "abc\rX", 2, 1, "Xbc", ""},
  };
  for (const Case& c : cases) {
    ConsoleClear();
    ConsoleWrite(c.bytes);
    EXPECT_EQ(ConsoleColumn(), c.column) << c.name;
    EXPECT_EQ(ConsoleRow(), c.row) << c.name;
    if (c.row1) {
      EXPECT_EQ(Row(1), c.row1) << c.name;
    }
    EXPECT_EQ(Row(2), c.row2) << c.name;
  }
}

TEST_F(ConsoleModelTest, LineEndOnRow25ScrollsWithCurrentAttribute) {
  ConsoleClear();
  ConsoleWrite("top");
  ConsoleGoTo(1, 25);
  ConsoleWrite("bottom");
  // Set before the line end so that the row scrolled in at the bottom takes it.
  CurrentAttribute = 0x1E;
  ConsoleWrite("\r\n");
  // Row 1's "top" has scrolled off.
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(24), "bottom");
  EXPECT_EQ(ConsoleRow(), 25);
  EXPECT_EQ(ConsoleAttrAt(1, 25), 0x1E);
  // The row that held "bottom" keeps 0x0F, the attribute the empty-settings case gives.
  EXPECT_EQ(ConsoleAttrAt(1, 24), 0x0F);
}

TEST_F(ConsoleModelTest, GoToClampsIntoTheGrid) {
  // Columns clamp to 1..80 and rows to 1..25, for example (100, 100) to (80, 25).
  const struct { int column, row, want_column, want_row; } cases[] = {
    {0, 0, 1, 1}, {100, 100, 80, 25}, {-5, 3, 1, 3}, {40, 26, 40, 25},
  };
  for (const auto& c : cases) {
    ConsoleGoTo(c.column, c.row);
    EXPECT_EQ(ConsoleColumn(), c.want_column);
    EXPECT_EQ(ConsoleRow(), c.want_row);
  }
}

TEST_F(ConsoleModelTest, ClearToLineEndKeepsTheCursor) {
  ConsoleClear();
  ConsoleWrite("abcdef");
  ConsoleGoTo(3, 1);
  // Clearing from column 3 removes "cdef" and leaves the cursor where it was.
  ConsoleClearToLineEnd();
  EXPECT_EQ(Row(1), "ab");
  EXPECT_EQ(ConsoleColumn(), 3);
}

TEST_F(ConsoleModelTest, VideoSettings) {
  struct Case {
    const char* ini;
    uint8_t attribute;             // the first CurrentAttribute
    std::vector<int> table;        // ColourTable's first entries
  };
  // The attribute is background times 16 plus foreground: CORFUNDO=1 and CORLETRA=14 give 0x1E. An
  // empty CORLETRA gives 0x07, while no VIDEO section gives 0x0F. Section and key names ignore
  // case and values are trimmed. TABCORES overwrites entries from the start, reads "7x" as 7 and
  // leaves the rest as identity.
  const Case cases[] = {
    {"", 0x0F, {0, 1, 2}},
    {"[VIDEO]\nCORLETRA=\n", 0x07, {0, 1, 2}},
    {"[VIDEO]\nCORFUNDO=1\nCORLETRA=14\n", 0x1E, {0, 1, 2}},
    {"[video]\ncorletra = 10 \n", 0x0A, {0, 1, 2}},
    {"[VIDEO]\nTABCORES=15,14\n", 0x0F, {15, 14, 2, 3}},
    {"[VIDEO]\nTABCORES=3,7x,9\n", 0x0F, {3, 7, 2}},
    {"[VIDEO]\nTABCORES=\n", 0x0F, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    WriteSettings(c.ini);
    // ConsoleClose may leave through ProgramExited in the test harness; catching it lets
    // ConsoleEnsureWindow reopen and reread the settings.
    try { ConsoleClose(); } catch (const testing_support::ProgramExited&) {}
    ConsoleEnsureWindow();
    EXPECT_EQ(CurrentAttribute, c.attribute) << c.ini;
    for (size_t i = 0; i < c.table.size(); ++i) EXPECT_EQ(ColourTable[i], c.table[i]) << c.ini << " entry " << i;
  }
}

TEST_F(ConsoleModelTest, FixedColoursIgnoreColourChanges) {
  // With CORESFIXAS=Sim, colour calls leave CurrentAttribute unchanged.
  WriteSettings("[VIDEO]\nCORESFIXAS=Sim\n");
  ConsoleEnsureWindow();
  uint8_t before = CurrentAttribute;
  ConsoleTextColor(4);
  ConsoleBackColor(1);
  EXPECT_EQ(CurrentAttribute, before);
}

TEST_F(ConsoleModelTest, ColourChangesKeepTheOtherHalf) {
  ConsoleEnsureWindow();
  CurrentAttribute = 0x0F;
  ConsoleBackColor(1);
  EXPECT_EQ(CurrentAttribute, 0x1F);
  // Only the low four bits of the argument are used: 0x24 gives foreground 4, and background 1 is
  // kept, so 0x14.
  ConsoleTextColor(0x24);
  EXPECT_EQ(CurrentAttribute, 0x14);
}

TEST_F(ConsoleModelTest, PaletteIndexAbove15IsBlack) {
  // Entry 0 maps to palette 15, whose red is 255; entry 1 maps to 20, which is past 15 and gives
  // black.
  WriteSettings("[VIDEO]\nTABCORES=15,20\n");
  ConsoleEnsureWindow();
  EXPECT_EQ(ColourOf(0).red, 255);
  EXPECT_EQ(ColourOf(1).red, 0);
  EXPECT_EQ(ColourOf(1).blue, 0);
}

TEST_F(ConsoleModelTest, TitleIsTrimmedAndCut) {
  // Blanks, tabs and line ends are trimmed from both ends; 141 characters are cut to 140 plus
  // "...", and exactly 140 are kept whole.
  ConsoleSetTitle("  \tParlume \r\n");
  EXPECT_EQ(ConsoleTitle(), "Parlume");
  ConsoleSetTitle(std::string(141, 'a'));
  EXPECT_EQ(ConsoleTitle(), std::string(140, 'a') + "...");
  ConsoleSetTitle(std::string(140, 'b'));
  EXPECT_EQ(ConsoleTitle(), std::string(140, 'b'));
}

TEST_F(ConsoleModelTest, PasteKeepsAtMostSizeMinusOneCharacters) {
  ConsoleEnsureWindow();
  // A size of n returns at most n - 1 characters: 4 gives "abc", 1 gives an empty string, and 0
  // gives no value.
  ConsoleCopy("abcdef");
  EXPECT_EQ(ConsolePaste(1).value(), "");
  EXPECT_EQ(ConsolePaste(4).value(), "abc");
  EXPECT_FALSE(ConsolePaste(0).has_value());
}

}  // namespace
