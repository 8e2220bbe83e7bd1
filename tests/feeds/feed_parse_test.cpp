// SPDX-License-Identifier: GPL-3.0-or-later
#include "feeds/feed_parse.h"

#include <gtest/gtest.h>

#include "feed_helpers.h"
#include "test_support.h"

namespace {

using feed_test::Parse;
using feed_test::Utf8;
using parlume::DescriptionText;
using parlume::FeedKind;

// Reads a fixture whole, as text, from the feeds subdirectory of FIXTURES_DIR.
std::string Fixture(const std::string& name) {
  return testing_support::ReadText(std::string(FIXTURES_DIR) + "/feeds/" + name);
}

// Fields are stored in Windows-1252, so each text is passed through Utf8 before it is compared
// with the UTF-8 literals. A clean parse must also leave no fault line.
TEST(FeedParseTest, NewsFeedInUtf8WithExtensions) {
  feed_test::Parsed parsed = Parse(Fixture("jornal_planalto_utf8.xml"));
  ASSERT_EQ(parsed.kind, FeedKind::Rss);
  EXPECT_TRUE(parsed.clean);
  EXPECT_TRUE(parsed.faults.empty());
  const parlume::TRss& c = parsed.channel;
  EXPECT_EQ(Utf8(c.Title), "Jornal do Planalto > Política");
  EXPECT_EQ(Utf8(c.Description), "As últimas notícias de política do Jornal do Planalto.");
  EXPECT_EQ(Utf8(c.Copyright), "© 2024 Jornal do Planalto. Todos os direitos reservados.");
  EXPECT_EQ(c.SelfLink, "");  // atom:link is an empty element at channel level
  EXPECT_EQ(c.Ttl, 15);
  EXPECT_EQ(c.Image.Width, 144);
  EXPECT_EQ(c.Image.Title, "Jornal do Planalto");
  ASSERT_EQ(c.Items.size(), 2u);
  EXPECT_EQ(Utf8(c.Items[0].Title), "Câmara aprova reforma tributária em segundo turno");
  EXPECT_EQ(Utf8(c.Items[0].Category), "Economia");
  EXPECT_EQ(c.Items[0].Author, "");  // dc:creator is passed over
  // A break in the description comes out of DescriptionText as "\r\n\r\n" between the two texts.
  EXPECT_EQ(Utf8(DescriptionText(c.Items[0])),
            "Texto-base foi aprovado por 375 votos a 113; deputados ainda analisam destaques."
            "\r\n\r\nLeia mais na página.");
  EXPECT_EQ(Utf8(c.Items[1].Title), "Ministra anuncia R$ 2 bilhões para creches – entenda");
  // This item's description starts with a break, so its text begins with "\r\n\r\n".
  EXPECT_EQ(Utf8(DescriptionText(c.Items[1])),
            "\r\n\r\nRecursos serão liberados em duas etapas.\r\n\r\n"
            "Programa \"Creche Já\" atende 1.200 municípios.");
  EXPECT_EQ(c.Items[1].Guid, "planalto-123457");
  EXPECT_EQ(c.Items[1].Enclosure, "");
}

// Latin-1 input ends up in the same stored form as UTF-8 input. The author keeps the address and
// the parenthesised name exactly as written.
TEST(FeedParseTest, NewsFeedInIso88591) {
  feed_test::Parsed parsed = Parse(Fixture("folha_serra_latin1.xml"));
  ASSERT_EQ(parsed.kind, FeedKind::Rss);
  EXPECT_TRUE(parsed.clean);
  const parlume::TRss& c = parsed.channel;
  EXPECT_EQ(Utf8(c.Description), "Notícias de Cotidiano da Folha da Serra");
  EXPECT_EQ(c.Generator, "Gerador RSS 1.2");
  EXPECT_EQ(c.Image.Url, "http://www1.folhadaserra.com.br/img/logo.gif");
  ASSERT_EQ(c.Items.size(), 2u);
  EXPECT_EQ(Utf8(c.Items[0].Title), "Chuva forte deixa bairros sem energia em São José");
  EXPECT_EQ(Utf8(c.Items[0].Author), "redacao@folhadaserra.com.br (Redação)");
  // Here a single "\r\n" separates the two lines, unlike the double break of the UTF-8 fixture.
  EXPECT_EQ(Utf8(DescriptionText(c.Items[1])),
            "Vagas para informática, inglês e culinária.\r\nInscrições até sexta-feira - veja a lista.");
  EXPECT_EQ(c.Items[1].PubDate, "Wed, 13 Mar 2024 06:15:00 GMT");
}

// RSS 1.0 as blogs still serve it: the items and the image beside the
// channel, the table of contents inside it, Dublin Core for dates and authors.
TEST(FeedParseTest, Rss10Blog) {
  // Rdf is a kind of its own. The three items and the image sit beside the channel element, yet
  // they still fill Items and Image.
  feed_test::Parsed parsed = Parse(Fixture("rss10_rdf.xml"));
  ASSERT_EQ(parsed.kind, FeedKind::Rdf);
  EXPECT_TRUE(parsed.clean);
  EXPECT_TRUE(parsed.faults.empty());
  const parlume::TRss& c = parsed.channel;
  EXPECT_EQ(Utf8(c.Title), "Diário do Cerrado");
  EXPECT_EQ(Utf8(c.Description), "Notícias do planalto & arredores");
  EXPECT_EQ(c.Language, "pt-br");
  EXPECT_EQ(c.PubDate, "2026-12-16T21:04:00-03:00");
  EXPECT_EQ(c.Image.Url, "https://blog.exemplo.com.br/logo.png");
  ASSERT_EQ(c.Items.size(), 3u);
  EXPECT_EQ(Utf8(c.Items[0].Title), "Chuva forte atinge o Plano Piloto");
  EXPECT_EQ(c.Items[0].Author, "Ana Souza");
  EXPECT_EQ(c.Items[0].Category, "Clima");
  EXPECT_EQ(c.Items[0].PubDate, "2026-12-16T18:30:00-03:00");
  // An item with no description yields an empty string, not a fault.
  EXPECT_EQ(DescriptionText(c.Items[1]), "\r\n\r\nMais de 200 expositores.");
  EXPECT_EQ(c.Items[2].Link, "https://blog.exemplo.com.br/2026/12/obra.html");
  EXPECT_EQ(DescriptionText(c.Items[2]), "");
}

// What is wrong beside an RSS 1.0 channel is a fault as inside it.
TEST(FeedParseTest, Rss10Faults) {
  // The head closes the channel first, so each case tests only what follows it at the rdf:RDF
  // level.
  const std::string head = "<rdf:RDF><channel><title>t</title></channel>";
  struct Case {
    const char* name;
    std::string document;
    std::vector<std::string> faults;
    size_t items;
  } cases[] = {
    {"an unknown element beside the channel", head + "<foo>x</foo><item><title>a</title></item></rdf:RDF>",
     {"Tag inválida: foo"}, 1},
    {"the root closes an item left open", head + "<item><title>a</title></rdf:RDF>",
     {"Faltou o endTag. Veio rdf:RDF"}, 1},
    {"RSS 1.0 extensions pass silently", head + "<item><title>a</title><syn:x>1</syn:x></item></rdf:RDF>",
     {}, 1},
  };
  // Faults are compared whole and in order. The item left open by the root is still counted, and a
  // prefixed extension inside an item adds no fault line.
  for (const Case& c : cases) {
    feed_test::Parsed parsed = Parse(c.document);
    ASSERT_EQ(parsed.kind, FeedKind::Rdf) << c.name;
    EXPECT_EQ(parsed.faults, c.faults) << c.name;
    EXPECT_EQ(parsed.channel.Items.size(), c.items) << c.name;
  }
}

// In Atom, an author is stored as the name followed by the address in angle brackets, and an empty
// address leaves "<>". Several categories are joined with "; ", and HTML content keeps its markup.
TEST(FeedParseTest, AtomBlog) {
  feed_test::Parsed parsed = Parse(Fixture("codigo_aberto_atom.xml"));
  ASSERT_EQ(parsed.kind, FeedKind::Atom);
  EXPECT_TRUE(parsed.clean);
  const parlume::TRss& c = parsed.channel;
  EXPECT_EQ(Utf8(c.Title), "Blog do Código Aberto");
  EXPECT_EQ(c.Link, "https://codigoaberto.blog.br/");
  EXPECT_EQ(c.SelfLink, "https://codigoaberto.blog.br/feed.atom");
  EXPECT_EQ(Utf8(c.Generator), "Gerador Estático");
  ASSERT_EQ(c.Items.size(), 2u);
  EXPECT_EQ(Utf8(c.Items[0].Author), "Márcia Lopes<marcia@codigoaberto.blog.br>");
  EXPECT_EQ(c.Items[0].Category, "acessibilidade; terminal");
  EXPECT_EQ(DescriptionText(c.Items[0]), "<p>Como configurar o <b>Orca</b> e a linha braille.</p>");
  EXPECT_EQ(Utf8(c.Items[1].Title), "Podcast #12: “Inclusão digital”");
  EXPECT_EQ(c.Items[1].Link, "https://codigoaberto.blog.br/media/ep12.mp3");
  EXPECT_EQ(c.Items[1].Author, "Equipe<>");
  EXPECT_EQ(Utf8(c.Items[1].Comments), "Ouça o episódio.");
}

// Feeds as the web serves them: each loads without a fault line and with
// every item, its title and a full address.
TEST(FeedParseTest, RealWorldFeedsLoadWholeAndClean) {
  // The title is the UTF-8 form expected after Utf8. The link is the absolute address after
  // resolving against the feed's address and any xml:base.
  struct Item {
    std::string title;  // UTF-8
    std::string link;
  };
  const struct {
    const char* fixture;
    // Empty for the UTF-16 fixtures, whose links are already absolute.
    const char* address;  // where the feed was fetched from
    FeedKind kind;
    std::vector<Item> items;
  } cases[] = {
    {"rss091_doctype.xml", "http://radio.exemplo.br/rss", FeedKind::Rss,
     {{"Feira de sábado", "http://radio.exemplo.br/feira"},
      {"Mutirão de limpeza", "http://radio.exemplo.br/mutirao"}}},
    {"rss_nested.xml", "https://vila.exemplo.br/feed", FeedKind::Rss,
     {{"Episódio 1", "https://vila.exemplo.br/ep1"},
      {"Episódio 2", "https://vila.exemplo.br/ep2"},
      {"Episódio 3", "https://vila.exemplo.br/ep3"}}},
    {"atom_nested.xml", "https://tec.exemplo.br/atom.xml", FeedKind::Atom,
     {{"Conteúdo em XHTML", "https://tec.exemplo.br/1"},
      {"Dados & privacidade", "https://tec.exemplo.br/2"},
      {"Terceira", "https://tec.exemplo.br/3"}}},
    {"rss_relative_links.xml", "https://jornal.exemplo.br/secao/rss.xml", FeedKind::Rss,
     {{"Mesmo diretório", "https://jornal.exemplo.br/secao/materia/1.html"},
      {"Raiz do site", "https://jornal.exemplo.br/arquivo/2.html"},
      {"Diretório acima", "https://jornal.exemplo.br/3.html"},
      {"Com xml:base", "https://cdn.exemplo.br/noticias/4.html"},
      {"Já completo", "https://outro.exemplo.br/5"}}},
    {"atom_xml_base.xml", "http://blog.exemplo.br/atom", FeedKind::Atom,
     {{"Relativo à base do feed", "https://blog.exemplo.br/posts/primeiro"},
      {"Base da entrada", "https://blog.exemplo.br/arquivo/2024/segundo?p=1#topo"},
      {"Protocolo omitido", "https://midia.exemplo.br/terceiro"}}},
    {"atom_utf16le.xml", "", FeedKind::Atom,
     {{"Ação e reação ¿", "https://u16.exemplo.br/1"},
      {"Segunda “notícia”", "https://u16.exemplo.br/2"}}},
    {"rss_utf16be.xml", "", FeedKind::Rss, {{"Eleição", "https://u16.exemplo.br/a"}}},
  };
  // Each fixture must give its kind with no fault line, a clean parse and exactly the listed
  // items, each with its title and link in order.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    feed_test::Parsed parsed = Parse(Fixture(c.fixture), c.address);
    ASSERT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.faults, std::vector<std::string>{});
    EXPECT_TRUE(parsed.clean);
    ASSERT_EQ(parsed.channel.Items.size(), c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) {
      // Items are reported counting from one.
      EXPECT_EQ(Utf8(parsed.channel.Items[i].Title), c.items[i].title) << "item " << i + 1;
      EXPECT_EQ(parsed.channel.Items[i].Link, c.items[i].link) << "item " << i + 1;
    }
  }
}

