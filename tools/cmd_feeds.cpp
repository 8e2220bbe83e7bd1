// SPDX-License-Identifier: GPL-3.0-or-later
// parlume-tool commands of the feeds subsystem: a feed file read as loading
// reads a body with status 200 from the address given, if any (whole, or only
// counted: the kind, the items and the fault lines, for timing a load without
// the printing), and standard
// input through HTML to text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "feeds/feed_model.h"
#include "feeds/feed_parse.h"
#include "platform/text_conversion.h"
#include "text/html_to_text.h"
#include "tools/commands.h"

namespace {

using parlume::TItem;
using parlume::TRss;

std::vector<std::string> faultLines;

size_t faultCount = 0;

void CollectFaultLine(std::string_view line) { faultLines.emplace_back(line); }
void CountFaultLine(std::string_view) { ++faultCount; }

// UTF-8 for the terminal, with the text's CR LF line breaks as plain line ends.
std::string Printable(std::string_view cp1252) {
  std::string text;
  text.reserve(cp1252.size());
  for (size_t i = 0; i < cp1252.size(); ++i) {
    if (cp1252[i] == '\r' && i + 1 < cp1252.size() && cp1252[i + 1] == '\n') continue;
    text += cp1252[i];
  }
  return korale::Cp1252ToUtf8(text);
}

template <typename Record>
struct Field {
  const char* name;
  std::string (*value)(const Record&);
};

#define TEXT(Record, path) \
  Field<Record> { #path, [](const Record& r) { return std::string(r.path); } }
#define NUMBER(Record, path) \
  Field<Record> { #path, [](const Record& r) { return std::to_string(r.path); } }

const Field<TRss> kChannelFields[] = {
  TEXT(TRss, Title),          TEXT(TRss, Link),          TEXT(TRss, Description),
  TEXT(TRss, SelfLink),       TEXT(TRss, Language),      TEXT(TRss, Copyright),
  TEXT(TRss, ManagingEditor), TEXT(TRss, WebMaster),     TEXT(TRss, PubDate),
  TEXT(TRss, LastBuildDate),  TEXT(TRss, Category),      TEXT(TRss, Generator),
  TEXT(TRss, Docs),           TEXT(TRss, Cloud),         NUMBER(TRss, Ttl),
  TEXT(TRss, Image.Title),    TEXT(TRss, Image.Link),    TEXT(TRss, Image.Description),
  NUMBER(TRss, Image.Width),  NUMBER(TRss, Image.Height), TEXT(TRss, Image.Url),
  TEXT(TRss, Rating),         TEXT(TRss, TextInput),     TEXT(TRss, SkipHours),
  TEXT(TRss, SkipDays),
};

const Field<TItem> kItemFields[] = {
  TEXT(TItem, Title),    TEXT(TItem, Link),
  Field<TItem>{"Description", parlume::DescriptionText},
  TEXT(TItem, Author),   TEXT(TItem, Category),     TEXT(TItem, Comments),
  TEXT(TItem, Enclosure), TEXT(TItem, Guid),        TEXT(TItem, PubDate),
  TEXT(TItem, ModifiedDate), TEXT(TItem, Source),   TEXT(TItem, Section),
};

#undef TEXT
#undef NUMBER

template <typename Record, size_t N>
void PrintFields(const Field<Record> (&fields)[N], const Record& record) {
  for (const Field<Record>& field : fields) {
    std::printf("%s: %s\n", field.name, Printable(field.value(record)).c_str());
  }
}

// The whole file read straight into a block of its size, which the parse
// reads where it is: a feed can be large. A file that is not a
// plain file, or one still growing, is read to its end, the block doubling.
struct FeedFile {
  parlume::TextBlock block;
  size_t size = 0;
};

std::optional<FeedFile> ReadFeedFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  size_t expected = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long size = std::ftell(file);
    if (size > 0) expected = static_cast<size_t>(size);
    std::rewind(file);
  }
  FeedFile feed{parlume::TextBlock(std::max<size_t>(expected + 1, 65536)), 0};
  for (size_t n; (n = std::fread(feed.block.data() + feed.size, 1, feed.block.size() - feed.size, file)) > 0;) {
    feed.size += n;
    if (feed.size == feed.block.size()) {
      parlume::TextBlock larger(2 * feed.block.size());
      std::memcpy(larger.data(), feed.block.data(), feed.size);
      feed.block = std::move(larger);
    }
  }
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return feed;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uint8_t lead = static_cast<uint8_t>(text[i]);
    size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

int CommandFeed(const Arguments& args) {
  bool count = !args.empty() && args[0] == "--count";
  // The address, when given, is where the document came from: relative
  // links are read against it, as loading reads them.
  Arguments rest(args.begin() + (count ? 1 : 0), args.end());
  if (rest.size() != 1 && rest.size() != 2) {
    std::fprintf(stderr, "uso: parlume-tool feed [--count] ARQUIVO [ENDEREÇO]\n");
    return 2;
  }
  const std::string& path = rest[0];
  std::optional<FeedFile> feed = ReadFeedFile(path);
  if (!feed) {
    std::fprintf(stderr, "parlume-tool: não foi possível ler %s\n", path.c_str());
    return 1;
  }
  parlume::SetFaultLineSink(count ? CountFaultLine : CollectFaultLine);
  TRss channel;
  std::string_view address = rest.size() == 2 ? std::string_view(rest[1]) : std::string_view();
  std::string_view body(feed->block.data(), feed->size);
  parlume::FeedParseResult result = parlume::ParseFeedBody(body, channel, address);
  parlume::SetFaultLineSink(nullptr);
  const char* kind = result.kind == parlume::FeedKind::Rss    ? "rss"
                     : result.kind == parlume::FeedKind::Rdf  ? "rss1"
                     : result.kind == parlume::FeedKind::Atom ? "atom"
                                                              : "none";
  std::printf("kind: %s\n", kind);
  if (count) {
    std::printf("items: %zu\nfaults: %zu\n", channel.Items.size(), faultCount);
    return 0;
  }
  if (result.kind == parlume::FeedKind::None) return 0;
  for (const std::string& line : faultLines) std::printf("%s\n", Printable(line).c_str());
  PrintFields(kChannelFields, channel);
  for (size_t i = 0; i < channel.Items.size(); ++i) {
    std::printf("item %zu\n", i + 1);
    PrintFields(kItemFields, channel.Items[i]);
  }
  return 0;
}

int CommandHtml(const Arguments& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "uso: parlume-tool html < ARQUIVO\n");
    return 2;
  }
  std::string input(std::istreambuf_iterator<char>(std::cin), {});
  // UTF-8 when it reads as UTF-8, else taken as Windows-1252 already.
  std::string cp1252 = IsUtf8(input) ? korale::Utf8ToCp1252(input, '\xBF') : input;
  std::fputs(Printable(parlume::HtmlToText(cp1252)).c_str(), stdout);
  return 0;
}
