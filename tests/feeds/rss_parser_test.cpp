// SPDX-License-Identifier: GPL-3.0-or-later
#include "feeds/rss_parser.h"

#include <gtest/gtest.h>

#include <functional>

#include "feed_helpers.h"
#include "feeds/feed_parse.h"
#include "test_support.h"

namespace {

using feed_test::Parse;
using feed_test::Rss;
using feed_test::Utf8;
using parlume::DescriptionText;
using parlume::FeedKind;
using parlume::TRss;

// DetectFeedKind skips declarations, processing instructions, comments and document types,
// including an internal subset whose quoted value holds a ">". An rss root then needs a channel
// start tag, with comments allowed in between, and rdf:RDF needs the same with exactly that
// prefix. A feed root alone is enough for Atom. An empty channel element, text cut off after rss,
// HTML or plain text give None.
TEST(DetectFeedKindTest, KindOfDocument) {
  const struct {
    const char* name;
    std::string document;
    FeedKind kind;
  } cases[] = {
    {"declaration, rss, channel", "<?xml version=\"1.0\"?>\n<rss version=\"2.0\">\n<channel>", FeedKind::Rss},
    {"no declaration", "<rss><channel></channel></rss>", FeedKind::Rss},
    {"style sheet instruction before the root",
     "<?xml version=\"1.0\"?><?xml-stylesheet href=\"s.xsl\"?><rss><channel>", FeedKind::Rss},
    {"a generator's comment before rss",
     "<?xml version=\"1.0\"?>\n<!-- generator=\"WordPress/6.4\" -->\n<rss><channel>", FeedKind::Rss},
    {"comments between rss and channel", "<rss>\n<!-- a --> <!-- b -->\n<channel>", FeedKind::Rss},
    {"the document type of RSS 0.91",
     "<?xml version=\"1.0\"?><!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
     "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\"><rss version=\"0.91\"><channel>",
     FeedKind::Rss},
    {"a document type with entities before the feed",
     "<!DOCTYPE feed [ <!ENTITY a \"b>c\"> ]><!-- c --><feed>", FeedKind::Atom},
    {"a comment where channel should be, then an item", "<rss><!-- c --><item>", FeedKind::None},
    {"rss without channel", "<rss><item>", FeedKind::None},
    {"channel as an empty element", "<rss><channel/></rss>", FeedKind::None},
    {"RSS 1.0", "<?xml version=\"1.0\"?><rdf:RDF><!-- c --><channel>", FeedKind::Rdf},
    {"RSS 1.0 without channel", "<rdf:RDF><item>", FeedKind::None},
    {"RDF under another prefix is no feed", "<RDF:RDF><channel>", FeedKind::None},
    {"Atom", "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">", FeedKind::Atom},
    {"an HTML page", "<!DOCTYPE html><html><head><title>Erro</title>", FeedKind::None},
    {"an HTML page without a document type", "<html><body>404</body></html>", FeedKind::None},
    {"plain text", "Servi\xC3\xA7o indispon\xC3\xADvel", FeedKind::None},
    {"empty", "", FeedKind::None},
    {"only declarations", "<?xml version=\"1.0\"?><?pi x?>", FeedKind::None},
    {"the text ends after rss", "<rss version=\"2.0\">", FeedKind::None},
  };
  for (const auto& c : cases) {
    parlume::XmlScanner scanner;
    scanner.Load(c.document);
    FeedKind kind = DetectFeedKind(scanner);
    EXPECT_EQ(kind, c.kind) << c.name;
    // On success the scanner must be left standing on the channel or feed start tag, which is
    // where the body parser carries on from.
    if (kind != FeedKind::None) {
      EXPECT_EQ(scanner.Kind(), parlume::XmlPart::StartTag) << c.name;
      EXPECT_EQ(scanner.Name(), kind == FeedKind::Atom ? "feed" : "channel") << c.name;
    }
  }
}

// The body is wrapped into a full RSS document by Rss. faults must match exactly and in order, and
// a null check skips the field checks.
struct ChannelCase {
  const char* name;
  std::string body;                  // inside <channel>
  std::vector<std::string> faults;   // the fault lines, in order
  std::function<void(const TRss&)> check;
};

void RunCases(const std::vector<ChannelCase>& cases) {
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.name);
    feed_test::Parsed parsed = Parse(Rss(c.body));
    ASSERT_EQ(parsed.kind, FeedKind::Rss);
    EXPECT_EQ(parsed.faults, c.faults);
    // clean must be true exactly when no fault line is expected, and false as soon as one is.
    EXPECT_EQ(parsed.clean, c.faults.empty());
    if (c.check) c.check(parsed.channel);
  }
}