// What the nesting fixtures hold besides their items: markup inside a stored
// element gives its text, and nothing of a nested part lands in a field.
TEST(FeedParseTest, NestedMarkupGivesItsText) {
  // Text inside nested elements is joined with single spaces in document order. The two skipHours
  // values give "1 2", and the text input's four parts give one line.
  feed_test::Parsed rss = Parse(Fixture("rss_nested.xml"));
  EXPECT_EQ(rss.channel.SkipHours, "1 2");
  EXPECT_EQ(rss.channel.TextInput, "Busca Procure q https://vila.exemplo.br/busca");
  EXPECT_EQ(Utf8(DescriptionText(rss.channel.Items.at(1))), "Resumo com marcação em XML");

  // The Atom fixture shows that nested parts do not leak into fields: the second entry's author is
  // left empty, and its description holds only the summary text.
  feed_test::Parsed atom = Parse(Fixture("atom_nested.xml"));
  const parlume::TRss& c = atom.channel;
  EXPECT_EQ(c.Title, "Caderno Tecnologia");
  EXPECT_EQ(c.Link, "https://tec.exemplo.br/");
  EXPECT_EQ(c.SelfLink, "https://tec.exemplo.br/atom.xml");
  EXPECT_EQ(Utf8(c.ManagingEditor), "Redação<redacao@tec.exemplo.br>");
  EXPECT_EQ(Utf8(c.Items.at(0).Comments), "Um dois três");
  EXPECT_EQ(c.Items.at(1).Guid, "urn:tec:2");
  EXPECT_EQ(c.Items.at(1).Author, "");
  EXPECT_EQ(DescriptionText(c.Items.at(1)), "Resumo curto");
}

