// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a feed held in memory, side by side with the XML parsers an engineer
// would reach for: expat, libxml2's SAX parser, pugixml and libxml2's reader.
//
// The input is generated, not repeated: every item has its own words, numbers
// and length, in four styles met in Brazilian portals' feeds (a CDATA HTML
// description, an escaped HTML description, numeric character references,
// namespaced extensions), as RSS and as Atom, of 5 MB and 20 MB. All parsers
// read the same bytes in the same run, each is warmed up first, and each does
// comparable work with what it reads: it collects every item's title, link and
// description (Atom: summary) as strings in a list. Ours does more than that:
// it also converts to Windows-1252 and copies the body first as the program's
// loading does (RSS descriptions go through HTML to text only when shown,
// as in the program). Before the
// timing the lists are checked against ours (same number of items, same
// links), so no parser is timed skipping what it should read.
//
// Google Benchmark times each parser on its own first; then a table times
// them taking turns, round by round, and gives each peer's best CPU time
// beside ours with the ratio (peer time / our time: above 1 means ours is
// faster). Taking turns keeps the ratio honest on a machine shared with
// other work, where one parser's block of runs may meet a busier moment.
//
//   bench_feed [--rounds N] [benchmark options]   the benchmarks and the table
//   bench_feed --benchmark_filter=none            the table alone
//   bench_feed --write FILE MEGABYTES rss|atom    writes a generated feed
#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <pugixml.hpp>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/feed_parse.h"

namespace {

// ---------------------------------------------------------------------------
// The generated feed

// Deterministic, so every run and every machine reads the same document.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
};

// UTF-8 words of news text, accents included.
constexpr const char* kWords[] = {
  "governo", "ministra", "Câmara", "Senado", "proposta", "reforma", "tributária", "votação",
  "deputados", "oposição", "terça-feira", "quarta-feira", "município", "estado", "São",
  "Paulo", "Rio", "Janeiro", "Brasília", "Belo", "Horizonte", "Recife", "Salvador", "Fortaleza",
  "economia", "inflação", "juros", "Banco", "Central", "mercado", "ações", "dólar", "real",
  "saúde", "vacinação", "hospital", "educação", "escola", "universidade", "estudantes",
  "professores", "segurança", "polícia", "operação", "investigação", "justiça", "tribunal",
  "decisão", "eleições", "candidato", "pesquisa", "intenção", "voto", "campanha", "futebol",
  "campeonato", "seleção", "técnico", "jogador", "gol", "vitória", "derrota", "empate", "clima",
  "chuva", "temporal", "previsão", "temperatura", "calor", "frio", "seca", "região", "Nordeste",
  "Sul", "Norte", "Centro-Oeste", "país", "população", "trabalho", "emprego", "salário",
  "mínimo", "aposentadoria", "previdência", "orçamento", "recursos", "milhões", "bilhões",
  "programa", "projeto", "lei", "aprovação", "sanção", "veto", "presidente", "governador",
  "prefeito", "vereadores", "cidade", "bairro", "moradores", "trânsito", "obra", "ponte",
  "rodovia", "acidente", "vítimas", "feridos", "tecnologia", "internet", "aplicativo",
  "inteligência", "artificial", "ciência", "pesquisa", "descoberta", "espaço", "cultura",
  "música", "cinema", "festival", "Carnaval", "exposição", "livro", "autor", "prêmio",
  "é", "e", "o", "a", "os", "as", "de", "do", "da", "em", "no", "na", "para", "com", "por",
  "que", "não", "mais", "após", "até", "sobre", "entre", "também", "já", "ainda", "nesta",
};

// `count` words drawn at random, now and then with a comma.
void AppendWords(std::string& out, Random& random, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += kWords[random.Below(std::size(kWords))];
    if (random.Below(12) == 0) out += ',';
  }
}