TEST(RssParserTest, ChannelElements) {
  RunCases({
    {"every channel field",
     "<title>Canal</title><link>http://c.br/</link>"
     "<description>&lt;b&gt;Canal&lt;/b&gt; de teste</description>"
     "<language>pt-br</language><copyright>C</copyright><managingEditor>ed@c.br</managingEditor>"
     "<webMaster>wm@c.br</webMaster><pubDate>P</pubDate><lastBuildDate>L</lastBuildDate>"
     "<category>Cat</category><generator>G</generator><docs>D</docs><cloud>Nuvem</cloud>"
     "<ttl>30</ttl><rating>R</rating><textInput>T</textInput><skipHours>H</skipHours>"
     "<skipDays>S</skipDays>",
     {},
     [](const TRss& c) {
       // Escaped markup in the description is read as HTML, so only "Canal de teste" remains.
       // Every other field keeps its text as written.
       const std::vector<std::string> got = {
         c.Title, c.Link, c.Description, c.Language, c.Copyright, c.ManagingEditor, c.WebMaster,
         c.PubDate, c.LastBuildDate, c.Category, c.Generator, c.Docs, c.Cloud, c.Rating,
         c.TextInput, c.SkipHours, c.SkipDays};
       const std::vector<std::string> want = {
         "Canal", "http://c.br/", "Canal de teste", "pt-br", "C", "ed@c.br", "wm@c.br", "P", "L",
         "Cat", "G", "D", "Nuvem", "R", "T", "H", "S"};
       EXPECT_EQ(got, want);
       // ttl is parsed as an integer; "sessenta" in a later case gives 0 with no fault.
       EXPECT_EQ(c.Ttl, 30);
     }},
    {"empty elements at channel level leave nothing",
     "<cloud>Nuvem</cloud><cloud domain=\"rpc.c.br\" port=\"80\"/>"
     "<atom:link href=\"http://c.br/rss\" rel=\"self\"/><title>x</title>",
     {},
     [](const TRss& c) {
       // The second cloud, carrying only attributes, does not overwrite the first one's text.
       // atom:link, also attributes only, leaves SelfLink empty.
       EXPECT_EQ(c.Cloud, "Nuvem");
       EXPECT_EQ(c.SelfLink, "");
       EXPECT_EQ(c.Title, "x");
     }},
    {"a CDATA title is taken as written", "<title><![CDATA[ Um\n t\xC3\xADtulo ]]></title>", {},
     [](const TRss& c) { EXPECT_EQ(Utf8(c.Title), " Um\n título "); }},
    {"a comment in the channel is skipped", "<!-- c --><title>x</title><!-- d -->", {},
     [](const TRss& c) { EXPECT_EQ(c.Title, "x"); }},
    {"prefixed elements pass silently, and so does an unknown one opening with one",
     "<sy:updatePeriod>hourly</sy:updatePeriod><foo><x:y>1</x:y></foo><title>x</title>", {},
     [](const TRss& c) { EXPECT_EQ(c.Title, "x"); }},
    {"an unknown element", "<foo>x</foo><title>t</title>", {"Tag inválida: foo"},
     [](const TRss& c) { EXPECT_EQ(c.Title, "t"); }},
    {"elements with children where a value is expected give the children's text",
     "<title>T</title><skipHours><hour>1</hour><hour>2</hour></skipHours>"
     "<textInput><title>Busca</title><name>q</name></textInput><skipDays><day>Sunday</day></skipDays>",
     {},
     [](const TRss& c) {
       // Child elements' texts are joined with a single blank: hour 1 and hour 2 give "1 2". A
       // single day child gives its text alone.
       EXPECT_EQ(c.Title, "T");
       EXPECT_EQ(c.SkipHours, "1 2");
       EXPECT_EQ(c.TextInput, "Busca q");
       EXPECT_EQ(c.SkipDays, "Sunday");
     }},
    {"a channel author is known and names the editor when no managingEditor does",
     "<author>Ana</author><title>T</title>", {},
     [](const TRss& c) { EXPECT_EQ(c.ManagingEditor, "Ana"); }},
    {"managingEditor counts over a channel author",
     "<managingEditor>ed@c.br</managingEditor><author>Ana</author>", {},
     [](const TRss& c) { EXPECT_EQ(c.ManagingEditor, "ed@c.br"); }},
    {"a ttl that is no number", "<ttl>sessenta</ttl>", {}, [](const TRss& c) { EXPECT_EQ(c.Ttl, 0); }},
    {"short fields cut to 255, descriptions whole",
     "<title>" + std::string(300, 't') + "</title><description>" + std::string(1000, 'd') +
         "</description>",
     {},
     [](const TRss& c) {
       // Short fields are cut at 255 characters (300 becomes 255), while the 1000-character
       // description is kept whole.
       EXPECT_EQ(c.Title, std::string(255, 't'));
       EXPECT_EQ(c.Description, std::string(1000, 'd'));
     }},
    {"the image",
     "<image><url>http://c.br/l.png</url><title>Logo</title><link>http://c.br/</link>"
     "<width>88</width><height>alto</height><description>&lt;i&gt;d&lt;/i&gt;</description>"
     "<content>x</content><media:x>y</media:x></image><title>t</title>",
     {},
     [](const TRss& c) {
       // Width 88 is parsed; a height of "alto" is no number and gives 0. The image description is
       // read as HTML down to "d". Content and media:x inside the image raise no fault, and the
       // title after the image goes to the channel.
       EXPECT_EQ(c.Image.Url, "http://c.br/l.png");
       EXPECT_EQ(c.Image.Title, "Logo");
       EXPECT_EQ(c.Image.Link, "http://c.br/");
       EXPECT_EQ(c.Image.Width, 88);
       EXPECT_EQ(c.Image.Height, 0);
       EXPECT_EQ(c.Image.Description, "d");
       EXPECT_EQ(c.Title, "t");
     }},
    {"an unknown element in the image", "<image><foo>x</foo></image>", {"Tag inválida: foo"}, nullptr},
  });
}