// A base is read for every relative link: one longer than any real address
// is no base, and the links stay as written.
TEST(FeedParseTest, AnOverlongBaseIsNoBase) {
  // At over 3000 characters this base is far longer than any address used elsewhere, so both as
  // xml:base and as the fetch address it must be ignored.
  const std::string long_base = "http://h/" + std::string(3000, 'd') + "/";
  const struct {
    const char* name;
    std::string document;
    std::string address;
    const char* link;
  } cases[] = {
    {"an overlong xml:base", "<rss><channel xml:base=\"" + long_base + "\"><item><link>a</link></item></channel></rss>",
     "http://n.br/rss", "a"},
    {"an overlong address", "<rss><channel><item><link>a</link></item></channel></rss>", long_base, "a"},
    {"an xml:base beside a short address",
     "<rss xml:base=\"/x/\"><channel><item><link>a</link></item></channel></rss>", "http://n.br/rss",
     "http://n.br/x/a"},
  };
  for (const auto& c : cases) {
    feed_test::Parsed parsed = Parse(c.document, c.address);
    EXPECT_EQ(parsed.channel.Items.at(0).Link, c.link) << c.name;
  }
}

// The scanner reads UTF-16 text as it reads UTF-8: its own character
// references, its declaration, and a broken surrogate as the missing mark.
TEST(FeedParseTest, Utf16Documents) {
  // Writes each code unit high byte first for big-endian and low byte first otherwise, with an
  // optional byte-order mark. For example, U+20AC gives 20 AC or AC 20.
  auto utf16 = [](const std::u16string& text, bool big_endian, bool mark) {
    std::string bytes = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char16_t u : text) {
      char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
      bytes += big_endian ? high : low;
      bytes += big_endian ? low : high;
    }
    return bytes;
  };
  // The title mixes a raw "ã", the reference "&#233;" and the euro sign. The item title holds a
  // lone high half (0xD800) before "b", which comes back as "¿" after Utf8.
  const std::u16string feed =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><rss><channel><title>S\u00E3o &#233; \u20AC</title>"
      u"<item><title>a\xD800" u"b</title></item></channel></rss>";
  const struct {
    const char* name;
    bool big_endian, mark;
  } cases[] = {
    {"little-endian with its mark", false, true},
    {"big-endian with its mark", true, true},
    {"little-endian, no mark", false, false},
    {"big-endian, no mark", true, false},
  };
  // Four byte layouts, each parsed from a string and from a block, make eight runs that must all
  // agree.
  for (const auto& c : cases) {
    for (bool in_block : {false, true}) {
      SCOPED_TRACE(in_block ? "in a block" : "in a string");
      feed_test::Parsed parsed = Parse(utf16(feed, c.big_endian, c.mark), {}, in_block);
      ASSERT_EQ(parsed.kind, FeedKind::Rss) << c.name;
      EXPECT_TRUE(parsed.clean) << c.name;
      EXPECT_EQ(Utf8(parsed.channel.Title), "São é €") << c.name;
      EXPECT_EQ(Utf8(parsed.channel.Items.at(0).Title), "a¿b") << c.name;
    }
  }
}

