// One fetched body to a channel record: the scanner of the load, the kind of
// document and the parse of that kind. No network and no keyboard here.
#pragma once

#include <string>
#include <string_view>

#include "feeds/feed_model.h"
#include "feeds/rss_parser.h"

namespace parlume {

struct FeedParseResult {
  FeedKind kind = FeedKind::None;
  bool clean = false;  // parsed without a fault line
};

// A scanner is made for this body alone (the text up to its first zero byte;
// pass an rvalue to hand the body over instead of copying it). For RSS and
// Atom the channel is refilled and fault lines are written as the parse goes;
// for anything else the channel is left as it was. `address` is where the
// body came from: relative item links are read against it (none: they stay
// as written).
FeedParseResult ParseFeedBody(std::string body, TRss& channel, std::string_view address = {});
// The same for a body read into a block of its own: its first `size` bytes.
FeedParseResult ParseFeedBody(TextBlock body, size_t size, TRss& channel, std::string_view address = {});

}  // namespace parlume