// Addresses are ASCII, as portals write them.
constexpr const char* kSections[] = {
  "politica", "economia", "mundo", "brasil", "esportes", "saude", "educacao", "tecnologia",
  "ciencia", "cultura", "carros", "turismo", "opiniao", "regional", "tempo", "eleicoes",
};

std::string Number(Random& random, size_t below) { return std::to_string(random.Below(below)); }

std::string Date(Random& random, bool atom) {
  static constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  unsigned day = 1 + random.Below(28), month = random.Below(12), hour = random.Below(24),
           minute = random.Below(60), second = random.Below(60);
  if (atom) {
    std::snprintf(text, sizeof text, "2024-%02u-%02uT%02u:%02u:%02u-03:00", month + 1, day, hour,
                  minute, second);
  } else {
    std::snprintf(text, sizeof text, "%s, %02u %s 2024 %02u:%02u:%02u -0300",
                  kDays[random.Below(7)], day, kMonths[month], hour, minute, second);
  }
  return text;
}

// HTML of a few paragraphs with links, emphasis and an image.
std::string Html(Random& random, const std::string& id) {
  std::string html;
  if (random.Below(2)) html += "<img src=\"https://s.jornaldoplanalto.com.br/fotos/" + id + ".jpg\" /><br />";
  for (size_t p = 0, n = 1 + random.Below(3); p < n; ++p) {
    html += "<p>";
    AppendWords(html, random, 8 + random.Below(30));
    if (random.Below(3) == 0) {
      html += " <a href=\"https://www.jornaldoplanalto.com.br/tema/" + Number(random, 5000) + "\">";
      AppendWords(html, random, 2 + random.Below(3));
      html += "</a>";
    }
    if (random.Below(3) == 0) {
      html += " <strong>";
      AppendWords(html, random, 1 + random.Below(4));
      html += "</strong>";
    }
    html += ".</p>";
  }
  return html;
}

// Markup written as escaped text, with HTML entities escaped a second time as
// the portals do (&amp;atilde;).
std::string Escaped(std::string_view html) {
  std::string out;
  for (char c : html) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// Non-ASCII letters as numeric references, decimal and hexadecimal in turn.
std::string Referenced(std::string_view utf8) {
  std::string out;
  bool hex = false;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x80) {
      out += utf8[i++];
      continue;
    }
    uint32_t c = b >= 0xE0 ? ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F)
                           : ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
    i += b >= 0xE0 ? 3 : 2;
    char ref[16];
    std::snprintf(ref, sizeof ref, hex ? "&#x%X;" : "&#%u;", c);
    hex = !hex;
    out += ref;
  }
  return out;
}

std::string Title(Random& random) {
  std::string title;
  AppendWords(title, random, 5 + random.Below(10));
  title[0] = static_cast<char>(title[0] >= 'a' && title[0] <= 'z' ? title[0] - 32 : title[0]);
  return title;
}

