// Loading one channel: fetch, recognise, parse, and say what went wrong.
#pragma once

#include <string>

#include "feeds/feed_model.h"

namespace parlume {

// True when the channel is to be browsed: it parsed cleanly, or the user
// accepted it despite its faults.
bool LoadFeed(const std::string& address, TRss& channel);

}  // namespace parlume
