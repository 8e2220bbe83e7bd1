// The parse of one load: the body goes into a scanner of its own, the kind is
// detected, and the RSS or Atom parser fills the channel. The scanner and its
// copy of the body are released when the parse is done.
#include "feeds/feed_parse.h"

#include "feeds/atom_parser.h"
#include "feeds/xml_scanner.h"

namespace parlume {

FeedParseResult ParseFeedBody(std::string body, TRss& channel) {
  XmlScanner scanner;
  scanner.Load(std::move(body));
  FeedParseResult result;
  result.kind = DetectFeedKind(scanner);
  if (result.kind == FeedKind::Rss) result.clean = ParseRssChannel(scanner, channel);
  else if (result.kind == FeedKind::Atom) result.clean = ParseAtomFeed(scanner, channel);
  return result;
}

}  // namespace parlume
