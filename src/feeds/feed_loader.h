// SPDX-License-Identifier: GPL-3.0-or-later
// Loading one channel: fetch, recognise, parse, and say what went wrong; and
// fetching a category's channels together for their counts of new items.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "feeds/feed_model.h"

namespace parlume {

// True when the channel is to be browsed: it parsed cleanly, or the user
// accepted it despite its faults. When the address gives a web page that
// announces a feed, that feed is loaded instead, and its address goes to
// `announced` (otherwise left empty).
bool LoadFeed(const std::string& address, TRss& channel, std::string* announced = nullptr);

// What fetching a category's feeds found for one of them.
struct FeedNews {
  bool read = false;     // fetched (or confirmed unchanged) and read as a feed
  bool visited = false;  // a title of it was heard before, so `fresh` counts its new items
  int items = 0;
  int fresh = 0;
  std::string problem;   // when not read: the catalogue key that says why
};

// Says that the feeds are being fetched, then fetches them on worker threads
// under the waiting tick, six at a time and at most two from one server, each read and kept on this thread as
// a load reads and keeps it; nothing is asked and no fault line is written.
// ESC cancels the fetches under way and the rest (their problem is PLCARCAN).
// `done` hears each result as it comes, in the order the channels finish; no
// worker is left when this returns.
std::vector<FeedNews> FetchNews(const std::vector<std::string>& addresses,
                                const std::function<void(size_t, const FeedNews&)>& done = {});

}  // namespace parlume
