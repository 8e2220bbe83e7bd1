// SPDX-License-Identifier: GPL-3.0-or-later
#include "feeds/xml_scanner.h"

#include <gtest/gtest.h>

#include "platform/profile.h"
#include "platform/text_conversion.h"

namespace {

using parlume::XmlPart;
using parlume::XmlScanner;

// Every part of a document, one short line each, in UTF-8: the kind, then the
// name for markup and the text for text and CDATA.
std::string Parts(std::string document) {
  XmlScanner scanner;
  scanner.Load(std::move(document));
  std::string parts;
  while (scanner.Next()) {
    switch (scanner.Kind()) {
      case XmlPart::XmlDeclaration: parts += "decl"; break;
      case XmlPart::ProcessingInstruction: parts += "pi " + std::string(scanner.Name()); break;
      case XmlPart::DocumentType: parts += "doctype " + std::string(scanner.Name()); break;
      case XmlPart::Comment: parts += "comment"; break;
      case XmlPart::StartTag: parts += "<" + std::string(scanner.Name()); break;
      case XmlPart::EmptyTag: parts += "<" + std::string(scanner.Name()) + "/"; break;
      case XmlPart::EndTag: parts += "/" + std::string(scanner.Name()); break;
      case XmlPart::Text: parts += "'" + scanner.Text() + "'"; break;
      case XmlPart::CData: parts += "[" + scanner.Text() + "]"; break;
      case XmlPart::None: parts += "none"; break;
    }
    parts += ' ';
  }
  if (!parts.empty()) parts.pop_back();
  return korale::Cp1252ToUtf8(parts);
}

TEST(XmlScannerTest, PartsOfADocument) {
  struct Case {
    const char* name;
    std::string document;
    const char* parts;
  };
  const Case cases[] = {
    {"declaration, instruction, document type, comment, tags",
     "<?xml version=\"1.0\"?><?xml-stylesheet href=\"a.xsl\"?><!DOCTYPE rss [<!ENTITY x \"a>b\">]>"
     "<!-- c > d --><rss version=\"2.0\"><a/><b x='1' /></rss>",
     "decl pi xml-stylesheet doctype rss comment <rss <a/ <b/ /rss"},
    {"names keep their prefix", "<dc:creator>Ana</dc:creator>", "<dc:creator 'Ana' /dc:creator"},
    {"white space trimmed and runs made one blank", "<t> \t um\r\n  dois \n</t>", "<t 'um dois' /t"},
    {"white space alone is not delivered", "<a>\n  <b>x</b>\n</a>", "<a <b 'x' /b /a"},
    {"the five entities and numeric references",
     "<t>&lt;b&gt; &amp; &apos;&quot; &#233;&#xE7;&#X41;</t>", "<t '<b> & '\" éçA' /t"},
    {"characters outside Windows-1252 become ¿", "<t>&#x3B1; &#8364; &#150; &#0; &#99999999;</t>",
     "<t '¿ € ¿ ¿ ¿' /t"},
    {"other references and lone ampersands stay",
     "<t>&nbsp;x AT&T &#; &#x; &amp</t>", "<t '&nbsp;x AT&T &#; &#x; &amp' /t"},
    {"entities only as written, each with its semicolon",
     "<t>&LT; &ltx; &quott; &quo; &apos &am;p &gt;</t>", "<t '&LT; &ltx; &quott; &quo; &apos &am;p >' /t"},
    {"a reference does not end white space normalisation", "<t>a &#32; b</t>", "<t 'a   b' /t"},
    {"CDATA untouched", "<t><![CDATA[ <p>a  &amp;\n b</p> ]]></t>", "<t [ <p>a  &amp;\n b</p> ] /t"},
    {"text and CDATA side by side", "<t>um <![CDATA[dois]]> três</t>", "<t 'um' [dois] 'três' /t"},
    {"less-than before no name is text", "<t>a < b <= c</t>", "<t 'a < b <= c' /t"},
    {"greater-than inside quotes does not end a tag", "<a href=\"x>y\">t</a>", "<a 't' /a"},
    {"nor in a long tag, past the first sixteen bytes",
     "<link rel=\"alternate\" type='text/html' title=\"a>b 'c'\" href=\"https://x.com.br/a>b\">t</link>",
     "<link 't' /link"},
    {"a stray apostrophe does not open a value", "<a b=x'y>t</a>", "<a 't' /a"},
  };
  for (const Case& c : cases) {
    // The documents declare no encoding, so they are read as UTF-8.
    EXPECT_EQ(Parts(c.document), c.parts) << c.name;
  }
}

// Texts of every mix of words, blanks, other white space, references and
// accented letters, at every length around the sixteen-byte steps the scanner
// copies in, against a plain reading of the rules.
TEST(XmlScannerTest, NormalisationOfManyTexts) {
  const std::string pieces[] = {"a", "bcdefgh", " ", " ", "  ", "\t", "\n", "\r\n", "&amp;", "\xC3\xA9", "x", "\x01"};
  const std::string delivered[] = {"a", "bcdefgh", " ", " ", "  ", "\t", "\n", "\r\n", "&", "\xE9", "x", "\x01"};
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 16; };
  for (int round = 0; round < 6000; ++round) {
    std::string source, plain;
    int count = next() % 40;
    for (int i = 0; i < count; ++i) {
      size_t k = next() % std::size(pieces);
      source += pieces[k];
      plain += delivered[k];
    }
    // Trimmed, and each run of white space made one blank.
    std::string expected;
    bool gap = false;
    for (char c : plain) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        gap = true;
        continue;
      }
      if (gap && !expected.empty()) expected += ' ';
      gap = false;
      expected += c;
    }
    XmlScanner scanner;
    scanner.Load("<t>" + source + "</t>");
    scanner.Next();
    scanner.Next();
    if (expected.empty()) {
      EXPECT_EQ(scanner.Kind(), XmlPart::EndTag) << source;
    } else {
      EXPECT_EQ(scanner.Text(), expected) << source;
    }
  }
}

