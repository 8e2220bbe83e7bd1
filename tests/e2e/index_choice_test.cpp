// SPDX-License-Identifier: GPL-3.0-or-later
// The category choice on the real program: the sorted spoken menu, the prompt
// line after a choice, and a menu taller than the window.
#include <gtest/gtest.h>

#include <cstdio>

#include "index_helpers.h"

namespace {

using Lines = std::vector<std::string>;
using index_e2e::IndexProgramTest;

std::string Numbered(const char* format, int n) {
  char name[32];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

TEST_F(IndexProgramTest, CategoriesAreOfferedSortedAndTheChosenOneAnswered) {
  WriteIndex("[Esportes]\nGlobo=http://g\n[economia]\nValor=http://v\n[Ciência]\nX=http://x\n");
  // Esportes is the third entry shown and the first category of the file.
  EXPECT_EQ(Run("i<DOWN><DOWN><ENTER>Novo<ENTER>http://novo<ENTER><ENTER>"), 0);
  EXPECT_EQ(MissingInOrder({"play PLSELSEC", "say Ciência", "say economia", "say Esportes", "play PLITEMIN"}), "");
  EXPECT_EQ(Index(), "[Esportes]\nGlobo=http://g\nNovo=http://novo\n[economia]\nValor=http://v\n[Ciência]\nX=http://x\n");
  // The longer prompt line is replaced by the name and " - ", and the next
  // operation goes on writing there.
  EXPECT_EQ(Rows(1, 10), (Lines{"Parlume", "", "Esportes - Nome do item a incluir", "Novo",
                                "Informe o conteúdo deste item", "http://novo", "OK.", "", "Nome do item a incluir",
                                ""}));
}


TEST_F(IndexProgramTest, ThirtyCategoriesFillTheWindowFromTheTopAndScroll) {
  std::string index;
  for (int n = 30; n >= 1; --n) index += Numbered("[Categoria %02d]\n", n);
  WriteIndex(index);
  EXPECT_EQ(Run("n<END>"), 0);
  EXPECT_EQ(MissingInOrder({"say Categoria 01", "say Categoria 30"}), "");
  Lines shown;
  for (int n = 6; n <= 30; ++n) shown.push_back(Numbered("Categoria %02d", n));
  EXPECT_EQ(Screen(), shown) << "the box covers rows 1 to 25 and has scrolled to the last entry";
}

}  // namespace