// A body cut anywhere, as a broken download leaves it, still ends the parse;
// a feed cut before its end tag is never taken as clean.
TEST(FeedParseTest, EveryCutOfAFeedEnds) {
  // The four fixtures cover RSS 2.0 in UTF-8 and Latin-1, Atom, and RSS 1.0.
  for (const char* name : {"jornal_planalto_utf8.xml", "folha_serra_latin1.xml", "codigo_aberto_atom.xml",
                           "rss10_rdf.xml"}) {
    std::string whole = Fixture(name);
    // "</rdf:RDF>" is checked first because an RSS 1.0 document also contains "</channel>" before
    // its items. Only the root's close marks the whole feed.
    std::string end = whole.find("</rdf:RDF>") != std::string::npos   ? "</rdf:RDF>"
                      : whole.find("</channel>") != std::string::npos ? "</channel>"
                                                                      : "</feed>";
    // Every prefix is tried, from the empty one to the whole file, so the loop runs size+1 parses.
    for (size_t length = 0; length <= whole.size(); ++length) {
      std::string cut = whole.substr(0, length);
      feed_test::Parsed parsed = Parse(cut);
      // A prefix not recognised as a feed, or one that already holds the end tag, may go either
      // way. Any other prefix must be unclean.
      if (parsed.kind != FeedKind::None && cut.find(end) == std::string::npos) {
        ASSERT_FALSE(parsed.clean) << name << " cut at " << length;
      }
    }
  }
}