TEST(XmlScannerTest, Encodings) {
  struct Case {
    const char* name;
    std::string document;
    const char* text;  // UTF-8 of the delivered Windows-1252 text
  };
  const Case cases[] = {
    {"UTF-8 without a declaration", "<t>ação “x” – €</t>", "ação “x” – €"},
    {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBF<t>é</t>", "é"},
    {"utf-8 declared in small letters", "<?xml version='1.0' encoding='utf-8'?><t>é</t>", "é"},
    {"characters beyond Windows-1252", "<t>日本 😀</t>", "¿¿ ¿"},
    {"broken UTF-8", "<t>a\xC3(\xE9\x80 \xC0\xAF\xFF</t>", "a¿(¿¿ ¿¿¿"},
    {"ISO-8859-1 delivered byte for byte",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>a\xE7\xE3o &#8220;x&#8221;</t>", "ação “x”"},
    {"windows-1252 declared after a byte-order mark",
     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?><t>\x93\xE9\x94</t>", "“é”"},
    {"CDATA converted like text", "<t><![CDATA[coração]]></t>", "coração"},
  };
  for (const Case& c : cases) {
    XmlScanner scanner;
    scanner.Load(c.document);
    while (scanner.Next() && scanner.Kind() != XmlPart::Text && scanner.Kind() != XmlPart::CData) {
    }
    EXPECT_EQ(korale::Cp1252ToUtf8(scanner.Text()), c.text) << c.name;
  }
}

// A character written in more bytes than it needs is no character: read as
// one, C0 AF would smuggle in a "/".
TEST(XmlScannerTest, OverlongUtf8IsTheMissingMark) {
  const struct {
    const char* bytes;
    const char* text;  // UTF-8 of what is delivered between "x" and "y"
  } cases[] = {
    {"\xC0\xAF", "¿¿"},
    {"\xC1\xBF", "¿¿"},
    {"\xE0\x80\xAF", "¿"},
    {"\xE0\x81\x81", "¿"},
    {"\xF0\x80\x80\xAF", "¿"},
    {"\xF0\x80\x81\x81", "¿"},
  };
  for (const auto& c : cases) {
    XmlScanner scanner;
    scanner.Load(std::string("<t>x") + c.bytes + "y</t>");
    scanner.Next();
    scanner.Next();
    EXPECT_EQ(korale::Cp1252ToUtf8(scanner.Text()), std::string("x") + c.text + "y") << c.text;
  }
}

// A document type ends at its own ">", not at one inside a quoted value or
// its bracketed subset; the entities it declares are never expanded.
TEST(XmlScannerTest, ADocumentTypeEndsAtItsOwnEnd) {
  const char* document_types[] = {
    "<!DOCTYPE x [ <!ENTITY a \"b>c\"> ]>",
    "<!DOCTYPE x SYSTEM \"http://h/a>b.dtd\">",
    "<!DOCTYPE x [ <!ENTITY a ']>'> ]>",
    "<!DOCTYPE x PUBLIC \"-//p//EN\" 'http://h/]>' [ <!ENTITY a \"[\"> ]>",
  };
  for (const char* document_type : document_types) {
    EXPECT_EQ(Parts(std::string(document_type) + "<rss>&a; &b;</rss>"), "doctype x <rss '&a; &b;' /rss")
        << document_type;
  }
}

TEST(XmlScannerTest, NameAndTextOutliveTheirParts) {
  XmlScanner scanner;
  scanner.Load("<a>um<!-- nada --><b>dois</b><![CDATA[três]]></a>");
  std::vector<std::string> seen;
  while (scanner.Next()) seen.push_back(std::string(scanner.Name()) + "|" + scanner.Text());
  // A tag keeps the last text; text, CDATA and a comment keep the last name.
  const std::vector<std::string> expected = {"a|", "a|um", "a|um", "b|um", "b|dois",
                                             "b|dois", "b|três", "a|três"};
  std::vector<std::string> seen_utf8;
  for (const std::string& s : seen) seen_utf8.push_back(korale::Cp1252ToUtf8(s));
  EXPECT_EQ(seen_utf8, expected);
}

// Passing over parts finds the same parts as reading them, and builds no
// text: the last text read stays, and reading goes on from where passing ended.
TEST(XmlScannerTest, PassingGoesThroughThePartsWithoutTheirTexts) {
  XmlScanner scanner;
  scanner.Load("<a>kept<x:big><![CDATA[<p>long</p>]]> and &amp; more <i/></x:big>next</a>");
  ASSERT_TRUE(scanner.Next());  // <a>
  ASSERT_TRUE(scanner.Next());
  EXPECT_EQ(scanner.Text(), "kept");
  std::vector<XmlPart> passed;
  while (scanner.Pass()) {
    passed.push_back(scanner.Kind());
    if (scanner.Kind() == XmlPart::EndTag && scanner.Name() == "x:big") break;
  }
  const std::vector<XmlPart> expected = {XmlPart::StartTag, XmlPart::CData, XmlPart::Text,
                                         XmlPart::EmptyTag, XmlPart::EndTag};
  EXPECT_EQ(passed, expected);
  EXPECT_EQ(scanner.Text(), "kept");
  ASSERT_TRUE(scanner.Next());
  EXPECT_EQ(scanner.Kind(), XmlPart::Text);
  EXPECT_EQ(scanner.Text(), "next");
}

TEST(XmlScannerTest, CountAheadCountsFromTheCurrentPartUpToItsLimit) {
  XmlScanner scanner;
  scanner.Load("<a></i></i><b/></i></i>");
  EXPECT_EQ(scanner.CountAhead("</i", 10), 4u);
  scanner.Next();
  scanner.Next();
  EXPECT_EQ(scanner.CountAhead("</i", 10), 3u);
  EXPECT_EQ(scanner.CountAhead("</i", 2), 2u);
  EXPECT_EQ(scanner.CountAhead("</x", 10), 0u);
}

TEST(XmlScannerTest, CountAheadInALongTextMatchesAPlainCount) {
  // Matches at every place of the sixteen-byte steps, some cut at the end.
  std::string document = "<a>";
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 16; };
  while (document.size() < 2000) {
    document.append(next() % 20, 'x');
    document += next() % 3 ? "</item" : "</";
  }
  document += "</ite";
  // Matches are counted without overlap, as a search that steps past each one,
  // and only whole inside the stretch looked at.
  auto plain_count = [&](const std::string& what, size_t within) {
    std::string stretch = document.substr(0, within);
    size_t count = 0;
    for (size_t at = 0; (at = stretch.find(what, at)) != std::string::npos; at += what.size()) ++count;
    return count;
  };
  XmlScanner scanner;
  scanner.Load(document);
  for (const std::string what : {"</item", "xx", "x</"}) {
    EXPECT_EQ(scanner.CountAhead(what, 100000), plain_count(what, document.size())) << what;
    for (size_t within : {0, 5, 18, 19, 20, 333, 1001, 1999}) {
      EXPECT_EQ(scanner.CountAhead(what, 100000, within), plain_count(what, within)) << what << " " << within;
    }
  }
  EXPECT_EQ(scanner.CountAhead("</item", 5), 5u);
}

TEST(XmlScannerTest, TheEndLeavesTheLastPartCurrent) {
  XmlScanner scanner;
  scanner.Load("<a>x</a>");
  while (scanner.Next()) {
  }
  EXPECT_TRUE(scanner.Ended());
  EXPECT_EQ(scanner.Kind(), XmlPart::EndTag);
  EXPECT_EQ(scanner.Name(), "a");
  EXPECT_FALSE(scanner.Next());
  scanner.Start();
  EXPECT_FALSE(scanner.Ended());
  EXPECT_EQ(scanner.Kind(), XmlPart::None);
  ASSERT_TRUE(scanner.Next());
  EXPECT_EQ(scanner.Name(), "a");
}

TEST(XmlScannerTest, ConstructsLeftOpenEndTheText) {
  const char* documents[] = {
    "<a>x<b", "<a>x<b c=\"d>", "<a>x<!-- c", "<a>x<![CDATA[y", "<a>x<?pi", "<a>x</a", "<a>x<!DOCTYPE [>",
  };
  for (const char* document : documents) {
    EXPECT_EQ(Parts(document), "<a 'x'") << document;
  }
}

TEST(XmlScannerTest, TheTextEndsAtItsFirstZeroByte) {
  EXPECT_EQ(Parts(std::string("<a>x</a>\0<b>y</b>", 17)), "<a 'x' /a");
}

TEST(XmlScannerTest, Attributes) {
  XmlScanner scanner;
  scanner.Load("<link rel=\"alternate\" href = 'http://a.br/?x=1&amp;y=\xC3\xA7' Type=\"t\" bare "
               "tab=\"a\tb\" plain=v/>");
  ASSERT_TRUE(scanner.Next());
  EXPECT_EQ(scanner.Kind(), XmlPart::EmptyTag);
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
    {"rel", "alternate"},
    {"href", "http://a.br/?x=1&y=\xE7"},
    {"type", ""},  // names compare with their case
    {"Type", "t"},
    {"missing", ""},
    {"tab", "a b"},
    {"plain", "v"},
  };
  for (const auto& c : cases) EXPECT_EQ(scanner.Attribute(c.name), c.value) << c.name;
}

}  // namespace
