// SPDX-License-Identifier: GPL-3.0-or-later
// The XML scanner under both feed parsers: any body, as a download may bring
// it, is detected and parsed to its end without a crash or an endless loop.
// The first byte picks the parser to force, so each sees every input, feed or
// not: 0 detects the kind as loading does, from an address that relative
// links are read against, 1 parses RSS, 2 parses Atom. Seeds, one small feed
// of each kind the parsers meet, are in fuzz/seeds/fuzz_feed (each file's
// first byte picks as above).
#include <cstddef>
#include <cstdint>
#include <string>

#include "feeds/atom_parser.h"
#include "feeds/feed_parse.h"
#include "feeds/rss_parser.h"
#include "feeds/xml_scanner.h"

namespace {

void IgnoreFaultLine(std::string_view) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  parlume::SetFaultLineSink(IgnoreFaultLine);
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  parlume::TRss channel;
  switch (data[0] % 3) {
    case 0:
      // Read where the fuzzer put it: a read past its end is caught.
      parlume::ParseFeedBody(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), channel,
                             "https://n.exemplo.br/d/feed.xml?x=1");
      break;
    case 1: {
      parlume::XmlScanner scanner;
      scanner.Load(std::move(body));
      parlume::ParseRssChannel(scanner, channel);
      break;
    }
    default: {
      parlume::XmlScanner scanner;
      scanner.Load(std::move(body));
      parlume::ParseAtomFeed(scanner, channel);
      // Attributes of whatever tag the parse ended on.
      scanner.Attribute("href");
      break;
    }
  }
  for (const parlume::TItem& item : channel.Items) {
    if (item.Title.size() > parlume::ShortTextLimit || item.Category.size() > parlume::ShortTextLimit ||
        item.Link.size() > parlume::ShortTextLimit)
      __builtin_trap();
  }
  return 0;
}
