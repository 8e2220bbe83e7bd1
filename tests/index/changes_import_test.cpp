// SPDX-License-Identifier: GPL-3.0-or-later
// The classes of the lines of a changes file, and the tick of a long import
// (the import itself runs on the real program in tests/e2e/index_import_test.cpp).
#include "index/changes_import.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/console.h"
#include "console/speech.h"
#include "index/channel_index.h"
#include "test_support.h"

namespace {

using namespace parlume;

TEST(ClassifyChangeLineTest, LinesAreClassifiedUntrimmed) {
  struct Case {
    const char* line;
    ChangeLine::Kind kind;
    const char* name;
    const char* address;
  };
  const Case cases[] = {
      {"", ChangeLine::Ignored, "", ""},
      {";Globo=http://g", ChangeLine::Ignored, "", ""},
      {"*Globo=http://g", ChangeLine::Ignored, "", ""},
      {"[Esportes]", ChangeLine::Category, "Esportes", ""},
      {"[Esportes", ChangeLine::Category, "Esporte", ""},  // the last character goes, whatever it is
      {"[Esportes] ", ChangeLine::Category, "Esportes]", ""},
      {"[", ChangeLine::Category, "", ""},
      {"[]", ChangeLine::Category, "", ""},
      {"Globo=http://g", ChangeLine::Entry, "Globo", "http://g"},
      {"a=b=c", ChangeLine::Entry, "a", "b=c"},
      {"Vazio=", ChangeLine::Entry, "Vazio", ""},
      {" Globo = http://g ", ChangeLine::Entry, " Globo ", " http://g "},
      {" ;Globo=http://g", ChangeLine::Entry, " ;Globo", "http://g"},
      {" [Esportes]", ChangeLine::Invalid, "", ""},
      {"=http://g", ChangeLine::Invalid, "", ""},
      {"sem igual", ChangeLine::Invalid, "", ""},
  };
  for (const Case& c : cases) {
    ChangeLine result = ClassifyChangeLine(c.line);
    EXPECT_EQ(result.kind, c.kind) << '"' << c.line << '"';
    EXPECT_EQ(result.name, c.name) << '"' << c.line << '"';
    EXPECT_EQ(result.address, c.address) << '"' << c.line << '"';
  }
}

class ImportTickTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    korale::StartSpeech(3, Root() + "/no-recordings");
    indexFilePath = Root() + "/parlume.ini";
    WriteFile(Root() + "/changes.txt", "[A]\nj=http://j\nk=http://k\n");
  }
  void TearDown() override {
    importTickMilliseconds = 1000;
    ConsoleTest::TearDown();
  }
  long Clicks() {
    std::vector<std::string> heard = Heard();
    return std::count(heard.begin(), heard.end(), "click");
  }
};

TEST_F(ImportTickTest, OnlyALongImportTicks) {
  Run("changes.txt<ENTER>S", [] { ImportChanges(); });
  EXPECT_EQ(Clicks(), 0) << "a quick import is silent";
  importTickMilliseconds = 0;  // every line takes "long"
  Run("changes.txt<ENTER>S", [] { ImportChanges(); });
  EXPECT_GE(Clicks(), 3);
  EXPECT_EQ(ListChannels("A"), (std::vector<std::string>{"j", "k"}));
}

}  // namespace
