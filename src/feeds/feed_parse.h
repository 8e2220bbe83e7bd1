// SPDX-License-Identifier: GPL-3.0-or-later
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

// A scanner is made for this body alone (the text up to its first zero byte),
// read where it is: the caller keeps it until the parse returns, and nothing
// refers to it afterwards. For RSS and Atom the channel is refilled and fault
// lines are written as the parse goes; for anything else the channel is left
// as it was. `address` is where the body came from: relative item links are
// read against it (none: they stay as written).
FeedParseResult ParseFeedBody(std::string_view body, TRss& channel, std::string_view address = {});

}  // namespace parlume
