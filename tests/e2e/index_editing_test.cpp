// SPDX-License-Identifier: GPL-3.0-or-later
// Category editing on the real program: the edit form, including, removing
// and creating, with the index read back after the run.
#include <gtest/gtest.h>

#include "index_helpers.h"

namespace {

using Lines = std::vector<std::string>;
using index_e2e::IndexProgramTest;

TEST_F(IndexProgramTest, EditFormWritesBackOnlyWhatTheUserChanged) {
  const std::string long_address = "http://longo/" + std::string(287, 'a');
  ASSERT_EQ(long_address.size(), 300u);
  WriteIndex("[Longos]\na=" + long_address + "\nbc=http://bc\n[Outra]\nz=http://z\n");
  // The second field gets a new address; the script ends in the form opened again.
  EXPECT_EQ(Run("e<ENTER><DOWN>http://novo<ESC>e<ENTER>"), 0);
  EXPECT_EQ(Index(), "[Longos]\na=" + long_address + "\nbc=http://novo\n[Outra]\nz=http://z\n")
      << "the untouched 300-character address stays whole";
  EXPECT_EQ(MissingInOrder({"play PLEDICNF", "say a", "say " + long_address.substr(0, 254), "say bc"}), "")
      << "the form reads 254 characters of the long address";
  // Names of at most 2 characters: a label area of 4 columns, values from column 5.
  EXPECT_EQ(Rows(3, 6), (Lines{"Longos - Editore as configurações, ao final tecle ESC.",
                               "  a " + long_address.substr(0, 75), " bc http://novo", ""}));
}

TEST_F(IndexProgramTest, EmptiedAddressKeepsTheChannelAndALongNameWidensTheLabels) {
  WriteIndex("[Jornais]\nDoze letras.=http://doze\nab=http://ab\n");
  EXPECT_EQ(Run("e<ENTER><DOWN><C-Y><ESC>e<ENTER>"), 0);
  EXPECT_EQ(Index(), "[Jornais]\nDoze letras.=http://doze\nab=\n");
  // The longest name has 12 characters: a label area of 13 columns.
  EXPECT_EQ(Rows(4, 5), (Lines{"Doze letras. http://doze", "          ab"}));
}

TEST_F(IndexProgramTest, RemovalTakesOnlyYesAndKeepsTheEmptyCategory) {
  WriteIndex("[Esportes]\nA=http://a\nB=http://b\nC=http://c\nD=http://d\n[Solo]\nUnico=http://u\n");
  // Esportes: "s" and "S" remove A and B; "n", ENTER and an arrow keep C.
  // Solo: its only channel goes; the empty menu then answers nothing.
  // Last, the navigation choice still offers Solo.
  EXPECT_EQ(Run("r<ENTER><ENTER>s<ENTER>S<ENTER>n<ENTER><ENTER><ENTER><DOWN><ESC>"
                "r<DOWN><ENTER><ENTER>s<ENTER>"
                "n"),
            0);
  EXPECT_EQ(Index(), "[Esportes]\nC=http://c\nD=http://d\n[Solo]\n");
  EXPECT_EQ(Count("play PLCNFRMI"), 6);
  EXPECT_EQ(Count("play PLOKRM"), 3);
  EXPECT_EQ(MissingInOrder({"play PLCNFRMI", "say A", "char 115", "play PLOKRM", "play PLITEMRM", "say B",
                            "play PLCNFRMI", "say B", "char 83", "play PLOKRM", "play PLITEMRM", "say C",
                            "play PLCNFRMI", "say C", "char 110", "play PLITEMRM", "say C",
                            "play PLCNFRMI", "say C", "play PLITEMRM", "say C",
                            "play PLCNFRMI", "say C", "play PLITEMRM", "say C", "play PLOQUE",
                            "say Unico", "play PLCNFRMI", "say Unico", "play PLOKRM", "play PLITEMRM", "beep",
                            "play PLOQUE", "play PLSELNAV", "say Esportes"}),
            "");
  EXPECT_EQ(Rows(3, 6), (Lines{"Selecione com as setas a categoria a navegar.", "Esportes", "Solo", ""}));
}

TEST_F(IndexProgramTest, IncludingAndCreatingChangeOnlyWhatIsNew) {
  WriteIndex("[Esportes]\nGlobo=http://g\nUOL=http://u\n");
  // An existing name in other capitals gets the new address in its place; an
  // empty address is kept. Creating an existing category keeps it and says OK.
  EXPECT_EQ(Run("i<ENTER>Novo<ENTER>http://novo<ENTER>GLOBO<ENTER>http://g2<ENTER>Vazio<ENTER><ENTER><ENTER>"
                "cesportes<ENTER>cNova<ENTER>c<ESC>"),
            0);
  EXPECT_EQ(Index(), "[Esportes]\nGlobo=http://g2\nUOL=http://u\nNovo=http://novo\nVazio=\n\n[Nova]\n");
  EXPECT_EQ(Count("play PLOK"), 5);
  EXPECT_EQ(MissingInOrder({"play PLNOVSEC", "play PLOK", "play PLNOVSEC", "play PLOK", "play PLNOVSEC",
                            "play PLOQUE"}),
            "");
  EXPECT_EQ(Rows(1, 5), (Lines{"Parlume", "", "Informe o nome da nova categoria:", "", ""}))
      << "ESC at the name ends creation silently";
}

}  // namespace