TEST(RssParserTest, Items) {
  RunCases({
    {"every item field",
     "<item><title>T</title><link>L</link><description>&lt;p&gt;D</description><author>A</author>"
     "<category>C</category><comments>Co</comments><enclosure>E</enclosure><guid>G</guid>"
     "<pubDate>P</pubDate><modifiedDate>M</modifiedDate><source>S</source><section>Se</section>"
     "<content>nada</content></item>",
     {},
     [](const TRss& c) {
       // DescriptionText renders the escaped p tag as two CRLF pairs before D. The content element
       // in the item raises no fault.
       ASSERT_EQ(c.Items.size(), 1u);
       const parlume::TItem& i = c.Items[0];
       const std::string description = DescriptionText(i);
       const std::vector<std::string_view> got = {i.Title, i.Link, description, i.Author, i.Category,
                                             i.Comments, i.Enclosure, i.Guid, i.PubDate,
                                             i.ModifiedDate, i.Source, i.Section};
       const std::vector<std::string_view> want = {"T", "L", "\r\n\r\nD", "A", "C", "Co", "E", "G",
                                              "P", "M", "S", "Se"};
       EXPECT_EQ(got, want);
     }},
    {"items in document order", "<item><title>1</title></item><item><title>2</title></item>", {},
     [](const TRss& c) {
       ASSERT_EQ(c.Items.size(), 2u);
       // Items are appended as they are read, so the first item in the document sits at index 0.
       EXPECT_EQ(c.Items[0].Title, "1");
       EXPECT_EQ(c.Items[1].Title, "2");
     }},
    {"a CDATA title loses its line feeds and its ends",
     "<item><title><![CDATA[\n  Um\nt\xC3\xADtulo \t ]]></title></item>", {},
     [](const TRss& c) { EXPECT_EQ(Utf8(c.Items.at(0).Title), "Umtítulo"); }},
    {"dc:creator passes silently", "<item><title>x</title><dc:creator>Ana</dc:creator></item>", {},
     [](const TRss& c) { EXPECT_EQ(c.Items.size(), 1u); }},
    {"an unknown element writes one fault line", "<item><title>x</title><foo>bar</foo></item>",
     {"Tag inválida: foo"},
     [](const TRss& c) { EXPECT_EQ(c.Items.at(0).Title, "x"); }},
    {"a Title with a capital T is unknown", "<item><Title>x</Title></item>", {"Tag inválida: Title"},
     nullptr},
    {"an item with nothing inside adds no item", "<item></item><item/>", {},
     [](const TRss& c) { EXPECT_TRUE(c.Items.empty()); }},
    {"a description of text and CDATA: joined by a blank, then read as HTML",
     "<item><description>Um &amp;amp; <![CDATA[<b>dois</b>]]></description></item>", {},
     [](const TRss& c) { EXPECT_EQ(DescriptionText(c.Items.at(0)), "Um & dois"); }},
    {"a description closed by DESCRIPTION in capitals",
     "<item><description>x</DESCRIPTION><title>t</title></item>", {},
     [](const TRss& c) {
       // DESCRIPTION in capitals closes the description with no fault, and the title after it is
       // still read into the same item.
       EXPECT_EQ(DescriptionText(c.Items.at(0)), "x");
       EXPECT_EQ(c.Items.at(0).Title, "t");
     }},
    {"markup written as XML inside a description is passed over",
     "<item><description>um <b>dois</b> <!-- c --> tr\xC3\xAAs</description></item>", {},
     [](const TRss& c) { EXPECT_EQ(Utf8(DescriptionText(c.Items.at(0))), "um dois três"); }},
    {"two categories and two links: the second counts",
     "<item><category>a</category><category>b</category><link>1</link><link>2</link></item>", {},
     [](const TRss& c) {
       // When an element repeats inside an item, the later value replaces the earlier one.
       EXPECT_EQ(c.Items.at(0).Category, "b");
       EXPECT_EQ(c.Items.at(0).Link, "2");
     }},
    {"empty elements and story parts leave nothing",
     "<item><enclosure url=\"a.mp3\"/><texto_materia><p>a</p><p>b</p></texto_materia>"
     "<editoria>Pol</editoria><media:group><media:content url=\"u\"/></media:group>"
     "<title>x</title></item>",
     {},
     [](const TRss& c) {
       // An enclosure with only a url attribute leaves Enclosure empty. texto_materia, editoria
       // and media:group are passed over without a fault.
       EXPECT_EQ(c.Items.at(0).Enclosure, "");
       EXPECT_EQ(c.Items.at(0).Title, "x");
     }},
    {"a description in parts is joined, an empty CDATA first adding nothing",
     "<item><description>um <![CDATA[<b>dois</b>]]> tres</description><title>a</title></item>"
     "<item><description><![CDATA[]]>so</description><title>b</title></item>",
     {},
     [](const TRss& c) {
       // Text, CDATA and text parts of one description are joined and then read as HTML: "um ",
       // the bold "dois" and " tres" give "um dois tres". An empty CDATA first adds no leading
       // blank, so the second item reads "so".
       ASSERT_EQ(c.Items.size(), 2u);
       EXPECT_EQ(DescriptionText(c.Items[0]), "um dois tres");
       EXPECT_EQ(c.Items[0].Title, "a");
       EXPECT_EQ(DescriptionText(c.Items[1]), "so");
       EXPECT_EQ(c.Items[1].Title, "b");
     }},
    {"content:encoded, read as HTML, stands for a missing description only",
     "<item><content:encoded><![CDATA[<p>Um</p><p>" + std::string(300, 'd') + "</p>]]></content:encoded></item>"
     "<item><description>D</description><content:encoded>C</content:encoded></item>"
     "<item><content:encoded>C</content:encoded><description></description></item>",
     {},
     [](const TRss& c) {
       // content:encoded is used only when the description is missing or empty. Here its p
       // elements render as CRLF pairs, and its 300 characters are not cut to 255. Comments stays
       // empty, and a description that is present wins.
       ASSERT_EQ(c.Items.size(), 3u);
       EXPECT_EQ(DescriptionText(c.Items[0]), "\r\n\r\nUm\r\n\r\n" + std::string(300, 'd'));
       EXPECT_EQ(c.Items[0].Comments, "");
       EXPECT_EQ(DescriptionText(c.Items[1]), "D");
       EXPECT_EQ(DescriptionText(c.Items[2]), "C") << "an empty description is none";
     }},
    {"content:encoded stands for a description that holds no text",
     "<item><description><![CDATA[<b></b>]]></description><content:encoded>C</content:encoded></item>"
     "<item><description><![CDATA[<p>D</p>]]></description><content:encoded>C</content:encoded></item>",
     {},
     [](const TRss& c) {
       // A description whose HTML gives no text (an empty bold) counts as missing, so
       // content:encoded C is used. One with text (p D) is kept.
       ASSERT_EQ(c.Items.size(), 2u);
       EXPECT_EQ(DescriptionText(c.Items[0]), "C");
       EXPECT_EQ(DescriptionText(c.Items[1]), "\r\n\r\nD");
     }},
    {"item values cut to 255", "<item><title>" + std::string(300, 'x') + "</title></item>", {},
     [](const TRss& c) { EXPECT_EQ(c.Items.at(0).Title, std::string(255, 'x')); }},
  });
}

