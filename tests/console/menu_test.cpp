// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/menu.h"

#include "console/console.h"
#include "widget_helpers.h"

namespace {

using namespace korale;
using widget_testing::Background;
using widget_testing::CountOf;
using widget_testing::Foreground;
using widget_testing::InOrder;
using Lines = std::vector<std::string>;

class MenuTest : public widget_testing::WidgetTest {
 protected:
  // Creates a menu with the entries (no sound keys) and runs it with the keys.
  int RunMenu(int column, int row, int width, int height, const Lines& entries, const std::string& keys,
              bool sort = false) {
    int result = -1;
    Run(keys, [&] {
      MenuCreate(column, row, width, height, 5);
      for (const std::string& entry : entries) MenuAdd("", entry);
      if (sort) MenuSort();
      result = MenuRun();
    });
    return result;
  }

  const Lines kOptions = {"N - navegar", "E - editar", "I - incluir", "R - remover",
                          "C - categoria", "A - importar", "E - encerrar"};
};

TEST_F(MenuTest, TheBoxIsFittedOnTheScreen) {
  const struct { int column, row, width, height, left, top; } cases[] = {
    {1, 5, 80, 3, 1, 5},    // full width stays
    {40, 5, 50, 3, 31, 5},  // would pass column 80: moved left
    {1, 20, 10, 10, 1, 16}, // would pass row 25: moved up
    {1, 3, 10, 30, 1, 1},   // taller than the window: starts on row 1
  };
  for (const auto& c : cases) {
    // The script ends while the menu waits, so the box is still drawn.
    RunMenu(c.column, c.row, c.width, c.height, {"um", "dois"}, "");
    std::string top = Row(c.top);
    EXPECT_EQ(top.find("um"), static_cast<size_t>(c.left - 1)) << c.column << "," << c.row;
    EXPECT_EQ(Row(c.top + 1).find("dois"), static_cast<size_t>(c.left - 1));
    EXPECT_EQ(Background(c.left + c.width - 1, c.top), 5);
    if (c.left + c.width <= 80) {
      EXPECT_NE(Background(c.left + c.width, c.top), 5);
    }
    EXPECT_EQ(Foreground(c.left, c.top), 14) << "the current entry";
    EXPECT_EQ(Foreground(c.left, c.top + 1), 15);
  }
}

TEST_F(MenuTest, ClosingRestoresTheScreenTheCursorAndTheColours) {
  int result = -1;
  Run("<DOWN><ESC>", [&] {
    ConsoleClear();
    for (int row = 1; row <= 25; ++row) {
      CurrentAttribute = static_cast<uint8_t>(row % 2 ? 0x07 : 0x1E);
      ConsoleGoTo(1, row);
      ConsoleWrite("linha " + std::to_string(row) + " da tela");
    }
    CurrentAttribute = 0x0A;
    ConsoleGoTo(7, 12);
    MenuCreate(3, 10, 20, 4, 5);
    MenuAdd("", "primeira");
    MenuAdd("", "segunda");
    result = MenuRun();
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lastMenuChoice, "");
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(Row(row), "linha " + std::to_string(row) + " da tela");
    EXPECT_EQ(ConsoleAttrAt(5, row), row % 2 ? 0x07 : 0x1E) << row;
  }
  EXPECT_EQ(CurrentAttribute, 0x0A);
  EXPECT_EQ(ConsoleColumn(), 7);
  EXPECT_EQ(ConsoleRow(), 12);
}

TEST_F(MenuTest, ThirtyEntriesScrollOneAtATime) {
  Lines entries;
  for (int i = 1; i <= 30; ++i) entries.push_back("entrada " + std::to_string(i));
  RunMenu(1, 1, 20, 30, entries, "");
  EXPECT_EQ(Row(1), "entrada 1");
  EXPECT_EQ(Row(25), "entrada 25");

  std::string keys;
  for (int i = 0; i < 25; ++i) keys += "<DOWN>";
  RunMenu(1, 1, 20, 30, entries, keys);
  EXPECT_EQ(Row(1), "entrada 2");
  EXPECT_EQ(Row(25), "entrada 26");
  EXPECT_EQ(Foreground(1, 25), 14);
  EXPECT_EQ(Foreground(1, 24), 15);

  RunMenu(1, 1, 20, 30, entries, keys + "<DOWN><UP><UP><UP>");
  EXPECT_EQ(Row(1), "entrada 3");
  EXPECT_EQ(Foreground(1, 22), 14) << "entry 24";

  RunMenu(1, 1, 20, 30, entries, "<END><HOME>");
  EXPECT_EQ(Row(1), "entrada 1");
  EXPECT_EQ(Row(25), "entrada 25");
}

// A letter search goes round to the top before it gives up, and a letter that
// begins no entry keeps the current one: ENTER still chooses it.
TEST_F(MenuTest, FirstLetterSearchWrapsAndKeepsTheEntryWhenNothingMatches) {
  EXPECT_EQ(RunMenu(10, 5, 50, 7, kOptions, "eee<ENTER>"), 2);
  EXPECT_EQ(lastMenuChoice, "E - editar");
  EXPECT_TRUE(InOrder(Sounds(), {"say N - navegar", "say E - editar", "say E - encerrar", "say E - editar"}));
  EXPECT_EQ(CountOf(Sounds(), "beep"), 0);

  EXPECT_EQ(RunMenu(10, 5, 50, 7, kOptions, "<DOWN><DOWN>1<ENTER>"), 3);
  EXPECT_EQ(lastMenuChoice, "I - incluir");
  EXPECT_EQ(CountOf(Sounds(), "beep"), 1);
  RunMenu(10, 5, 50, 7, kOptions, "<DOWN><DOWN>1");
  EXPECT_EQ(Foreground(10, 7), 14) << "the kept entry is still shown as current";

  // At the end, a letter finds from the top again.
  EXPECT_EQ(RunMenu(10, 5, 50, 7, kOptions, "<END><DOWN>n<ENTER>"), 1);
  // The only match is the current entry: it is announced again.
  EXPECT_EQ(RunMenu(10, 5, 50, 7, kOptions, "rr<ENTER>"), 4);
  EXPECT_EQ(CountOf(Sounds(), "say R - remover"), 2);
}

TEST_F(MenuTest, SortingKeepsTheNumberOfAdding) {
  Lines entries = {"\xF4nibus", "Abacate", "ave"};
  RunMenu(1, 1, 20, 3, entries, "", true);
  EXPECT_EQ(Row(1), "Abacate");
  EXPECT_EQ(Row(2), "ave");
  EXPECT_EQ(Row(3), "ônibus");
  EXPECT_EQ(RunMenu(1, 1, 20, 3, entries, "<END><ENTER>", true), 1);
  EXPECT_EQ(lastMenuChoice, "\xF4nibus");
  // Equal keys: case and accents do not count.
  RunMenu(1, 1, 20, 3, {"\xC9RA", "era", "Bola"}, "", true);
  EXPECT_EQ(Row(1), "Bola");
}

// The number given to a run is the entry's number of adding, whatever the sorting.
TEST_F(MenuTest, ARunStartsOnTheEntryAskedFor) {
  int result = -1;
  auto sorted_run = [&](const char* keys, int start) {
    Run(keys, [&] {
      MenuCreate(1, 1, 20, 3, 5);
      for (const char* entry : {"\xF4nibus", "Abacate", "ave"}) MenuAdd("", entry);
      MenuSort();
      result = start ? MenuRun(start) : MenuRun();
    });
  };
  sorted_run("", 1);
  EXPECT_EQ(Sounds(), (Lines{"say ônibus"}));
  EXPECT_EQ(Foreground(1, 3), 14) << "the third row, where the entry stands after sorting";
  sorted_run("<ENTER>", 1);
  EXPECT_EQ(result, 1);
  // Without a number, the run starts on the top entry, whatever was added first.
  sorted_run("<ENTER>", 0);
  EXPECT_EQ(Sounds(), (Lines{"say Abacate"}));
  EXPECT_EQ(result, 2);

  Lines entries;
  for (int i = 1; i <= 30; ++i) entries.push_back("entrada " + std::to_string(i));
  Run("<DOWN><ENTER>", [&] {
    MenuCreate(1, 1, 20, 30, 5);
    for (const std::string& entry : entries) MenuAdd("", entry);
    result = MenuRun(28);
  });
  EXPECT_EQ(result, 29);
  EXPECT_TRUE(InOrder(Sounds(), {"say entrada 28", "say entrada 29"}));

  // A number no entry has starts on the first.
  Run("<ENTER>", [&] {
    MenuCreate(1, 1, 20, 3, 5);
    MenuAdd("", "um");
    result = MenuRun(7);
  });
  EXPECT_EQ(result, 1);
}

// A move past either end beeps and stays on the end entry: one key too many,
// then ENTER, still chooses it (never the "no" of leaving the menu).
TEST_F(MenuTest, KeysMoveAndAnnounce) {
  const struct { const char* keys; int result; Lines heard; } cases[] = {
    {"<DOWN><ENTER>", 2, {"say um", "say dois"}},
    {"<RIGHT><ENTER>", 1, {"say um", "char 117", "char 109"}},
    {"<LEFT><F3><ENTER>", 1, {"say um", "say um", "say um"}},
    {"<UP><ENTER>", 1, {"say um", "beep"}},
    {"<END><DOWN><ENTER>", 3, {"say um", "say tres", "beep"}},
    {"<END><DOWN><DOWN><UP><ENTER>", 2, {"say um", "say tres", "beep", "beep", "say dois"}},
    {"<PGDN><PGDN><PGUP><ENTER>", 1, {"say um", "say tres", "beep", "say um"}},
    {"<PGUP><ENTER>", 1, {"say um", "beep"}},
    {"<END><DOWN><ESC>", 0, {"say um", "say tres", "beep"}},
    {"<DOWN><ESC>", 0, {"say um", "say dois"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunMenu(1, 1, 20, 3, {"um", "dois", "tres"}, c.keys), c.result) << c.keys;
    EXPECT_EQ(Sounds(), c.heard) << c.keys;
  }
  RunMenu(1, 1, 20, 3, {"um", "dois", "tres"}, "<END><DOWN>");
  EXPECT_EQ(Foreground(1, 3), 14) << "the last entry is still shown as current";
}

TEST_F(MenuTest, ARecordedSoundAnnouncesItsEntry) {
  AddRecording("PLNAVEG");
  int result = -1;
  Run("<DOWN><DOWN><ENTER>", [&] {
    MenuCreate(1, 1, 20, 3, 5);
    MenuAdd("PLNAVEG", "navegar");
    MenuAdd("PLFALTA", "sem gravacao");
    MenuAdd("", "texto");
    result = MenuRun();
  });
  EXPECT_EQ(result, 3);
  EXPECT_EQ(Sounds(), (Lines{"play PLNAVEG", "say sem gravacao", "say texto"}));
}

TEST_F(MenuTest, AnEmptyMenuOnlyBeeps) {
  EXPECT_EQ(RunMenu(1, 1, 20, 3, {}, "<DOWN>x<ENTER>"), 0);
  EXPECT_EQ(Sounds(), (Lines{"beep", "beep", "beep", "beep"}));
}

TEST_F(MenuTest, ReservingLinesScrollsAndComesBack) {
  Run("", [] {
    ConsoleGoTo(1, 22);
    ConsoleWrite("Opcao: ");
    MenuReserveLines(7);
  });
  EXPECT_EQ(Row(18), "Opcao:");
  EXPECT_EQ(ConsoleRow(), 18);
  EXPECT_EQ(ConsoleColumn(), 8);
  Run("", [] {
    ConsoleClear();
    ConsoleGoTo(5, 3);
    MenuReserveLines(7);
  });
  EXPECT_EQ(ConsoleRow(), 3);
  EXPECT_EQ(ConsoleColumn(), 5);
}

}  // namespace
