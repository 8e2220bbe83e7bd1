// SPDX-License-Identifier: GPL-3.0-or-later
// What the feed tests share: a document parsed as a load parses it, with the
// fault lines kept instead of written to the console.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "feeds/feed_parse.h"

namespace feed_test {

struct Parsed {
  parlume::FeedKind kind;
  bool clean;
  parlume::TRss channel;
  std::vector<std::string> faults;  // UTF-8
};

// `address` is where the document came from, for its relative links.
// `in_block`: handed over as a block read from a file, with bytes after it.
Parsed Parse(std::string document, std::string_view address = {}, bool in_block = false);

// A document in UTF-8: an RSS channel, or an Atom feed, around the given body.
std::string Rss(const std::string& channel_body);
std::string Atom(const std::string& feed_body);

// Windows-1252 as UTF-8, for comparing with texts written in the test.
std::string Utf8(std::string_view cp1252);

}  // namespace feed_test
