// The parse of one load: the body goes into a scanner of its own (a UTF-16
// body converted to UTF-8 first), the kind is detected, and the RSS or Atom
// parser fills the channel, reading relative links against the address the
// body came from. The scanner and its copy of the body are released when the
// parse is done.
#include "feeds/feed_parse.h"

#include <sys/mman.h>

#include <cstdint>

#include "feeds/atom_parser.h"
#include "feeds/feed_elements.h"
#include "feeds/feed_encoding.h"
#include "feeds/xml_scanner.h"

namespace parlume {

FeedParseResult ParseFeedBody(std::string body, TRss& channel, std::string_view address) {
  XmlScanner scanner;
  scanner.Load(DecodeUtf16Document(std::move(body)));
  FeedParseResult result;
  std::string root_base;
  result.kind = DetectFeedKind(scanner, &root_base);
  std::string base = WithXmlBase(address, root_base);
  if (result.kind == FeedKind::Rss) result.clean = ParseRssChannel(scanner, channel, base);
  else if (result.kind == FeedKind::Atom) result.clean = ParseAtomFeed(scanner, channel, base);
  return result;
}

void PreferLargePages(const void* data, size_t size) {
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLargePage - 1);
  // Advice only: where it is refused, the buffer works the same.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace parlume