void AppendRssItem(std::string& feed, Random& random, size_t n) {
  std::string id = std::to_string(n);
  std::string section = kSections[random.Below(std::size(kSections))];
  std::string title = Title(random);
  feed += "    <item>\n";
  switch (n % 4) {
    case 0:  // CDATA title and a CDATA HTML description
      feed += "      <title><![CDATA[" + title + "]]></title>\n";
      break;
    case 2:  // numeric references
      feed += "      <title>" + Referenced(title) + "</title>\n";
      break;
    default:
      feed += "      <title>" + title + "</title>\n";
  }
  feed += "      <link>https://www.jornaldoplanalto.com.br/" + section + "/2024/" + Number(random, 12) +
          "/materia-" + id + ".ghtml?origem=rss&amp;n=" + Number(random, 100000) + "</link>\n";
  feed += "      <guid isPermaLink=\"false\">planalto-" + id + "-" + Number(random, 1000000) + "</guid>\n";
  feed += "      <pubDate>" + Date(random, false) + "</pubDate>\n";
  for (size_t c = 0, k = random.Below(3); c < k; ++c) {
    feed += "      <category>" + std::string(kWords[random.Below(std::size(kWords))]) + "</category>\n";
  }
  std::string html = Html(random, id);
  switch (n % 4) {
    case 0:
      feed += "      <description><![CDATA[" + html + "]]></description>\n";
      break;
    case 1:
      feed += "      <description>" + Escaped(html) + "</description>\n";
      break;
    case 2:
      feed += "      <description>" + Escaped(Referenced(html)) + "</description>\n";
      break;
    case 3:  // namespaced extensions around a plain description
      feed += "      <dc:creator>Redação " + std::string(kWords[random.Below(std::size(kWords))]) +
              "</dc:creator>\n";
      feed += "      <description>";
      AppendWords(feed, random, 10 + random.Below(30));
      feed += "</description>\n";
      feed += "      <content:encoded><![CDATA[" + Html(random, id) + "]]></content:encoded>\n";
      feed += "      <media:group>\n        <media:content url=\"https://s.jornaldoplanalto.com.br/fotos/" +
              id + ".jpg\" medium=\"image\" width=\"620\" height=\"349\"/>\n        <media:credit>Foto: " +
              Title(random) + "</media:credit>\n      </media:group>\n";
      break;
  }
  feed += "    </item>\n";
}

void AppendAtomEntry(std::string& feed, Random& random, size_t n) {
  std::string id = std::to_string(n);
  std::string title = Title(random);
  feed += "  <entry>\n";
  switch (n % 4) {
    case 0:
      feed += "    <title type=\"html\"><![CDATA[" + title + "]]></title>\n";
      break;
    case 2:
      feed += "    <title>" + Referenced(title) + "</title>\n";
      break;
    default:
      feed += "    <title>" + title + "</title>\n";
  }
  feed += "    <link rel=\"alternate\" type=\"text/html\" href=\"https://www.jornaldoplanalto.com.br/" +
          std::string(kSections[random.Below(std::size(kSections))]) + "/materia-" + id + ".ghtml?n=" +
          Number(random, 100000) + "\"/>\n";
  feed += "    <id>tag:jornaldoplanalto.com.br,2024:" + id + "-" + Number(random, 1000000) + "</id>\n";
  feed += "    <published>" + Date(random, true) + "</published>\n";
  feed += "    <updated>" + Date(random, true) + "</updated>\n";
  feed += "    <author><name>";
  AppendWords(feed, random, 2 + random.Below(2));
  feed += "</name><email>redacao" + Number(random, 90) + "@jornaldoplanalto.com.br</email></author>\n";
  for (size_t c = 0, k = random.Below(3); c < k; ++c) {
    feed += "    <category term=\"" + std::string(kWords[random.Below(std::size(kWords))]) + "\"/>\n";
  }
  std::string html = Html(random, id);
  switch (n % 4) {
    case 0:
      feed += "    <summary type=\"html\"><![CDATA[" + html + "]]></summary>\n";
      break;
    case 1:
      feed += "    <summary type=\"html\">" + Escaped(html) + "</summary>\n";
      break;
    case 2:
      feed += "    <summary type=\"html\">" + Escaped(Referenced(html)) + "</summary>\n";
      break;
    case 3:
      feed += "    <summary>";
      AppendWords(feed, random, 10 + random.Below(30));
      feed += "</summary>\n    <media:thumbnail url=\"https://s.jornaldoplanalto.com.br/fotos/" + id +
              ".jpg\" width=\"150\" height=\"84\"/>\n    <dc:subject>" +
              std::string(kWords[random.Below(std::size(kWords))]) + "</dc:subject>\n";
      break;
  }
  feed += "  </entry>\n";
}

enum class Kind { Rss, Atom };

