// SPDX-License-Identifier: GPL-3.0-or-later
// The changes-file import on the real program, with the index read back.
#include <gtest/gtest.h>

#include "index_helpers.h"

namespace {

using Lines = std::vector<std::string>;
using index_e2e::IndexProgramTest;

TEST_F(IndexProgramTest, ImportClassifiesEveryLineAndKeepsExistingChannelsOnNo) {
  WriteIndex("[Esportes]\nGlobo=http://globo\nVazio2=\n");
  WriteStartFile("changes.txt", Fixture("changes.txt"));
  // The changes file comes from the fixture directory, and the single "n" answers the question
  // about channels that already exist.
  EXPECT_EQ(Run("achanges.txt<ENTER>n"), 0);
  // Solto comes before any category line; "[Esportes" names Esporte; Globo of
  // Esportes keeps its address, but the empty Vazio2 is filled; " ;Blank" is
  // an entry; ";" and "*" lines are comments.
  EXPECT_EQ(Index(),
            "[Esportes]\nGlobo=http://globo\nVazio2=http://preenchido\nLance=http://lance\nVazio=\n"
            " ;Blank=http://blank\n\n[]\nSolto=http://solto\n\n[Esporte]\nGlobo=http://esporte-globo\n\n"
            "[Fim]\nUltimo=http://ultimo\n");
  // char 110 is the typed "n"; each PLCHINVA is followed by the line it rejects, and the import
  // still ends in PLOK.
  EXPECT_EQ(MissingInOrder({"play PLARQMUD", "play PLMODIFA", "char 110", "play PLCHINVA", "say =sem nome",
                            "play PLCHINVA", "say sem igual", "play PLOK"}),
            "");
  // The typed answer appears right after the question, and each rejected line appears under its
  // message.
  EXPECT_EQ(Rows(3, 11), (Lines{"Informe o nome do arquivo que contém as mudanças:", "changes.txt",
                                "Deseja modificar itens anteriormente criados?n", "Chave inválida.", "=sem nome",
                                "Chave inválida.", "sem igual", "OK.", ""}));
}

TEST_F(IndexProgramTest, ImportOverwritesOnlyOnYesAndEscapeReadsNothing) {
  WriteIndex("[Esportes]\nGlobo=http://globo\nLance=http://lance\n");
  WriteStartFile("maiusculo.txt", "[Esportes]\nGlobo=http://S\n");
  WriteStartFile("minusculo.txt", "[Esportes]\nLance=http://s\n");
  WriteStartFile("esc.txt", "[Esportes]\nNovo=http://esc\n");
  // Upper-case S and lower-case s both overwrite; ESC at the question cancels esc.txt, so Novo is
  // never added; falta.txt does not exist; ESC at the file name asks nothing.
  EXPECT_EQ(Run("amaiusculo.txt<ENTER>S"
                "aminusculo.txt<ENTER>s"
                "aesc.txt<ENTER><ESC>"
                "afalta.txt<ENTER>"
                "a<ESC>"),
            0);
  // Both addresses come from the two answered imports, and nothing of esc.txt remains.
  EXPECT_EQ(Index(), "[Esportes]\nGlobo=http://S\nLance=http://s\n");
  EXPECT_EQ(Count("play PLOK"), 2) << "the cancelled import says nothing more";
  EXPECT_EQ(MissingInOrder({"play PLMODIFA", "play PLMODIFA", "play PLOK", "play PLMODIFA", "play PLARQMUD",
                            "play PLARQNEX", "play PLARQMUD", "play PLOQUE"}),
            "");
}

TEST_F(IndexProgramTest, ATypedTildeIsTheHomeDirectory) {
  WriteIndex("[Esportes]\nGlobo=http://globo\n");
  std::filesystem::create_directories(dir_ + "/casa");
  WriteBytes(dir_ + "/casa/assinaturas.txt", "[Novos]\nCasa=http://casa\n");
  // The pointer from getenv may not survive setenv, so its value is copied into kept before HOME
  // changes.
  const char* old = std::getenv("HOME");
  std::string kept = old ? old : "";
  setenv("HOME", (dir_ + "/casa").c_str(), 1);
  EXPECT_EQ(Run("a~/assinaturas.txt<ENTER>S"), 0);
  // HOME is changed in the test process itself, so it is put back, or unset if there was none, for
  // the tests that follow.
  if (old) setenv("HOME", kept.c_str(), 1);
  else unsetenv("HOME");
  // The new category goes at the end after a blank line, and no PLARQNEX is heard, so the tilde
  // was expanded to the new HOME.
  EXPECT_EQ(Index(), "[Esportes]\nGlobo=http://globo\n\n[Novos]\nCasa=http://casa\n");
  EXPECT_EQ(Count("play PLARQNEX"), 0);
}

TEST_F(IndexProgramTest, OddFilesAreReadWhole) {
  // Written raw, so the fixture's CR LF line ends and its bytes reach the program unchanged.
  WriteBytes(IndexPath(), Fixture("odd.ini"));
  WriteStartFile("odd-changes.txt", Fixture("odd-changes.txt"));
  // Import with overwriting, then look at the channels of Ação.
  EXPECT_EQ(Run("aodd-changes.txt<ENTER>Sr<ENTER>"), 0);
  EXPECT_EQ(Count("play PLCHINVA"), 1) << "the long line without \"=\"";
  // The 20000-character line is read out whole, and only once.
  EXPECT_EQ(Count("say " + std::string(20000, 'y')), 1);
  std::string index = IndexBytes();
  std::string before = Fixture("odd.ini");
  // Every line the import did not change is kept byte for byte, with its CR LF.
  std::string expected = before.substr(0, before.find("http://camera")) + "http://camera-2" +
                         before.substr(before.find("\r\n", before.find("http://camera")));
  // The expected bytes are cut at the line of Última, here in its Windows-1252 bytes, and end with
  // the three channels of Ação, so they are the last lines of the file.
  expected = expected.substr(0, expected.find("\xDAltima=")) + "\xDAltima=http://nova\r\nS\xE9rie=http://s\xE9rie\r\n" +
             "Longo=http://" + std::string(3000, 'l') + "\r\n";
  EXPECT_EQ(index, expected);
  // Ação sorts first; its channels in file order.
  EXPECT_EQ(Rows(3, 7), (Lines{"Ação - Escolha com as setas o item a remover", "Última", "Série", "Longo", ""}));
}

}  // namespace

