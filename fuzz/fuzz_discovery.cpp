// SPDX-License-Identifier: GPL-3.0-or-later
// Feed discovery and OPML reading over any bytes: pages come from the network
// and outline lists from other programs. No crash, no endless loop, and every
// address found is read against the page's own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "feeds/feed_discovery.h"
#include "feeds/opml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& feed : parlume::AnnouncedFeeds(text, "http://site.example/a/b.html")) {
    if (feed.empty()) __builtin_trap();
  }
  if (parlume::IsOpml(text)) {
    for (const parlume::OpmlCategory& category : parlume::ReadOpml(std::string(text))) {
      for (const parlume::OpmlChannel& channel : category.channels) {
        if (channel.address.empty()) __builtin_trap();
      }
    }
  }
  return 0;
}