// Also read from a block, where the bytes after the body are no part of it.
TEST(FeedParseTest, TheBodyEndsAtItsFirstZeroByte) {
  // A complete document followed by a zero byte and "<lixo>": everything from the zero byte on
  // must be ignored, so the parse stays clean.
  const std::string whole = feed_test::Rss("<title>x</title>");
  for (bool in_block : {false, true}) {
    SCOPED_TRACE(in_block ? "in a block" : "in a string");
    feed_test::Parsed parsed = Parse(whole + std::string(1, '\0') + "<lixo>", {}, in_block);
    EXPECT_TRUE(parsed.clean);
    EXPECT_EQ(parsed.channel.Title, "x");
    // Cut before its end tags: what follows in the block must not close it.
    parsed = Parse(whole.substr(0, whole.find("</channel>")), {}, in_block);
    // Even in a block, where Parse places "</channel></rss>" just past the view, the cut document
    // must stay unclean.
    EXPECT_FALSE(parsed.clean);
    EXPECT_EQ(parsed.channel.Title, "x");
  }
}

// A large feed, with a description of several megabytes among thousands of
// items: every item comes whole, and relative links still find the base.
// Placed first, the long one hides the items after it from a count of the
// text's beginning, so the list grows as they come.
TEST(FeedParseTest, ALargeFeedIsReadWhole) {
  // The long text is 3 << 20 = 3,145,728 bytes. Each other text is "Texto n" followed by 600 to
  // 649 'a's.
  constexpr size_t kItems = 4000;
  const std::string long_text(3 << 20, 'x');
  // With the long text at 0 it comes first. At 1700 it sits mid-list, with many items before and
  // after it.
  for (size_t long_at : {0, 1700}) {
    for (bool atom : {false, true}) {
      std::string body;
      for (size_t i = 0; i < kItems; ++i) {
        std::string n = std::to_string(i);
        // For example, item 7 gets "Texto 7" followed by 607 'a's, since 600 + 7 % 50 = 607.
        std::string text = i == long_at ? long_text : "Texto " + n + std::string(600 + i % 50, 'a');
        body += atom ? "<entry><title>T" + n + "</title><link href=\"m/" + n + "\"/><summary>" + text +
                           "</summary></entry>\n"
                     : "<item><title>T" + n + "</title><link>m/" + n + "</link><description>" + text +
                           "</description></item>\n";
      }
      feed_test::Parsed parsed = Parse(atom ? feed_test::Atom(body) : feed_test::Rss(body), "http://e.br/f/");
      SCOPED_TRACE(std::string(atom ? "atom" : "rss") + ", the long one at " + std::to_string(long_at));
      EXPECT_TRUE(parsed.clean);
      ASSERT_EQ(parsed.channel.Items.size(), kItems);
      // ASSERT stops at the first wrong item, so one failure does not print thousands of lines.
      for (size_t i = 0; i < kItems; ++i) {
        const parlume::TItem& item = parsed.channel.Items[i];
        std::string n = std::to_string(i);
        ASSERT_EQ(item.Title, "T" + n);
        ASSERT_EQ(item.Link, "http://e.br/f/m/" + n);
        std::string text = i == long_at ? long_text : "Texto " + n + std::string(600 + i % 50, 'a');
        ASSERT_EQ(DescriptionText(item), text);
      }
    }
  }
}

// The same channel is parsed twice, without an address. Image and Ttl set by the first fixture
// must be reset, not kept, when the second document lacks them.
TEST(FeedParseTest, ANewParseLeavesNothingOfTheLastChannel) {
  parlume::TRss channel;
  parlume::ParseFeedBody(Fixture("jornal_planalto_utf8.xml"), channel);
  ASSERT_FALSE(channel.Image.Title.empty());
  parlume::ParseFeedBody(feed_test::Rss("<title>Outro</title><item><title>so</title></item>"), channel);
  EXPECT_EQ(channel.Title, "Outro");
  EXPECT_EQ(channel.Image.Title, "");
  EXPECT_EQ(channel.Ttl, 0);
  ASSERT_EQ(channel.Items.size(), 1u);
  EXPECT_EQ(channel.Items[0].Title, "so");
}

}  // namespace
