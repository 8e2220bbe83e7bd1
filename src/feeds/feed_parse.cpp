// The parse of one load: the body goes into a scanner of its own (a UTF-16
// body converted to UTF-8 first), the kind is detected, and the RSS or Atom
// parser fills the channel, reading relative links against the address the
// body came from. The scanner and its copy of the body are released when the
// parse is done.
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
  else if (result.kind == FeedKind::Atom) result.clean = ParseAtomFeed(scanner, channel, base);
  return result;
}

}  // namespace

FeedParseResult ParseFeedBody(std::string body, TRss& channel, std::string_view address) {
  XmlScanner scanner;
  scanner.Load(DecodeUtf16Document(std::move(body)));
  return ParseLoaded(scanner, channel, address);
}

FeedParseResult ParseFeedBody(TextBlock body, size_t size, TRss& channel, std::string_view address) {
  XmlScanner scanner;
  std::string_view text(body.data(), size);
  if (IsUtf16Document(text)) scanner.Load(DecodeUtf16Document(std::string(text)));
  else scanner.Load(std::move(body), size);
  return ParseLoaded(scanner, channel, address);
}

}  // namespace parlume
