// SPDX-License-Identifier: GPL-3.0-or-later
#include "feeds/atom_parser.h"

#include <gtest/gtest.h>

#include <functional>

#include "feed_helpers.h"

namespace {

using feed_test::Atom;
using feed_test::Parse;
using feed_test::Utf8;
using parlume::FeedKind;
using parlume::TItem;
using parlume::TRss;

// One Atom case. The body is wrapped in a feed element by Atom() before parsing, and cases are
// parsed independently of each other.
struct FeedCase {
  const char* name;
  std::string body;  // inside <feed>
  // The exact fault lines expected, in order. An empty list also requires the parse to report
  // itself clean.
  std::vector<std::string> faults;
  // Optional. When it is null, as in the unknown-element case, only the kind and the faults are
  // checked.
  std::function<void(const TRss&)> check;
};

// ASSERT_EQ on the kind returns from RunCases itself, so a case that is not read as Atom also
// stops every case after it.
void RunCases(const std::vector<FeedCase>& cases) {
  for (const FeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    feed_test::Parsed parsed = Parse(Atom(c.body));
    ASSERT_EQ(parsed.kind, FeedKind::Atom);
    EXPECT_EQ(parsed.faults, c.faults);
    // The clean flag must match an empty fault list. A parse that reports faults yet says it is
    // clean fails here, and so does the reverse.
    EXPECT_EQ(parsed.clean, c.faults.empty());
    if (c.check) c.check(parsed.channel);
  }
}

// Feed-level Atom elements are checked as they land in the RSS-shaped channel record TRss.
TEST(AtomParserTest, FeedElements) {
  RunCases({
    {"every feed field",
     "<title>T</title><subtitle>&lt;b&gt;S&lt;/b&gt;</subtitle><rights>R</rights>"
     "<updated>U</updated><category>C</category><generator uri=\"g\">G</generator><id>I</id>"
     "<icon>http://i</icon><logo>http://l</logo><category term=\"ignorada\"/>",
     {},
     [](const TRss& c) {
       const std::vector<std::string> got = {c.Title, c.Description, c.Copyright, c.LastBuildDate,
                                             c.Category, c.Generator, c.Cloud, c.Image.Link,
                                             c.Image.Url};
       // A subtitle without a type keeps the markup that its entities decode to, so it stays
       // "<b>S</b>".
       const std::vector<std::string> want = {"T", "<b>S</b>", "R", "U", "C", "G", "I",
                                              "http://i", "http://l"};
       EXPECT_EQ(got, want);
     }},
    {"alternate then self",
     "<link rel=\"alternate\" href=\"http://a\"/><link rel=\"self\" href=\"http://b\"/>", {},
     [](const TRss& c) {
       // Link takes the alternate link and SelfLink the self link, whichever comes first.
       EXPECT_EQ(c.Link, "http://a");
       EXPECT_EQ(c.SelfLink, "http://b");
     }},
    {"self then alternate",
     "<link rel=\"self\" href=\"http://b\"/><link href=\"http://a\" rel=\"alternate\"/>", {},
     [](const TRss& c) {
       // The order of attributes inside a link does not matter either.
       EXPECT_EQ(c.Link, "http://a");
       EXPECT_EQ(c.SelfLink, "http://b");
     }},
    {"a link without rel", "<link href=\"http://a\"/>", {},
     [](const TRss& c) { EXPECT_EQ(c.Link, "http://a"); }},
    {"the feed's author names its editor; contributors are known",
     "<author><name>N</name><email>n@x.br</email><uri>http://u</uri></author>"
     "<contributor><name>C</name></contributor><title>T</title>",
     {},
     [](const TRss& c) {
       // The editor is built as name<email>, and the uri is dropped. The contributor replaces
       // nothing, and reading goes on to the title.
       EXPECT_EQ(c.ManagingEditor, "N<n@x.br>");
       EXPECT_EQ(c.Title, "T");
     }},
    {"a link written with an end tag is read like the empty one",
     "<link rel=\"alternate\" href=\"http://a\"></link><link rel=\"self\" href=\"http://b\"></link>",
     {},
     [](const TRss& c) {
       EXPECT_EQ(c.Link, "http://a");
       EXPECT_EQ(c.SelfLink, "http://b");
     }},
    {"titles and subtitles of type html are read as HTML, others as delivered",
     "<title type=\"html\">&lt;p&gt;Not&amp;iacute;cias&lt;br&gt;do &lt;b&gt;dia&lt;/b&gt;</title>"
     "<subtitle type=\"html\">a&lt;br&gt;b</subtitle>",
     {},
     [](const TRss& c) {
       // The entities decode twice: XML turns &amp;iacute; into &iacute;, then HTML turns that
       // into í. Markup is removed and br becomes a space. The result is compared through Utf8.
       EXPECT_EQ(Utf8(c.Title), "Notícias do dia");
       // In the subtitle, br becomes CR LF rather than the space used in titles.
       EXPECT_EQ(c.Description, "a\r\nb");
     }},
    {"an xhtml title gives its text",
     "<title type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">Um <b>dois</b></div></title>",
     {}, [](const TRss& c) { EXPECT_EQ(c.Title, "Um dois"); }},
    {"prefixed elements pass unreported, also one holding one prefixed empty element",
     "<dc:subject>x</dc:subject><foo><x:y/></foo><title>T</title>", {},
     [](const TRss& c) { EXPECT_EQ(c.Title, "T"); }},
  });
}

TEST(AtomParserTest, Entries) {
  // at(0) throws when no entry was parsed, which fails the case instead of reading past the end.
  auto entry = [](const TRss& c) -> const TItem& { return c.Items.at(0); };
  RunCases({
    {"every entry field",
     "<entry><title>T</title><link href=\"http://l\"/><summary>&lt;p&gt;S</summary>"
     "<author><name>N</name><email>e@x.br</email></author><category term=\"c\"/><id>I</id>"
     "<published>P</published><updated>U</updated><content>C</content></entry>",
     {},
     [&](const TRss& c) {
       const TItem& i = entry(c);
       // string_view lets every field be compared in one vector. summary goes to Description kept
       // raw, id to Guid, published to PubDate, updated to ModifiedDate, and content to Comments.
       const std::vector<std::string_view> got = {i.Title, i.Link, i.Description, i.Author, i.Category,
                                             i.Guid, i.PubDate, i.ModifiedDate, i.Comments};
       const std::vector<std::string_view> want = {"T", "http://l", "<p>S", "N<e@x.br>", "c", "I", "P",
                                              "U", "C"};
       EXPECT_EQ(got, want);
     }},
    {"the enclosure link, last, wins",
     "<entry><link rel=\"alternate\" href=\"http://a\"/><link rel=\"enclosure\" href=\"http://e\"/>"
     "</entry>",
     {}, [&](const TRss& c) { EXPECT_EQ(entry(c).Link, "http://e"); }},
    {"an author with a name only", "<entry><author><name>N</name></author></entry>", {},
     [&](const TRss& c) { EXPECT_EQ(entry(c).Author, "N<>"); }},
    {"an author with neither", "<entry><author><uri>http://u</uri></author></entry>", {},
     [&](const TRss& c) { EXPECT_EQ(entry(c).Author, "<>"); }},
    {"two categories joined",
     "<entry><category term=\"pol\xC3\xADtica\"/><category term=\"economia\" scheme=\"s\"/></entry>",
     {}, [&](const TRss& c) { EXPECT_EQ(Utf8(entry(c).Category), "política; economia"); }},
    {"categories kept to 255 together",
     "<entry><category term=\"" + std::string(200, 'a') + "\"/><category term=\"" +
         std::string(200, 'b') + "\"/></entry>",
     {},
     [&](const TRss& c) {
       // Worked limit: 200 a's plus "; " is 202 characters, so only 53 b's fit within 255.
       EXPECT_EQ(entry(c).Category, std::string(200, 'a') + "; " + std::string(53, 'b'));
     }},
    {"xhtml content gives its text, markup removed",
     "<entry><title>T</title><content type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">"
     "<p>Oi</p><p>voc&#xEA; <a href=\"x\">a</a></p></div></content></entry>",
     {},
     [&](const TRss& c) {
       EXPECT_EQ(entry(c).Title, "T");
       EXPECT_EQ(Utf8(entry(c).Comments), "Oi você a");
     }},
    {"an entry title of type html is read as HTML; the summary is kept for the screen",
     "<entry><title type=\"html\">A &amp;amp; B&lt;br&gt;C</title>"
     "<summary type=\"html\">&lt;p&gt;S</summary></entry>",
     {},
     [&](const TRss& c) {
       // "&amp;amp;" becomes "&amp;" as XML and then "&" as HTML, and br becomes a single space.
       EXPECT_EQ(entry(c).Title, "A & B C");
       EXPECT_EQ(entry(c).Description, "<p>S");
     }},
    {"an html title in CDATA keeps its blanks to one between words, none at the ends",
     "<entry><title type=\"html\"><![CDATA[ Um dois]]></title></entry>"
     "<entry><title type=\"html\"><![CDATA[Um dois ]]></title></entry>"
     "<entry><title type=\"html\"><![CDATA[Um  dois]]></title></entry>"
     "<entry><title type=\"html\"><![CDATA[Um\tdois]]></title></entry>"
     "<entry><title type=\"html\"><![CDATA[Um tr\xC3\xAAs]]></title></entry>",
     {},
     [&](const TRss& c) {
       // The first four titles have a leading blank, a trailing blank, a doubled blank and a tab.
       // All four come out as "Um dois", and the fifth shows that non-ASCII letters survive.
       ASSERT_EQ(c.Items.size(), 5u);
       for (size_t i = 0; i < 4; ++i) EXPECT_EQ(c.Items[i].Title, "Um dois") << i;
       EXPECT_EQ(Utf8(c.Items[4].Title), "Um três");
     }},
    {"contributor, rights and source are known; source's parts stay its own",
     "<entry><title>T</title><link href=\"http://e\"/><contributor><name>C</name></contributor>"
     "<rights>R</rights><source><id>S</id><title>Fonte</title><link href=\"http://s\"/>"
     "<author><name>SA</name></author></source><author><name>A</name></author></entry>",
     {},
     [&](const TRss& c) {
       // The source's id, title, link and author stay its own. Guid stays empty, and the author is
       // the entry's own "A" with an empty email.
       EXPECT_EQ(entry(c).Title, "T");
       EXPECT_EQ(entry(c).Link, "http://e");
       EXPECT_EQ(entry(c).Guid, "");
       EXPECT_EQ(entry(c).Author, "A<>");
     }},
    {"link and category written with end tags",
     "<entry><link href=\"http://a\"></link><category term=\"x\"></category>"
     "<category term=\"y\"/></entry>",
     {},
     [&](const TRss& c) {
       EXPECT_EQ(entry(c).Link, "http://a");
       EXPECT_EQ(entry(c).Category, "x; y");
     }},
    {"content stands for a missing summary, whole; Comments keeps its first 255",
     "<entry><content type=\"html\">&lt;p&gt;" + std::string(300, 'c') + "</content></entry>"
     "<entry><summary>S</summary><content>C</content></entry>"
     "<entry><content>C</content><summary>S</summary></entry>",
     {},
     [](const TRss& c) {
       ASSERT_EQ(c.Items.size(), 3u);
       // Content of "<p>" plus 300 c's is 303 characters. Description takes all 303, while
       // Comments takes the first 255.
       EXPECT_EQ(c.Items[0].Description, "<p>" + std::string(300, 'c'));
       EXPECT_EQ(c.Items[0].Comments, ("<p>" + std::string(300, 'c')).substr(0, 255));
       EXPECT_EQ(c.Items[1].Description, "S");
       // A summary that follows the content replaces it in Description, and the content stays in
       // Comments.
       EXPECT_EQ(c.Items[2].Description, "S") << "a summary after the content still counts";
       EXPECT_EQ(c.Items[2].Comments, "C");
     }},
    {"an empty entry element adds no entry", "<entry></entry><entry/>", {},
     [](const TRss& c) { EXPECT_TRUE(c.Items.empty()); }},
    {"prefixed elements in an entry pass unreported",
     "<entry><media:thumbnail url=\"u\"/><dc:creator>A</dc:creator><title>T</title></entry>", {},
     [&](const TRss& c) { EXPECT_EQ(entry(c).Title, "T"); }},
    {"an unknown element in an entry", "<entry><foo>x</foo></entry>", {"Tag inválida: foo"}, nullptr},
  });
}

// Markup inside an entry, however deep or however left open, never costs an
// entry: the entry's end tag ends it.
TEST(AtomParserTest, NoEntryIsLostToNesting) {
  // The titles are the expected entry titles, in order. A list shorter than the number of entries
  // written means the entries that were cut off never close.
  const struct {
    const char* name;
    std::string entries;
    std::vector<std::string> faults;
    std::vector<std::string> titles;
  } cases[] = {
    {"xhtml content with nested divs",
     "<entry><title>a</title><content type=\"xhtml\"><div><div><p>x</p></div><entry/></div>"
     "</content></entry><entry><title>b</title></entry>",
     {}, {"a", "b"}},
    {"a source before the entry's own title",
     "<entry><source><title>fonte</title><entry><title>c</title></entry></source><title>a</title>"
     "</entry><entry><title>b</title></entry>",
     {}, {"a", "b"}},
    {"a prefixed group holding elements",
     "<entry><media:group><media:group><media:content/></media:group><title>x</title></media:group>"
     "<title>a</title></entry><entry><title>b</title></entry>",
     {}, {"a", "b"}},
    {"an unknown element with children", "<entry><foo><title>x</title></foo><title>a</title></entry>",
     {"Tag inválida: foo"}, {"a"}},
    {"a summary left open ends at the entry's end",
     "<entry><title>a</title><summary>s</entry><entry><title>b</title></entry>",
     {"Faltou o endTag. Veio entry"}, {"a", "b"}},
    {"an author left open ends at the entry's end",
     "<entry><title>a</title><author><name>N</entry><entry><title>b</title></entry>",
     {"Faltou o endTag. Veio entry"}, {"a", "b"}},
    {"an entry left open ends at the feed's end", "<entry><title>a</title>",
     {"Faltou o endTag. Veio feed"}, {"a"}},
  };
  // Unlike RunCases, the loop does not check the kind or the clean flag, only the faults and the
  // surviving entries.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    feed_test::Parsed parsed = Parse(Atom(c.entries));
    EXPECT_EQ(parsed.faults, c.faults);
    std::vector<std::string> titles;
    // Titles are collected from every parsed item in order, so a lost or an extra entry shows up
    // as a list mismatch.
    for (const TItem& item : parsed.channel.Items) titles.emplace_back(item.Title);
    EXPECT_EQ(titles, c.titles);
  }
}

