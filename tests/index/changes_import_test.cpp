// The classes of the lines of a changes file (the import itself runs on the
// real program in tests/e2e/index_import_test.cpp).
#include "index/changes_import.h"

#include <gtest/gtest.h>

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

}  // namespace