std::string MakeFeed(Kind kind, size_t bytes) {
  Random random{static_cast<uint64_t>(bytes) * 2 + (kind == Kind::Atom)};
  std::string feed;
  feed.reserve(bytes + 4096);
  if (kind == Kind::Rss) {
    feed +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
        "xmlns:media=\"http://search.yahoo.com/mrss/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">\n"
        "  <channel>\n"
        "    <title>Jornal do Planalto &gt; Últimas</title>\n"
        "    <link>https://www.jornaldoplanalto.com.br/</link>\n"
        "    <atom:link href=\"https://www.jornaldoplanalto.com.br/rss.xml\" rel=\"self\" type=\"application/rss+xml\"/>\n"
        "    <description>As últimas notícias do Jornal do Planalto.</description>\n"
        "    <language>pt-BR</language>\n"
        "    <ttl>15</ttl>\n";
    for (size_t n = 0; feed.size() < bytes; ++n) AppendRssItem(feed, random, n);
    feed += "  </channel>\n</rss>\n";
  } else {
    feed +=
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:media=\"http://search.yahoo.com/mrss/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xml:lang=\"pt-BR\">\n"
        "  <title>Jornal do Planalto &gt; Últimas</title>\n"
        "  <subtitle>As últimas notícias do Jornal do Planalto.</subtitle>\n"
        "  <link rel=\"alternate\" href=\"https://www.jornaldoplanalto.com.br/\"/>\n"
        "  <link rel=\"self\" href=\"https://www.jornaldoplanalto.com.br/atom.xml\"/>\n"
        "  <id>tag:jornaldoplanalto.com.br,2024:feed</id>\n"
        "  <updated>2024-03-12T13:40:00-03:00</updated>\n";
    for (size_t n = 0; feed.size() < bytes; ++n) AppendAtomEntry(feed, random, n);
    feed += "</feed>\n";
  }
  return feed;
}

// ---------------------------------------------------------------------------
// What every parser collects

struct Item {
  std::string title, link, description;
};

// The element names of one kind of document.
struct Names {
  std::string_view item, title, link, description;
  bool link_in_href;  // Atom: the link is the href of an empty element
};

constexpr Names kRssNames{"item", "title", "link", "description", false};
constexpr Names kAtomNames{"entry", "title", "link", "summary", true};

const Names& NamesOf(Kind kind) { return kind == Kind::Rss ? kRssNames : kAtomNames; }

// The state of an event parser (expat, libxml2 SAX): which field of the
// current item the text goes into, if any.
struct Collector {
  explicit Collector(const Names& names) : names(names) {}
  const Names& names;
  std::vector<Item> items;
  bool in_item = false;
  std::string* field = nullptr;

  void Start(std::string_view name, const char* href) {
    if (name == names.item) {
      items.emplace_back();
      in_item = true;
    } else if (in_item && !field) {
      Item& item = items.back();
      if (name == names.title) field = &item.title;
      else if (name == names.description) field = &item.description;
      else if (name == names.link) {
        if (names.link_in_href) item.link = href ? href : "";
        else field = &item.link;
      }
    }
  }
  void End(std::string_view name) {
    if (name == names.item) in_item = false;
    else if (field && (name == names.title || name == names.link || name == names.description))
      field = nullptr;
  }
  void Text(const char* text, size_t length) {
    if (field) field->append(text, length);
  }
};

// --- expat

std::vector<Item> ParseExpat(const std::string& feed, const Names& names) {
  Collector collector(names);
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &collector);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        const char* href = nullptr;
        for (const XML_Char** a = attributes; *a; a += 2) {
          if (std::strcmp(a[0], "href") == 0) href = a[1];
        }
        static_cast<Collector*>(data)->Start(name, href);
      },
      [](void* data, const XML_Char* name) { static_cast<Collector*>(data)->End(name); });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    static_cast<Collector*>(data)->Text(text, static_cast<size_t>(length));
  });
  bool ok = XML_Parse(parser, feed.data(), static_cast<int>(feed.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!ok) collector.items.clear();
  return std::move(collector.items);
}

