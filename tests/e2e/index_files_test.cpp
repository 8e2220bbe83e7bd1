// SPDX-License-Identifier: GPL-3.0-or-later
// The index file as a user really has it, on the real program: a first start
// with no index, an index that cannot be read or is read-only, UTF-8 files
// from a Linux editor, and indexes far past the old reading rooms.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "index_helpers.h"

namespace {

using Lines = std::vector<std::string>;
using index_e2e::IndexProgramTest;

// The format takes the number once or twice.
std::string Numbered(const char* format, int n) {
  char name[64];
  // Formats with one conversion leave the second n unread; the printf family evaluates extra
  // arguments and ignores them.
  std::snprintf(name, sizeof name, format, n, n);
  return name;
}

TEST_F(IndexProgramTest, AFirstStartCopiesTheStarterIndexAndSaysSoOnce) {
  // With the whole configuration directory gone, the program starts with no index, and the test
  // expects it to write one equal byte for byte to the starter file.
  std::filesystem::remove_all(dir_ + "/config");
  EXPECT_EQ(Run("n<ESC>"), 0);
  EXPECT_EQ(IndexBytes(), testing_support::ReadText(std::string(SHARE_DIR) + "/parlume.ini"));
  EXPECT_EQ(MissingInOrder({"play PLINIC", "play PLINDNOV", "play PLOQUE", "play PLSELNAV", "say Ciência"}), "");
  // The second run finds the index the first one wrote, and trace_ is read anew after each Run, so
  // the count covers only this start.
  EXPECT_EQ(Run("<ESC>"), 0);
  EXPECT_EQ(Count("play PLINDNOV"), 0) << "said once";
}

TEST_F(IndexProgramTest, AnIndexThatCannotBeReadIsNeverReplaced) {
  const std::string before = "[Esportes]\nGlobo=http://g\n";
  WriteIndex(before);
  WriteStartFile("changes.txt", "[Nova]\nn=http://n\n");
  // Mode 0000 makes the index unreadable; the run is unprivileged so that a root process cannot
  // read it anyway.
  chmod(IndexPath().c_str(), 0000);
  // Navigation at start, creation of Nova after its name and the import after its question each
  // meet the unreadable index, so PLINDLER is expected three times.
  EXPECT_EQ(Run("n" "cNova<ENTER>" "achanges.txt<ENTER>S", true), 0);
  chmod(IndexPath().c_str(), 0644);
  EXPECT_EQ(Index(), before);
  EXPECT_EQ(Count("play PLINDLER"), 3);
  EXPECT_EQ(Count("play PLOK"), 0);
  EXPECT_EQ(MissingInOrder({"play PLINDLER", "play PLOQUE", "play PLNOVSEC", "play PLINDLER", "play PLMODIFA",
                            "play PLINDLER"}),
            "");
  EXPECT_EQ(Count("play PLSELNAV"), 0) << "no empty menu that only beeps";
}

TEST_F(IndexProgramTest, AReadOnlyIndexIsNeverChanged) {
  const std::string before = "[Esportes]\nGlobo=http://g\n";
  WriteIndex(before);
  // Mode 0444 with an unprivileged run: both including Lance and creating Nova must be refused
  // without touching the file.
  chmod(IndexPath().c_str(), 0444);
  EXPECT_EQ(Run("i<ENTER>Lance<ENTER>http://l<ENTER><ESC>" "cNova<ENTER>", true), 0);
  chmod(IndexPath().c_str(), 0644);
  EXPECT_EQ(Index(), before);
  EXPECT_EQ(MissingInOrder({"play PLITEMCT", "play PLNAOGRV", "play PLITEMIN", "play PLNOVSEC", "play PLNAOGRV"}),
            "");
  EXPECT_EQ(Count("play PLOK"), 0);
}

TEST_F(IndexProgramTest, Utf8FilesJoinTheCategoriesTheyName) {
  // The index in Windows-1252; the changes file from a Linux editor, with a
  // byte-order mark before its first category line and a blank in a header.
  WriteIndex("[Ciência]\nX=http://x\n[Esportes]\nGlobo=http://g\n");
  // Written raw, so the file keeps the UTF-8 of this source text after the byte-order mark, and
  // the blanks around Esportes and Lance are expected to vanish.
  WriteStartFile("mudancas.txt", "\xEF\xBB\xBF[Ciência]\nNotícia=http://n\n[ Esportes]\n Lance =http://l\n");
  EXPECT_EQ(Run("amudancas.txt<ENTER>n"), 0);
  EXPECT_EQ(Index(), "[Ciência]\nX=http://x\nNotícia=http://n\n[Esportes]\nGlobo=http://g\nLance=http://l\n");
  EXPECT_EQ(Count("play PLCHINVA"), 0);
  EXPECT_EQ(Count("play PLOK"), 1);
}

TEST_F(IndexProgramTest, AUtf8IndexIsShownDecodedAndStaysUtf8) {
  // WriteBytes skips the Windows-1252 conversion, so the index is UTF-8 on disk, and IndexBytes
  // checks that the new entry is written in UTF-8 too.
  WriteBytes(IndexPath(), "[Ciência]\nX=http://x\n");
  EXPECT_EQ(Run("i<ENTER>Ação<ENTER>http://a<ENTER><ESC>"), 0);
  EXPECT_EQ(MissingInOrder({"play PLSELSEC", "say Ciência", "play PLITEMIN"}), "");
  EXPECT_EQ(Row(3), "Ciência - Nome do item a incluir");
  EXPECT_EQ(IndexBytes(), "[Ciência]\nX=http://x\nAção=http://a\n") << "one encoding in the file";
}

TEST_F(IndexProgramTest, ABinaryFileIsRefusedAndManyInvalidLinesAreCounted) {
  WriteIndex("[A]\nk=http://k\n");
  // The length 14 is needed because the bytes hold NULs that would end a C string; "\x7F" and
  // "ELF" are separate literals so the hex escape does not swallow the E.
  WriteStartFile("binario.dat", std::string("\x7F" "ELF\x02\x01\x01\0\0\0x=y\n", 14));
  std::string changes = "[A]\n";
  // With 40 bad lines, the first 5 are read out one by one, and the remaining 40 - 5 = 35 are
  // counted in one message.
  for (int n = 1; n <= 40; ++n) changes += Numbered("linha ruim %d\n", n);
  changes += "j=http://j\n";
  WriteStartFile("ruim.txt", changes);
  EXPECT_EQ(Run("abinario.dat<ENTER>" "aruim.txt<ENTER>n"), 0);
  EXPECT_EQ(Index(), "[A]\nk=http://k\nj=http://j\n") << "the valid line is kept";
  EXPECT_EQ(MissingInOrder({"play PLARQMUD", "play PLARQINV", "play PLARQMUD", "play PLMODIFA", "say linha ruim 1",
                            "say linha ruim 5", "play PLCHINVN", "say 35", "play PLOK"}),
            "");
  EXPECT_EQ(Count("play PLMODIFA"), 1) << "the binary file is refused before the question";
  EXPECT_EQ(Count("play PLCHINVA"), 5);
  EXPECT_EQ(Count("say linha ruim 6"), 0);
}

TEST_F(IndexProgramTest, AThousandAndOneCategoriesAreAllOffered) {
  std::string index;
  // 1001 categories of one channel each; after END the last one is on row 25, the bottom of the 25
  // rows Run keeps.
  for (int n = 1; n <= 1001; ++n) index += Numbered("[Notícia %04d]\nc=http://c\n", n);
  WriteIndex(index);
  EXPECT_EQ(Run("n<END>"), 0);
  EXPECT_EQ(MissingInOrder({"play PLSELNAV", "say Notícia 0001", "say Notícia 1001"}), "");
  EXPECT_EQ(Row(25), "Notícia 1001");
}

TEST_F(IndexProgramTest, TwoThousandChannelsAreAllOffered) {
  std::string index = "[Canais]\n";
  for (int n = 1; n <= 2000; ++n) index += Numbered("Canal %04d=http://c/%d\n", n);
  WriteIndex(index);
  EXPECT_EQ(Run("n<ENTER><END>"), 0);
  EXPECT_EQ(MissingInOrder({"play PLESCCAN", "say Canal 0001", "say Canal 2000"}), "");
  EXPECT_EQ(Row(25), "Canal 2000");
}

}  // namespace
