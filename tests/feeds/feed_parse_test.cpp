#include "feeds/feed_parse.h"

#include <gtest/gtest.h>

#include "feed_helpers.h"
#include "test_support.h"

namespace {

using feed_test::Parse;
using feed_test::Utf8;
using parlume::FeedKind;

std::string Fixture(const std::string& name) {
  return testing_support::ReadText(std::string(FIXTURES_DIR) + "/feeds/" + name);
}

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
  EXPECT_EQ(Utf8(c.Items[0].Description),
            "Texto-base foi aprovado por 375 votos a 113; deputados ainda analisam destaques."
            "\r\n\r\nLeia mais na página.");
  EXPECT_EQ(Utf8(c.Items[1].Title), "Ministra anuncia R$ 2 bilhões para creches – entenda");
  EXPECT_EQ(Utf8(c.Items[1].Description),
            "\r\n\r\nRecursos serão liberados em duas etapas.\r\n\r\n"
            "Programa \"Creche Já\" atende 1.200 municípios.");
  EXPECT_EQ(c.Items[1].Guid, "planalto-123457");
  EXPECT_EQ(c.Items[1].Enclosure, "");
}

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
  EXPECT_EQ(Utf8(c.Items[1].Description),
            "Vagas para informática, inglês e culinária.\r\nInscrições até sexta-feira - veja a lista.");
  EXPECT_EQ(c.Items[1].PubDate, "Wed, 13 Mar 2024 06:15:00 GMT");
}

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
  EXPECT_EQ(c.Items[0].Description, "<p>Como configurar o <b>Orca</b> e a linha braille.</p>");
  EXPECT_EQ(Utf8(c.Items[1].Title), "Podcast #12: “Inclusão digital”");
  EXPECT_EQ(c.Items[1].Link, "https://codigoaberto.blog.br/media/ep12.mp3");
  EXPECT_EQ(c.Items[1].Author, "Equipe<>");
  EXPECT_EQ(Utf8(c.Items[1].Comments), "Ouça o episódio.");
}

// A body cut anywhere, as a broken download leaves it, still ends the parse;
// a feed cut before its end tag is never taken as clean.
TEST(FeedParseTest, EveryCutOfAFeedEnds) {
  for (const char* name : {"jornal_planalto_utf8.xml", "folha_serra_latin1.xml", "codigo_aberto_atom.xml"}) {
    std::string whole = Fixture(name);
    std::string end = whole.find("</channel>") != std::string::npos ? "</channel>" : "</feed>";
    for (size_t length = 0; length <= whole.size(); ++length) {
      std::string cut = whole.substr(0, length);
      feed_test::Parsed parsed = Parse(cut);
      if (parsed.kind != FeedKind::None && cut.find(end) == std::string::npos) {
        ASSERT_FALSE(parsed.clean) << name << " cut at " << length;
      }
    }
  }
}

TEST(FeedParseTest, TheBodyEndsAtItsFirstZeroByte) {
  std::string body = feed_test::Rss("<title>x</title>") + std::string(1, '\0') + "<lixo>";
  feed_test::Parsed parsed = Parse(body);
  EXPECT_TRUE(parsed.clean);
  EXPECT_EQ(parsed.channel.Title, "x");
}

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