// Comments are not passed over in Atom: the walk then goes astray, with more
// fault lines after the first.
TEST(AtomParserTest, ACommentInsideFeedOrEntryIsAFault) {
  // Only the first fault is pinned. How many fault lines follow it depends on how far the walk
  // strays.
  const struct {
    std::string body;
    const char* first_fault;
  } cases[] = {
    {"<!-- c --><title>T</title>", "Faltou o startTag. Veio feed"},
    {"<entry><!-- c --><title>T</title></entry>", "Faltou o startTag. Veio entry"},
  };
  for (const auto& c : cases) {
    feed_test::Parsed parsed = Parse(Atom(c.body));
    ASSERT_FALSE(parsed.faults.empty()) << c.body;
    // The first fault names the element whose content holds the comment, feed or entry.
    EXPECT_EQ(parsed.faults[0], c.first_fault);
    EXPECT_FALSE(parsed.clean);
  }
}

// An entry cut off after something was read in it is kept.
TEST(AtomParserTest, TheEndOfTheTextEndsEveryLoop) {
  // These documents are given raw, not through Atom(), so the text ends before any closing tag.
  const struct {
    const char* document;
    size_t entries;
  } cases[] = {
    {"<feed><title>T</title>", 0},
    {"<feed><entry>", 0},
    {"<feed><entry><title>T</title>", 1},
    {"<feed><entry><author><name>N", 1},
    {"<feed><entry><category term=\"a\"/>", 1},
    {"<feed><entry><content type=\"xhtml\"><div><p>x", 1},
  };
  for (const auto& c : cases) {
    // Each text must still be recognised as Atom from its opening feed tag alone.
    feed_test::Parsed parsed = Parse(c.document);
    EXPECT_EQ(parsed.kind, FeedKind::Atom) << c.document;
    EXPECT_FALSE(parsed.clean) << c.document;
    // Exactly one fault per cut-off text: reaching the end of the text ends each loop rather than
    // repeating a fault.
    EXPECT_EQ(parsed.faults.size(), 1u) << c.document;
    // An entry counts only once something was read in it. A bare "<entry>" gives none, while each
    // deeper cut gives one.
    EXPECT_EQ(parsed.channel.Items.size(), c.entries) << c.document;
  }
}

}  // namespace
