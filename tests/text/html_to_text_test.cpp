// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/html_to_text.h"

#include <gtest/gtest.h>

#include "platform/text_conversion.h"

namespace {

using parlume::HtmlToText;

// Holds UTF-8 text so the cases can be written with accented letters in the source.
struct Case {
  const char* name;
  std::string html;  // UTF-8, turned into Windows-1252 for the call
  std::string text;  // UTF-8 of the result
};

// Converts to Windows-1252 before the call and back after it, because HtmlToText works on
// Windows-1252 bytes.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string got = korale::Cp1252ToUtf8(HtmlToText(korale::Utf8ToCp1252(c.html)));
    EXPECT_EQ(got, c.text) << c.name;
  }
}

// Tags are matched as written: "<BR>" breaks a line but "<br/>" and "<br />" add nothing. IMG
// speaks only when it has no attributes. The "<BR" tag over 255 characters is judged by its first
// 255, which do not read as BR. A '<' inside an open tag starts a new tag, so the "<br>" after the
// unclosed "<a" still breaks the line.
TEST(HtmlToTextTest, Tags) {
  Check({
    {"paragraphs: the closing P adds nothing", "<P>Um</P><P>Dois</P>", "\r\n\r\nUm\r\n\r\nDois"},
    {"line break", "a<BR>b", "a\r\nb"},
    {"line break written with a slash adds nothing", "a<br/>b", "ab"},
    {"line break written with a blank and a slash adds nothing", "a<br />b", "ab"},
    {"image without attributes", "<IMG>", " (imagem) "},
    {"image with a source", "<img src=\"foto.jpg\">", ""},
    {"rule, list item, table", "<HR><LI>x<TABLE><TR>y</TABLE>", "\r\n- - - - -\r\n. x\r\n\r\ny\r\n"},
    {"headings 1 to 6 and the closings of 1 to 4",
     "<h1>a</h1><h2>b</h2><h3>c</h3><h4>d</h4><h5>e</h5><h6>f</h6>",
     "\r\na\r\n\r\nb\r\n\r\nc\r\n\r\nd\r\n\r\ne\r\nf"},
    {"other tags vanish with their attributes", "<b>negrito</b> <a href=\"x?a=1&amp;b=2\">elo</a>",
     "negrito elo"},
    {"script content dropped", "<SCRIPT type=\"text/javascript\">if (a < b && c) x();</SCRIPT>Texto",
     "\r\nTexto"},
    {"a script tag judged by its first six capitals",
     "<script" + std::string(300, ' ') + "src=\"x.js\"></script>y", "\r\ny"},
    {"a tag longer than 255 characters is judged by its first 255",
     "<BR" + std::string(300, 'x') + ">z", "z"},
    {"a tag left open swallows the rest", "a<b c", "a"},
    {"a long tag left open swallows the rest", "a<span class=\"destaque\" id=\"x\"", "a"},
    {"a \"<\" inside a long tag begins a new tag", "<a href=\"https://x.com.br/y\"<br>t", "\r\nt"},
    {"a greater-than sign outside a tag is text", "<p>5 > 3", "\r\n\r\n5 > 3"},
  });
}

// Inside PRE a line feed becomes CR LF, and after "</PRE>" it is a blank again. The blanks after a
// line feed go in both cases. Carriage returns are always dropped. A line feed inside a tag is
// dropped too, so "<br\n>" still reads as BR.
TEST(HtmlToTextTest, LinesAndBlanks) {
  Check({
    {"a line feed becomes a blank, the blanks after it go", "um\n   dois", "um dois"},
    {"preformatted: a line break, the blanks after it still go", "<PRE>um\n   dois</PRE>\nfim",
     "um\r\ndois fim"},
    {"carriage returns always go", "a\r\nb\rc", "a bc"},
    {"blanks and tabs elsewhere stay, nothing is trimmed", "  a \t b  ", "  a \t b  "},
    {"line feeds in a tag are dropped", "a<br\n>b", "a\r\nb"},
  });
}

// The letter case after '&' picks the letter's case: "&AACUTE;" gives Á like "&Aacute;". Numeric
// references with no Windows-1252 character give ¿, including &#0; and &#150;. Known and unknown
// names must end in ';' to count; otherwise the ampersand and the text stay as written.
TEST(HtmlToTextTest, References) {
  Check({
    {"accented letters by their case", "&aacute;&Aacute;&AACUTE;&ccedil;&Ccedil;&otilde;",
     "áÁÁçÇõ"},
    {"rows 31 on in any case", "&NBSP;&nbsp;&amp;&quot;&lt;b&gt;&Copy;&hellip;&mdash;&ordf;",
     "  &\"<b>©...-a"},
    {"numeric references", "&#233;&#x2014;&#X41;&#8364;", "é—A€"},
    {"numeric references outside Windows-1252", "&#x3B1;&#0;&#150;&#99999999999;", "¿¿¿¿"},
    {"an unknown reference vanishes", "a&foo;b&x1;c", "abc"},
    {"an ampersand that begins no reference stays", "AT&T a & b &; &#; &#x; &eacute fish&chips",
     "AT&T a & b &; &#; &#x; &eacute fish&chips"},
    {"ampersands in a script or a tag are dropped", "<script>a&amp;b</script><b&r>c", "\r\n\r\nc"},
  });
}

// Plain runs are skipped many bytes at a step: a special character is found
// wherever it falls in a longer text, including a control character beside it.
TEST(HtmlToTextTest, SpecialCharactersAtEveryPlace) {
  // The last case checks that a control byte next to a reference is kept, and the reference is
  // still read.
  const struct {
    std::string special;
    std::string becomes;
  } cases[] = {
    {"<br>", "\r\n"}, {"&amp;", "&"}, {"\n", " "}, {"\r", ""}, {">", ">"}, {"\x01&lt;", "\x01<"},
  };
  for (const auto& c : cases) {
    // Offsets 0 to 39 put the special text at every position across several scan steps.
    for (size_t before = 0; before < 40; ++before) {
      std::string plain(before, 'a');
      // Every byte here is ASCII, so the call needs no code-page conversion.
      EXPECT_EQ(HtmlToText(plain + c.special + "bcdefghijklmnopqrstuvwxyz"),
                plain + c.becomes + "bcdefghijklmnopqrstuvwxyz")
          << before << " " << c.becomes;
    }
  }
}

// The bytes 0xE3 and 0xE9 are Windows-1252 letters and must pass through untouched. Empty input
// gives empty output.
TEST(HtmlToTextTest, TextWithoutMarkupIsUnchanged) {
  std::string text = "Chuva forte deixa bairros sem energia em S\xE3o Jos\xE9; previs\xE3o: mais chuva.";
  EXPECT_EQ(HtmlToText(text), text);
  EXPECT_EQ(HtmlToText(""), "");
}

}  // namespace
