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

struct FeedCase {
  const char* name;
  std::string body;  // inside <feed>
  std::vector<std::string> faults;
  std::function<void(const TRss&)> check;
};

void RunCases(const std::vector<FeedCase>& cases) {
  for (const FeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    feed_test::Parsed parsed = Parse(Atom(c.body));
    ASSERT_EQ(parsed.kind, FeedKind::Atom);
    EXPECT_EQ(parsed.faults, c.faults);
    EXPECT_EQ(parsed.clean, c.faults.empty());
    if (c.check) c.check(parsed.channel);
  }
}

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
       const std::vector<std::string> want = {"T", "<b>S</b>", "R", "U", "C", "G", "I",
                                              "http://i", "http://l"};
       EXPECT_EQ(got, want);
     }},
    {"alternate then self",
     "<link rel=\"alternate\" href=\"http://a\"/><link rel=\"self\" href=\"http://b\"/>", {},
     [](const TRss& c) {
       EXPECT_EQ(c.Link, "http://a");
       EXPECT_EQ(c.SelfLink, "http://b");
     }},
    {"self then alternate",
     "<link rel=\"self\" href=\"http://b\"/><link href=\"http://a\" rel=\"alternate\"/>", {},
     [](const TRss& c) {
       EXPECT_EQ(c.Link, "http://a");
       EXPECT_EQ(c.SelfLink, "http://b");
     }},
    {"a link without rel", "<link href=\"http://a\"/>", {},
     [](const TRss& c) { EXPECT_EQ(c.Link, "http://a"); }},
    {"a feed-level author is unknown, and so are its children",
     "<author><name>N</name></author><title>T</title>",
     {"Tag inválida: author", "Faltou o endTag. Veio name", "Faltou o startTag. Veio name"},
     [](const TRss& c) { EXPECT_EQ(c.Title, "T"); }},
    {"prefixed elements pass unreported, also one holding one prefixed empty element",
     "<dc:subject>x</dc:subject><foo><x:y/></foo><title>T</title>", {},
     [](const TRss& c) { EXPECT_EQ(c.Title, "T"); }},
  });
}

TEST(AtomParserTest, Entries) {
  auto entry = [](const TRss& c) -> const TItem& { return c.Items.at(0); };
  RunCases({
    {"every entry field",
     "<entry><title>T</title><link href=\"http://l\"/><summary>&lt;p&gt;S</summary>"
     "<author><name>N</name><email>e@x.br</email></author><category term=\"c\"/><id>I</id>"
     "<published>P</published><updated>U</updated><content>C</content></entry>",
     {},
     [&](const TRss& c) {
       const TItem& i = entry(c);
       const std::vector<std::string> got = {i.Title, i.Link, i.Description, i.Author, i.Category,
                                             i.Guid, i.PubDate, i.ModifiedDate, i.Comments};
       const std::vector<std::string> want = {"T", "http://l", "<p>S", "N<e@x.br>", "c", "I", "P",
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
       EXPECT_EQ(entry(c).Category, std::string(200, 'a') + "; " + std::string(53, 'b'));
     }},
    {"xhtml content: the text of that moment, and faults for the markup",
     "<entry><title>T</title><content type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">"
     "<p>Oi</p></div></content></entry>",
     {"Faltou o endTag. Veio p", "Faltou o startTag. Veio p", "Faltou o startTag. Veio div"},
     [&](const TRss& c) { EXPECT_EQ(entry(c).Comments, "T"); }},
    {"an empty entry element adds no entry", "<entry></entry><entry/>", {},
     [](const TRss& c) { EXPECT_TRUE(c.Items.empty()); }},
    {"prefixed elements in an entry pass unreported",
     "<entry><media:thumbnail url=\"u\"/><dc:creator>A</dc:creator><title>T</title></entry>", {},
     [&](const TRss& c) { EXPECT_EQ(entry(c).Title, "T"); }},
    {"an unknown element in an entry", "<entry><foo>x</foo></entry>", {"Tag inválida: foo"}, nullptr},
  });
}

// Comments are not passed over in Atom: the walk then goes astray, with more
// fault lines after the first.
TEST(AtomParserTest, ACommentInsideFeedOrEntryIsAFault) {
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
    EXPECT_EQ(parsed.faults[0], c.first_fault);
    EXPECT_FALSE(parsed.clean);
  }
}

TEST(AtomParserTest, TheEndOfTheTextEndsEveryLoop) {
  const char* documents[] = {
    "<feed><title>T</title>",
    "<feed><entry><title>T</title>",
    "<feed><entry><author><name>N",
    "<feed><entry><category term=\"a\"/>",
  };
  for (const char* document : documents) {
    feed_test::Parsed parsed = Parse(document);
    EXPECT_EQ(parsed.kind, FeedKind::Atom) << document;
    EXPECT_FALSE(parsed.clean) << document;
    EXPECT_EQ(parsed.faults.size(), 1u) << document;
    EXPECT_TRUE(parsed.channel.Items.empty()) << document;
  }
}

}  // namespace
