// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/article_reader.h"

#include <gtest/gtest.h>

namespace {

using parlume::Paragraphs;

TEST(ArticleReaderTest, TextIsCutIntoParagraphsAndSentences) {
  const struct { const char* description; Paragraphs paragraphs; } cases[] = {
    {"<p>Um. Dois!</p><p>Tr\xEAs?</p>", {{"Um.", "Dois!"}, {"Tr\xEAs?"}}},
    {"Valor de 3.5 milh\xF5" "es no site www.x.br. Fim", {{"Valor de 3.5 milh\xF5" "es no site www.x.br.", "Fim"}}},
    {"Ele disse: \"Vou.\" Depois saiu.", {{"Ele disse: \"Vou.\"", "Depois saiu."}}},
    {"Espere... Pronto?! Sim.", {{"Espere...", "Pronto?!", "Sim."}}},
    // Line ends of the HTML are blanks; its breaks end paragraphs, empty ones vanish.
    {"  muitos \t  espa\xE7os \r\n <br><br> \xA0 <br>linha\nsegue<br>outra",
     {{"muitos espa\xE7os"}, {"linha segue"}, {"outra"}}},
    {"<script>x.y();</script>", {}},
    {"", {}},
  };
  // The input is printed on failure, so the failing case is named.
  for (const auto& c : cases) {
    EXPECT_EQ(parlume::ArticleParagraphs(c.description), c.paragraphs) << c.description;
  }
}

// A line may be exactly the width, as "abcde fghij" is at 11; a longer word is cut at the width,
// so "abcdefghijklmno" at 10 becomes "abcdefghij" and "klmno".
TEST(ArticleReaderTest, LinesAreCutAtBlanks) {
  using Lines = std::vector<std::string_view>;
  const struct { const char* text; size_t width; Lines lines; } cases[] = {
    {"um dois tres quatro", 10, {"um dois", "tres", "quatro"}},
    {"abcde fghij", 11, {"abcde fghij"}},
    {"abcde fghij", 5, {"abcde", "fghij"}},
    {"abcdefghijklmno", 10, {"abcdefghij", "klmno"}},  // a word longer than a line
    {"um abcdefghijklmno", 10, {"um", "abcdefghij", "klmno"}},
    {"", 10, {}},
  };
  // Both text and width are printed on failure, since one text is tried at several widths.
  for (const auto& c : cases) {
    EXPECT_EQ(parlume::WrapWords(c.text, c.width), c.lines) << c.text << " in " << c.width;
  }
}

}  // namespace