// --- libxml2 SAX

// A prefixed name as the document writes it, so "dc:creator" is not taken for
// "creator"; the feed's own elements are unprefixed.
std::string_view Sax2Name(const xmlChar* localname, const xmlChar* prefix) {
  return prefix ? std::string_view("-") : std::string_view(reinterpret_cast<const char*>(localname));
}

std::vector<Item> ParseLibxml2Sax(const std::string& feed, const Names& names) {
  Collector collector(names);
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = [](void* data, const xmlChar* localname, const xmlChar* prefix,
                              const xmlChar*, int, const xmlChar**, int attribute_count, int,
                              const xmlChar** attributes) {
    // Attributes come as (localname, prefix, URI, value, end) quintuples.
    std::string href;
    for (int i = 0; i < attribute_count; ++i) {
      const xmlChar** a = attributes + 5 * i;
      if (!a[1] && std::strcmp(reinterpret_cast<const char*>(a[0]), "href") == 0)
        href.assign(reinterpret_cast<const char*>(a[3]), a[4] - a[3]);
    }
    static_cast<Collector*>(data)->Start(Sax2Name(localname, prefix), href.c_str());
  };
  handler.endElementNs = [](void* data, const xmlChar* localname, const xmlChar* prefix,
                            const xmlChar*) {
    static_cast<Collector*>(data)->End(Sax2Name(localname, prefix));
  };
  handler.characters = [](void* data, const xmlChar* text, int length) {
    static_cast<Collector*>(data)->Text(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  };
  handler.cdataBlock = handler.characters;
  bool ok = xmlSAXUserParseMemory(&handler, &collector, feed.data(), static_cast<int>(feed.size())) == 0;
  if (!ok) collector.items.clear();
  return std::move(collector.items);
}

// --- pugixml: the whole tree, then the items read from it

std::vector<Item> ParsePugixml(const std::string& feed, const Names& names) {
  std::vector<Item> items;
  pugi::xml_document document;
  if (!document.load_buffer(feed.data(), feed.size())) return items;
  pugi::xml_node parent = names.link_in_href ? document.child("feed") : document.child("rss").child("channel");
  std::string item_name(names.item), title(names.title), link(names.link), description(names.description);
  for (pugi::xml_node node : parent.children(item_name.c_str())) {
    Item& item = items.emplace_back();
    item.title = node.child_value(title.c_str());
    item.link = names.link_in_href ? node.child(link.c_str()).attribute("href").value()
                                   : node.child_value(link.c_str());
    item.description = node.child_value(description.c_str());
  }
  return items;
}

// --- libxml2 reader

std::vector<Item> ParseLibxml2Reader(const std::string& feed, const Names& names) {
  Collector collector(names);
  xmlTextReaderPtr reader =
      xmlReaderForMemory(feed.data(), static_cast<int>(feed.size()), nullptr, nullptr, XML_PARSE_NONET);
  int status;
  while ((status = xmlTextReaderRead(reader)) == 1) {
    int type = xmlTextReaderNodeType(reader);
    if (type == XML_READER_TYPE_ELEMENT) {
      std::string_view name(reinterpret_cast<const char*>(xmlTextReaderConstName(reader)));
      xmlChar* href = names.link_in_href && name == names.link
                          ? xmlTextReaderGetAttribute(reader, BAD_CAST "href")
                          : nullptr;
      collector.Start(name, reinterpret_cast<const char*>(href));
      xmlFree(href);
      if (xmlTextReaderIsEmptyElement(reader)) collector.End(name);
    } else if (type == XML_READER_TYPE_END_ELEMENT) {
      collector.End(reinterpret_cast<const char*>(xmlTextReaderConstName(reader)));
    } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
               type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
      const char* value = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
      collector.Text(value, std::strlen(value));
    }
  }
  xmlFreeTextReader(reader);
  if (status != 0) collector.items.clear();
  return std::move(collector.items);
}

