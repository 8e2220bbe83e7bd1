// SPDX-License-Identifier: GPL-3.0-or-later
// Loading one channel: fetch, recognise, parse, and say what went wrong.
#pragma once

#include <string>

#include "feeds/feed_model.h"

namespace parlume {

// True when the channel is to be browsed: it parsed cleanly, or the user
// accepted it despite its faults. When the address gives a web page that
// announces a feed, that feed is loaded instead, and its address goes to
// `announced` (otherwise left empty).
bool LoadFeed(const std::string& address, TRss& channel, std::string* announced = nullptr);

}  // namespace parlume