namespace {

// OPML files that other readers write, imported through the same option.
TEST_F(IndexProgramTest, OpmlImportsFoldersAsCategoriesInOneWrite) {
  WriteIndex("[Notícias]\nJornal & Cia=http://antigo\n");
  WriteStartFile("assinaturas.xml", testing_support::ReadText(std::string(FIXTURES_DIR) + "/opml/nested.opml"));
  EXPECT_EQ(Run("aassinaturas.xml<ENTER>n"), 0);
  // The existing channel keeps its address on "n"; folders merge by name.
  EXPECT_EQ(Index(),
            "[Notícias]\nJornal & Cia=http://antigo\nSem texto=http://semtexto.example/atom.xml\n"
            "anonimo.example=http://anonimo.example:8080/feed\nDepois da pasta=http://depois.example/rss\n"
            "Repetido=http://repetido.example/rss\n\n"
            "[Importados]\nAvulso=https://avulso.example/feed\n\n"
            "[Regionais]\nCeará=http://ceara.example/rss\n\n"
            "[Vazia]\n");
  // The whole file gives one PLMODIFA and one PLOK, with no line rejected.
  EXPECT_EQ(MissingInOrder({"play PLARQMUD", "play PLMODIFA", "play PLOK"}), "");
  EXPECT_EQ(Count("play PLCHINVA"), 0);
}

TEST_F(IndexProgramTest, OpmlExportImportsBackIntoAnEmptyIndex) {
  const std::string index =
      "[Notícias do Brasil]\nG1=https://g1.example/rss/g1/\nA&B=http://x.example/?a=1&b=2\n\n"
      "[Vazia]\n\n[Ciência]\nLab \"1\"=http://lab.example/feed\n";
  WriteIndex(index);
  // parlume-tool writes the OPML from the index above; the index is then emptied, and importing
  // the export must give back the same text, with its blank lines, ampersands and quotes.
  std::string opml = ToolOutput({"opml", "export"});
  WriteIndex("");
  WriteStartFile("lista.opml", opml);
  EXPECT_EQ(Run("alista.opml<ENTER>s"), 0);
  EXPECT_EQ(Index(), index);
}

TEST_F(IndexProgramTest, AnOpmlOfFiveThousandFeedsArrivesWhole) {
  std::string opml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><opml version=\"2.0\"><body>\n";
  for (int folder = 0; folder < 50; ++folder) {
    opml += "<outline text=\"Pasta " + std::to_string(folder) + "\">\n";
    for (int feed = 0; feed < 100; ++feed) {
      std::string n = std::to_string(folder * 100 + feed);
      opml += "<outline type=\"rss\" text=\"Canal " + n + "\" xmlUrl=\"http://feeds.example/" + n + ".xml\"/>\n";
    }
    opml += "</outline>\n";
  }
  opml += "</body></opml>\n";
  WriteIndex("");
  WriteStartFile("grande.opml", opml);
  EXPECT_EQ(Run("agrande.opml<ENTER>n"), 0);
  std::string index = Index();
  size_t channels = 0;
  // ++at moves past each match so that no position is counted twice; 50 folders of 100 feeds give
  // 5000.
  for (size_t at = 0; (at = index.find("=http://feeds.example/", at)) != std::string::npos; ++at) ++channels;
  EXPECT_EQ(channels, 5000u);
  // n = folder * 100 + feed, so the last folder, 49, starts with Canal 4900.
  EXPECT_NE(index.find("[Pasta 49]\nCanal 4900=http://feeds.example/4900.xml\n"), std::string::npos);
  EXPECT_EQ(MissingInOrder({"play PLMODIFA", "play PLOK"}), "");
}

}  // namespace
