// SPDX-License-Identifier: GPL-3.0-or-later
// The parse of one load: a scanner of its own reads the body where it lies (a
// UTF-16 body is converted to UTF-8 first, into a copy the scanner holds),
// the kind is detected, and the RSS (2.0 or 1.0) or Atom parser fills the channel, reading
// relative links against the address the body came from. The channel keeps
// copies of its texts, so the body may go once the parse is done.
#include "feeds/feed_parse.h"

#include "feeds/atom_parser.h"
#include "feeds/feed_elements.h"
#include "feeds/feed_encoding.h"
#include "feeds/xml_scanner.h"

namespace parlume {

namespace {

FeedParseResult ParseLoaded(XmlScanner& scanner, TRss& channel, std::string_view address) {
  FeedParseResult result;
  std::string root_base;
  result.kind = DetectFeedKind(scanner, &root_base);
  std::string base = WithXmlBase(address, root_base);
  if (result.kind == FeedKind::Rss) result.clean = ParseRssChannel(scanner, channel, base);
  else if (result.kind == FeedKind::Rdf) result.clean = ParseRdfChannel(scanner, channel, base);
  else if (result.kind == FeedKind::Atom) result.clean = ParseAtomFeed(scanner, channel, base);
  return result;
}

}  // namespace

FeedParseResult ParseFeedBody(std::string_view body, TRss& channel, std::string_view address) {
  XmlScanner scanner;
  if (IsUtf16Document(body)) scanner.Load(DecodeUtf16Document(std::string(body)));
  else scanner.LoadView(body);
  return ParseLoaded(scanner, channel, address);
}

}  // namespace parlume