// Whatever an item holds, and however a part inside it is left open, the
// item's end tag ends it: every item of the document is read, in order.
TEST(RssParserTest, NoItemIsLostToNesting) {
  // Each case is checked both for its fault lines and for the item titles read. "Faltou o endTag"
  // is the line written when an item's end tag arrives while a part inside it is still open.
  const struct {
    const char* name;
    std::string items;  // inside <channel>, after a title
    std::vector<std::string> faults;
    std::vector<std::string> titles;
  } cases[] = {
    {"nested elements of the same prefixed name",
     "<item><title>a</title><x:a><x:a>in</x:a></x:a></item><item><title>b</title></item>", {},
     {"a", "b"}},
    {"a nested same-name element opening the skipped one",
     "<item><x:a><x:a>in</x:a><title>falso</title></x:a><title>a</title></item>"
     "<item><title>b</title></item>",
     {}, {"a", "b"}},
    {"nested itunes:category written with end tags",
     "<itunes:category text=\"A\"><itunes:category text=\"B\"></itunes:category></itunes:category>"
     "<item><title>a</title><itunes:category text=\"C\"><itunes:category text=\"D\">"
     "</itunes:category></itunes:category></item><item><title>b</title></item>",
     {}, {"a", "b"}},
    {"an extension holding elements named item",
     "<item><title>a</title><x:list><item>1</item><item>2</item></x:list></item>"
     "<item><title>b</title></item>",
     {}, {"a", "b"}},
    {"content and a skipped story part holding markup",
     "<item><content><p>x <b>y</b></p></content><texto_materia><texto_materia>t</texto_materia>"
     "</texto_materia><title>a</title></item><item><title>b</title></item>",
     {}, {"a", "b"}},
    {"an unknown element with children is reported once",
     "<item><title>a</title><foo><bar>x</bar><baz/></foo></item><item><title>b</title></item>",
     {"Tag inválida: foo"}, {"a", "b"}},
    {"an unknown element left open ends at the item's end",
     "<item><title>a</title><foo>x</item><item><title>b</title></item>",
     {"Tag inválida: foo", "Faltou o endTag. Veio item"}, {"a", "b"}},
    {"a title left open ends at the item's end",
     "<item><title>a</item><item><title>b</title></item>", {"Faltou o endTag. Veio item"},
     {"a", "b"}},
    {"a skipped element left open ends at the item's end",
     "<item><title>a</title><x:a><x:a>in</x:a></item><item><title>b</title></item>",
     {"Faltou o endTag. Veio item"}, {"a", "b"}},
    {"an item left open ends at the channel's end",
     "<item><title>a</title><item><title>b</title></item>",
     {"Tag inválida: item", "Faltou o endTag. Veio channel"}, {"a"}},
    {"a stray end tag inside an item",
     "<item><title>a</title></b></item><item><title>b</title></item>",
     {"Faltou o startTag. Veio b"}, {"a", "b"}},
  };
  // In "an item left open", the inner item is an unknown element inside the first one; its title b
  // is lost, so only "a" is read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    feed_test::Parsed parsed = Parse(Rss("<title>T</title>" + c.items));
    EXPECT_EQ(parsed.faults, c.faults);
    // The channel title "T" must survive every case, which shows that nothing inside the items
    // spills into channel fields.
    EXPECT_EQ(parsed.channel.Title, "T");
    std::vector<std::string> titles;
    for (const parlume::TItem& item : parsed.channel.Items) titles.emplace_back(item.Title);
    EXPECT_EQ(titles, c.titles);
  }
}

