// Loading a feed of about 5 MB held in memory: the body copied into the
// scanner, the kind detected, the channel parsed and every description read
// through HTML to text. Measured side by side with a libxml2 xmlTextReader
// pass over the same bytes and with a plain memchr pass over the buffer.
//
//   bench_feed                       the benchmarks
//   bench_feed --write FILE MEGABYTES   writes the generated feed (for memory checks)
//   bench_feed --load FILE copy|move     one load of a feed file, for /usr/bin/time -v:
//                                        the body copied into the scanner, or handed over
//
// The item list is sized before it fills, so a load touches little fresh
// memory; running with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=268435456
// (glibc keeping freed memory) should now give about the same figures as the
// default allocator.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "feeds/feed_parse.h"

namespace {

// News items in the manner of Brazilian portals: UTF-8 accents, CDATA and
// escaped HTML descriptions, namespaced extensions.
std::string MakeFeed(size_t bytes) {
  std::string feed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
      "xmlns:media=\"http://search.yahoo.com/mrss/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "  <channel>\n"
      "    <title>Jornal do Planalto &gt; Últimas</title>\n"
      "    <link>https://www.jornaldoplanalto.com.br/</link>\n"
      "    <atom:link href=\"https://www.jornaldoplanalto.com.br/rss.xml\" rel=\"self\" type=\"application/rss+xml\"/>\n"
      "    <description>As últimas notícias do Jornal do Planalto.</description>\n"
      "    <language>pt-BR</language>\n"
      "    <ttl>15</ttl>\n";
  for (int n = 0; feed.size() < bytes; ++n) {
    std::string id = std::to_string(n);
    feed += "    <item>\n"
            "      <title><![CDATA[Câmara aprova em segundo turno a proposta número " + id +
            " sobre a reforma tributária]]></title>\n"
            "      <link>https://www.jornaldoplanalto.com.br/politica/2024/03/12/materia-" + id +
            ".ghtml</link>\n"
            "      <guid isPermaLink=\"false\">planalto-" + id + "</guid>\n"
            "      <dc:creator>Redação do Planalto</dc:creator>\n"
            "      <category>Política</category>\n"
            "      <pubDate>Tue, 12 Mar 2024 13:40:00 -0300</pubDate>\n";
    if (n % 2 == 0) {
      feed += "      <description><![CDATA[<img src=\"https://s.jornaldoplanalto.com.br/fotos/" + id +
              ".jpg\" /><br />Texto-base foi aprovado por 375 votos a 113; deputados ainda "
              "analisam os destaques apresentados pela oposição nesta terça-feira.<p>O governo "
              "espera concluir a votação até o fim da semana, segundo o líder na Câmara.</p>"
              "<p>Leia mais na página da matéria.</p>]]></description>\n";
    } else {
      feed += "      <description>&lt;p&gt;Recursos ser&amp;atilde;o liberados em duas etapas, "
              "informou a ministra nesta ter&amp;ccedil;a-feira.&lt;/p&gt;&lt;p&gt;Programa "
              "&amp;quot;Creche Já&amp;quot; atende 1.200 municípios &amp;ndash; veja a lista "
              "completa.&lt;/p&gt;</description>\n";
    }
    feed += "      <media:content url=\"https://s.jornaldoplanalto.com.br/fotos/" + id +
            ".jpg\" medium=\"image\" width=\"620\" height=\"349\"/>\n"
            "    </item>\n";
  }
  feed += "  </channel>\n</rss>\n";
  return feed;
}

const std::string& Feed() {
  static const std::string feed = MakeFeed(5 << 20);
  return feed;
}

void IgnoreFaultLine(std::string_view) {}

void BM_LoadFeed(benchmark::State& state) {
  const std::string& feed = Feed();
  parlume::SetFaultLineSink(IgnoreFaultLine);
  for (auto _ : state) {
    parlume::TRss channel;
    parlume::FeedParseResult result = parlume::ParseFeedBody(feed, channel);
    if (!result.clean) state.SkipWithError("the feed did not parse clean");
    benchmark::DoNotOptimize(channel.Items.data());
  }
  parlume::SetFaultLineSink(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * feed.size());
}
BENCHMARK(BM_LoadFeed)->Unit(benchmark::kMillisecond);

// The same load when the caller hands its body over instead of having it
// copied: the body is made outside the timed part, as the HTTP client makes it.
void BM_LoadFeedHandedOver(benchmark::State& state) {
  const std::string& feed = Feed();
  parlume::SetFaultLineSink(IgnoreFaultLine);
  for (auto _ : state) {
    state.PauseTiming();
    std::string body = feed;
    state.ResumeTiming();
    parlume::TRss channel;
    parlume::FeedParseResult result = parlume::ParseFeedBody(std::move(body), channel);
    if (!result.clean) state.SkipWithError("the feed did not parse clean");
    benchmark::DoNotOptimize(channel.Items.data());
  }
  parlume::SetFaultLineSink(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * feed.size());
}
BENCHMARK(BM_LoadFeedHandedOver)->Unit(benchmark::kMillisecond);

void BM_Libxml2Reader(benchmark::State& state) {
  const std::string& feed = Feed();
  for (auto _ : state) {
    xmlTextReaderPtr reader = xmlReaderForMemory(feed.data(), static_cast<int>(feed.size()),
                                                 nullptr, nullptr, XML_PARSE_NONET);
    size_t touched = 0;
    while (xmlTextReaderRead(reader) == 1) {
      const xmlChar* name = xmlTextReaderConstName(reader);
      const xmlChar* value = xmlTextReaderConstValue(reader);
      touched += (name != nullptr) + (value != nullptr);
    }
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(touched);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * feed.size());
}
BENCHMARK(BM_Libxml2Reader)->Unit(benchmark::kMillisecond);

void BM_MemchrPass(benchmark::State& state) {
  const std::string& feed = Feed();
  for (auto _ : state) {
    size_t tags = 0;
    const char* p = feed.data();
    const char* end = p + feed.size();
    while ((p = static_cast<const char*>(std::memchr(p, '<', end - p)))) {
      ++tags;
      ++p;
    }
    benchmark::DoNotOptimize(tags);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * feed.size());
}
BENCHMARK(BM_MemchrPass)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
    std::string feed = MakeFeed(static_cast<size_t>(std::atol(argv[3])) << 20);
    FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(feed.data(), 1, feed.size(), out) != feed.size()) return 1;
    return std::fclose(out) == 0 ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--load") == 0) {
    FILE* in = std::fopen(argv[2], "rb");
    if (!in) return 1;
    std::string body;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) body.append(chunk, n);
    std::fclose(in);
    parlume::SetFaultLineSink(IgnoreFaultLine);
    parlume::TRss channel;
    parlume::FeedParseResult result = std::strcmp(argv[3], "move") == 0
                                          ? parlume::ParseFeedBody(std::move(body), channel)
                                          : parlume::ParseFeedBody(body, channel);
    std::printf("%zu items, %s\n", channel.Items.size(), result.clean ? "clean" : "with faults");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
