// SPDX-License-Identifier: GPL-3.0-or-later
#include "feeds/opml.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/text_conversion.h"
#include "test_support.h"

namespace {

using parlume::OpmlCategory;
using parlume::OpmlChannel;

// Reads a named fixture from the opml folder under FIXTURES_DIR.
std::string Fixture(const std::string& name) {
  return testing_support::ReadText(std::string(FIXTURES_DIR) + "/opml/" + name);
}

// The reader's names compare equal to the Windows-1252 form of accented text, so expected names
// are converted from UTF-8 with korale::Utf8ToCp1252.
std::string Cp(const char* utf8) { return korale::Utf8ToCp1252(utf8); }

TEST(OpmlTest, TheRootDecidesNotTheName) {
  struct Case {
    const char* document;
    bool opml;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<!-- c --><opml version=\"2.0\"><body/></opml>", true},
      {"\xEF\xBB\xBF<OPML><body/></OPML>", true},
      {"<!DOCTYPE opml><opml/>", true},
      {"<rss version=\"2.0\"><channel/></rss>", false},
      {"[Esportes]\nLance=http://lance.example/rss\n", false},
      {"opml", false},
      {"", false},
  };
  // IsOpml looks past a declaration, comment, byte order mark or document type to the root
  // element, and accepts OPML in capitals too. An rss root, INI-like text, the bare word or empty
  // text all give false.
  for (const Case& c : cases) EXPECT_EQ(parlume::IsOpml(c.document), c.opml) << c.document;
}

TEST(OpmlTest, OutlinesBecomeCategoriesAndChannels) {
  std::vector<OpmlCategory> read = parlume::ReadOpml(Fixture("nested.opml"));
  // The fixture must yield exactly four categories, in this order; any extra or merged folder
  // changes the count.
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].name, "Importados");
  EXPECT_EQ(read[0].channels, (std::vector<OpmlChannel>{{"Avulso", "https://avulso.example/feed"}}));
  // A folder named again in other capitals is the same category.
  EXPECT_EQ(read[1].name, Cp("Notícias"));
  // The expected channels include one named by its address's host alone, and they keep their order
  // even when a channel comes after a nested folder.
  EXPECT_EQ(read[1].channels, (std::vector<OpmlChannel>{
                                  {"Jornal & Cia", "https://jornal.example/rss?a=1&b=2"},
                                  {"Sem texto", "http://semtexto.example/atom.xml"},
                                  {"anonimo.example", "http://anonimo.example:8080/feed"},
                                  {"Depois da pasta", "http://depois.example/rss"},
                                  {"Repetido", "http://repetido.example/rss"},
                              }));
  EXPECT_EQ(read[2].name, "Regionais");
  EXPECT_EQ(read[2].channels, (std::vector<OpmlChannel>{{Cp("Ceará"), "http://ceara.example/rss"}}));
  // A folder with no channels still becomes a category, with an empty list.
  EXPECT_EQ(read[3].name, Cp("Vazia"));
  EXPECT_TRUE(read[3].channels.empty());
}

TEST(OpmlTest, WhatIsWrittenReadsBackTheSame) {
  std::vector<OpmlCategory> index = {
      {Cp("Notícias do Brasil"), {{"G1", "https://g1.example/rss/g1/"}, {Cp("Folha \"São Paulo\""), "http://f.example/?a=1&b=<2>"}}},
      {"Vazia", {}},
      {Cp("Ciência"), {{"A&B", "http://ab.example/feed"}}},
  };
  // The index holds Windows-1252 names with quotes, ampersands and angle brackets, plus an empty
  // category. Writing and then reading back must return it unchanged.
  std::string written = parlume::WriteOpml(index);
  // The encoded bytes of the accented name show the written file is UTF-8, even though the names
  // were held in Windows-1252.
  EXPECT_NE(written.find("Not\xC3\xAD" "cias do Brasil"), std::string::npos) << "UTF-8 on the way out";
  EXPECT_NE(written.find("type=\"rss\""), std::string::npos);
  EXPECT_TRUE(parlume::IsOpml(written));
  EXPECT_EQ(parlume::ReadOpml(written), index);
  // Our reader forgives a bare "&" or "<"; other readers refuse the file.
  EXPECT_NE(written.find("text=\"A&amp;B\""), std::string::npos);
  EXPECT_NE(written.find("xmlUrl=\"http://f.example/?a=1&amp;b=&lt;2&gt;\""), std::string::npos);
  EXPECT_NE(written.find("text=\"Folha &quot;S\xC3\xA3o Paulo&quot;\""), std::string::npos);
  // Every ampersand in the output must begin one of the five predefined XML entities. Checking
  // each position this way catches any value written without escaping.
  for (size_t at = written.find('&'); at != std::string::npos; at = written.find('&', at + 1)) {
    std::string_view rest = std::string_view(written).substr(at);
    bool predefined = false;
    for (std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
      predefined = predefined || rest.substr(0, entity.size()) == entity;
    }
    EXPECT_TRUE(predefined) << "bare ampersand at " << at << ": " << rest.substr(0, 20);
  }
}

}  // namespace