TEST(RssParserTest, ACommentInsideAnItemIsAFault) {
  // Unlike at channel level, a comment directly inside an item raises a fault, naming item.
  feed_test::Parsed parsed = Parse(Rss("<item><!-- c --><title>x</title></item>"));
  ASSERT_FALSE(parsed.faults.empty());
  EXPECT_EQ(parsed.faults[0], "Faltou o startTag. Veio item");
  EXPECT_FALSE(parsed.clean);
}

// What came before the cut is kept: an item cut off with a title is still an
// item, one cut off with nothing read yet (or a description of markup alone) is not.
TEST(RssParserTest, ACutOffChannelEndsWithOneFault) {
  const struct {
    const char* document;
    size_t items;
  } cases[] = {
    {"<rss><channel><title>x</title><item><title>y</title><description>a", 1},
    {"<rss><channel><title>x</title><item><title>y</title></item><item>", 1},
    {"<rss><channel><title>x</title><item><title>y</title></item><item><title>z", 2},
    {"<rss><channel><title>x</title><item><title>y</title></item><item><description><![CDATA[<b></b>]]>"
     "</description>", 1},
  };
  // Each cut-off ends with one fault. A cut during a description keeps item y (1 item). A bare
  // item start adds nothing (1). A cut inside a title adds z (2). A description of an empty bold
  // alone adds nothing (1).
  for (const auto& c : cases) {
    feed_test::Parsed parsed = Parse(c.document);
    EXPECT_EQ(parsed.faults.size(), 1u) << c.document;
    EXPECT_FALSE(parsed.clean) << c.document;
    EXPECT_EQ(parsed.channel.Title, "x") << c.document;
    ASSERT_EQ(parsed.channel.Items.size(), c.items) << c.document;
    EXPECT_EQ(parsed.channel.Items[0].Title, "y") << c.document;
  }
}

class RssFaultLineTest : public testing_support::ConsoleTest {};

TEST_F(RssFaultLineTest, FaultLinesAreWrittenAndNotSpoken) {
  TRss channel;
  parlume::FeedParseResult result;
  // Run executes the parse with the test console; the fault lines are then read back through Row
  // and the events through Heard.
  Run("", [&] {
    result = parlume::ParseFeedBody(Rss("<item><title>x</title><foo>y</foo></item><bar>z</bar>"), channel);
  });
  EXPECT_FALSE(result.clean);
  // FeedFault is expected to be set once any fault line has been written.
  EXPECT_TRUE(parlume::FeedFault);
  EXPECT_EQ(Row(1), "Tag inválida: foo");
  EXPECT_EQ(Row(2), "Tag inválida: bar");
  // No event may start with say or play, so fault lines are only written, never spoken or sounded.
  for (const std::string& event : Heard()) {
    EXPECT_NE(event.rfind("say", 0), 0u) << event;
    EXPECT_NE(event.rfind("play", 0), 0u) << event;
  }
  // The unknown foo inside the item does not drop the item, and bar at channel level adds none.
  EXPECT_EQ(channel.Items.size(), 1u);
}

}  // namespace
