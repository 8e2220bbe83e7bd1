// SPDX-License-Identifier: GPL-3.0-or-later
// The main option loop on the real program: option letters, the help, the
// options menu and the category choice that comes before four options.
#include <gtest/gtest.h>

#include "index_helpers.h"

namespace {

using Lines = std::vector<std::string>;

class MainMenuTest : public index_e2e::IndexProgramTest {
 protected:
  void SetUp() override {
    IndexProgramTest::SetUp();
    WriteIndex("[Esportes]\nGlobo=http://g\n[economia]\nValor=http://v\n[Ciência]\nX=http://x\n");
  }
};

TEST_F(MainMenuTest, LettersInEitherCaseInvalidKeysAndHelp) {
  EXPECT_EQ(Run("n<ESC>N<ESC>ã<F2><F1>"), 0);
  EXPECT_EQ(MissingInOrder({"play PLOQUE", "char 110", "play PLSELNAV", "say Ciência",  // n
                            "play PLOQUE", "char 78", "play PLSELNAV", "say Ciência",   // N
                            "play PLOQUE", "char 227", "play PLOPINV",                  // ã
                            "play PLOQUE", "play PLOPINV",                              // F2
                            "play PLOQUE", "play PLOPCAO", "play PLAJCN01", "play PLAJCN02", "play PLAJCN03",
                            "play PLAJCN04", "play PLAJCN05", "play PLAJCN06", "play PLAJCN99", "beep",
                            "play PLOQUE"}),
            "");
  EXPECT_EQ(Count("play PLSELNAV"), 2);
  EXPECT_EQ(Count("play PLSELSEC"), 0) << "n and N navigate";
  EXPECT_EQ(Count("play PLOPINV"), 2);
  // F2 cleared the window and wrote the title line before its answer; the help
  // was written below without clearing, and the prompt came back at once.
  EXPECT_EQ(Rows(1, 17), (Lines{"Parlume", "", "Opção inválida", "", "Qual sua opção?", "As opções são:",
                               "N - navegar", "E - editar uma categoria", "I - incluir item em uma categoria",
                               "R - remover item de uma categoria", "C - criar nova categoria",
                               "A - atualizar a base de notícias via arquivo", "ESC - terminar", "",
                               "Qual sua opção?", "", ""}));
}

TEST_F(MainMenuTest, EscapeInTheCategoryChoiceLeavesTheTitleAndAsksAgain) {
  EXPECT_EQ(Run("e<ESC>"), 0);
  EXPECT_EQ(Rows(1, 6), (Lines{"Parlume", "", "Selecione com as setas a categoria a configurar", "",
                              "Qual sua opção?", ""}));
  EXPECT_EQ(MissingInOrder({"play PLSELSEC", "say Ciência", "play PLOQUE"}), "");
  EXPECT_EQ(Count("play PLEDICNF"), 0) << "no category, no operation";
}

TEST_F(MainMenuTest, NavigationBrowsesTheChosenCategory) {
  EXPECT_EQ(Run("n<DOWN><DOWN><ENTER><ESC>"), 0);
  EXPECT_EQ(MissingInOrder({"play PLSELNAV", "say Esportes", "play PLESCCAN", "say Globo", "play PLCATTRM",
                            "play PLOQUE"}),
            "");
  EXPECT_EQ(Row(1), "Parlume - Esportes");
}

TEST_F(MainMenuTest, ArrowsAndF9OpenTheOptionsMenuAndEscapeThereEnds) {
  // Down, then "a" finds the import; F9, then "c" finds category creation; Up,
  // then ESC in the menu ends the program as ESC at the prompt does.
  EXPECT_EQ(Run("<DOWN>a<ENTER><ESC><F9>c<ENTER>Nova<ENTER><UP><ESC>"), 0);
  EXPECT_EQ(Count("play PLAJCN01"), 3) << "each opening announces the first entry";
  EXPECT_EQ(MissingInOrder({"play PLAJCN06", "play PLARQMUD", "play PLAJCN05", "play PLNOVSEC", "play PLOK",
                            "play PLAJCN01", "play PLFIM"}),
            "");
  // The title line names the entry chosen in the menu.
  EXPECT_EQ(Rows(1, 11), (Lines{"Parlume - criar nova categoria", "", "Informe o nome da nova categoria:", "Nova",
                               "OK.", "", "", "Qual sua opção?", "", "Fim do processamento.", ""}));
  EXPECT_EQ(Index(), "[Esportes]\nGlobo=http://g\n[economia]\nValor=http://v\n[Ciência]\nX=http://x\n\n[Nova]\n");
}

TEST_F(MainMenuTest, TheMenusLastEntryEndsTheProgram) {
  EXPECT_EQ(Run("<F9><END><ENTER>"), 0);
  EXPECT_EQ(MissingInOrder({"play PLAJCN99", "play PLFIM"}), "");
  EXPECT_EQ(Rows(4, 8), (Lines{"Qual sua opção?", "", "", "Fim do processamento.", ""}))
      << "the letter (ESC, shown as nothing) and its line end, then the two line ends of leaving";
}

TEST_F(MainMenuTest, TheOptionsMenuOpensAtTheCursorWithRoomBelowIt) {
  // Two helps bring the prompt to the last row; the menu then scrolls the
  // window up seven rows and opens right behind the prompt.
  EXPECT_EQ(Run("<F1><F1><F9>"), 0);
  const std::string indent(16, ' ');
  EXPECT_EQ(Rows(18, 25), (Lines{"Qual sua opção? N - navegar", indent + "E - editar uma categoria",
                                 indent + "I - incluir item em uma categoria",
                                 indent + "R - remover item de uma categoria", indent + "C - criar nova categoria",
                                 indent + "A - atualizar a base de notícias via arquivo", indent + "ESC - terminar",
                                 ""}));
}

TEST_F(MainMenuTest, ATypedLetterGivesThePlainTitle) {
  EXPECT_EQ(Run("c<ESC>"), 0);
  EXPECT_EQ(Rows(1, 3), (Lines{"Parlume", "", "Informe o nome da nova categoria:"}));
}

}  // namespace