// --- ours, as the program loads a fetched body

void IgnoreFaultLine(std::string_view) {}

parlume::TRss ParseParlume(const std::string& feed, bool& clean) {
  parlume::TRss channel;
  parlume::FeedParseResult result = parlume::ParseFeedBody(feed, channel);
  clean = result.clean;
  return channel;
}

// ---------------------------------------------------------------------------
// The benchmarks and the table

struct Input {
  Kind kind;
  std::string name;  // "rss/5MB"
  std::string feed;
};

std::vector<Input>& Inputs() {
  static std::vector<Input> inputs;
  return inputs;
}

using PeerParse = std::vector<Item> (*)(const std::string&, const Names&);

struct Peer {
  const char* name;
  PeerParse parse;
};

constexpr Peer kPeers[] = {
  {"expat", ParseExpat},
  {"libxml2_sax", ParseLibxml2Sax},
  {"pugixml", ParsePugixml},
  {"libxml2_reader", ParseLibxml2Reader},
};

// Every peer must have read what ours read: same items, same links (ASCII, so
// the encodings agree), a title and a description for each.
bool Agrees(const Input& input) {
  bool clean = false;
  parlume::TRss ours = ParseParlume(input.feed, clean);
  if (!clean || ours.Items.empty()) {
    std::fprintf(stderr, "%s: our parse has faults or no items\n", input.name.c_str());
    return false;
  }
  for (const Peer& peer : kPeers) {
    std::vector<Item> items = peer.parse(input.feed, NamesOf(input.kind));
    bool same = items.size() == ours.Items.size();
    for (size_t i = 0; same && i < items.size(); ++i) {
      same = items[i].link == ours.Items[i].Link && !items[i].title.empty() &&
             !items[i].description.empty();
    }
    if (!same) {
      for (size_t i = 0; i < items.size() && i < ours.Items.size(); ++i) {
        if (items[i].link != ours.Items[i].Link || items[i].title.empty() || items[i].description.empty()) {
          std::fprintf(stderr, "item %zu: [%s] [%s] title %zu description %zu\n", i, items[i].link.c_str(),
                       std::string(ours.Items[i].Link).c_str(), items[i].title.size(),
                       items[i].description.size());
          break;
        }
      }
      std::fprintf(stderr, "%s: %s read %zu items, ours %zu, or other links\n", input.name.c_str(),
                   peer.name, items.size(), ours.Items.size());
      return false;
    }
  }
  std::printf("%s: %zu bytes, %zu items; every parser read the same items and links\n",
              input.name.c_str(), input.feed.size(), ours.Items.size());
  return true;
}

void RegisterAll() {
  for (const Input& input : Inputs()) {
    const Input* in = &input;
    auto ours = [in](benchmark::State& state) {
      for (auto _ : state) {
        bool clean;
        parlume::TRss channel = ParseParlume(in->feed, clean);
        benchmark::DoNotOptimize(channel.Items.data());
        if (!clean) state.SkipWithError("faults");
      }
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in->feed.size()));
    };
    std::vector<std::pair<std::string, std::function<void(benchmark::State&)>>> runs;
    runs.emplace_back("parlume", ours);
    for (const Peer& peer : kPeers) {
      runs.emplace_back(peer.name, [in, &peer](benchmark::State& state) {
        for (auto _ : state) {
          std::vector<Item> items = peer.parse(in->feed, NamesOf(in->kind));
          benchmark::DoNotOptimize(items.data());
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in->feed.size()));
      });
    }
    runs.emplace_back("memchr_floor", [in](benchmark::State& state) {
      // Only finding every "<": the least any parser must do.
      for (auto _ : state) {
        size_t tags = 0;
        const char* p = in->feed.data();
        const char* end = p + in->feed.size();
        while ((p = static_cast<const char*>(std::memchr(p, '<', end - p)))) ++tags, ++p;
        benchmark::DoNotOptimize(tags);
      }
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in->feed.size()));
    });
    for (auto& [name, run] : runs) {
      benchmark::RegisterBenchmark(("Load/" + in->name + "/" + name).c_str(), run)
          ->Unit(benchmark::kMillisecond)
          ->MinWarmUpTime(0.3)
          ->MinTime(0.5)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    }
  }
}

double ThreadCpuMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The ratio table: the parsers take turns, one load each per round, so a
// neighbour on a shared machine slows them alike; each keeps its fastest CPU
// time (the least disturbed run) after a first round that only warms up.
void PrintTable(int rounds) {
  std::printf("\nInterleaved, best of %d rounds, CPU ms; ratio = peer / parlume, above 1: parlume faster\n",
              rounds);
  std::printf("%-10s %-16s %10s %10s %8s %10s %10s\n", "input", "peer", "peer ms", "ours ms", "ratio",
              "peer MB/s", "ours MB/s");
  for (const Input& input : Inputs()) {
    const Names& names = NamesOf(input.kind);
    double ours = 1e300;
    std::vector<double> theirs(std::size(kPeers), 1e300);
    size_t checksum = 0;  // the results are used, so no load can be left out
    for (int round = 0; round <= rounds; ++round) {
      double start = ThreadCpuMilliseconds();
      bool clean;
      checksum += ParseParlume(input.feed, clean).Items.size();
      double took = ThreadCpuMilliseconds() - start;
      if (round > 0) ours = std::min(ours, took);
      for (size_t i = 0; i < std::size(kPeers); ++i) {
        start = ThreadCpuMilliseconds();
        checksum += kPeers[i].parse(input.feed, names).size();
        took = ThreadCpuMilliseconds() - start;
        if (round > 0) theirs[i] = std::min(theirs[i], took);
      }
    }
    double megabytes = input.feed.size() / 1e6;
    for (size_t i = 0; i < std::size(kPeers); ++i) {
      std::printf("%-10s %-16s %10.2f %10.2f %8.2f %10.0f %10.0f\n", input.name.c_str(), kPeers[i].name,
                  theirs[i], ours, theirs[i] / ours, megabytes / (theirs[i] / 1e3), megabytes / (ours / 1e3));
    }
    benchmark::DoNotOptimize(checksum);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
    Kind kind = std::strcmp(argv[4], "atom") == 0 ? Kind::Atom : Kind::Rss;
    std::string feed = MakeFeed(kind, static_cast<size_t>(std::atol(argv[3])) << 20);
    FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(feed.data(), 1, feed.size(), out) != feed.size()) return 1;
    return std::fclose(out) == 0 ? 0 : 1;
  }
  parlume::SetFaultLineSink(IgnoreFaultLine);
  // Every parser's copies of a document come from memory the process holds
  // already, as in a program that has run a while. Left alone, glibc moves
  // its mapping threshold to the size of the last large block freed; a
  // document a few bytes larger then maps fresh pages on every load, for
  // every parser alike, and its row measures page faults.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // The feeds of everyday sites (20 to 500 KB), then the largest ones.
  for (size_t kilobytes : {20, 100, 500, 5 << 10, 20 << 10}) {
    for (Kind kind : {Kind::Rss, Kind::Atom}) {
      std::string size = kilobytes < 1024 ? std::to_string(kilobytes) + "KB" : std::to_string(kilobytes >> 10) + "MB";
      std::string name = std::string(kind == Kind::Rss ? "rss/" : "atom/") + size;
      Inputs().push_back({kind, name, MakeFeed(kind, kilobytes << 10)});
    }
  }
  for (const Input& input : Inputs()) {
    if (!Agrees(input)) return 1;
  }
  int rounds = 15;
  if (argc >= 3 && std::strcmp(argv[1], "--rounds") == 0) {
    rounds = std::atoi(argv[2]);
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
  }
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintTable(rounds);
  benchmark::Shutdown();
  return 0;
}
