// SPDX-License-Identifier: GPL-3.0-or-later
// What the program remembers between visits, per channel (keyed by its feed
// address): the items whose titles the user has heard, and the last good body
// of the feed with the validators that let the next fetch ask "changed?".
// The memory is never required: when it cannot be opened every question
// finds nothing and every write is dropped; a write that fails is tried
// again later.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/feed_model.h"

namespace parlume {

// The validators of a kept copy and when it was fetched (or last confirmed
// unchanged), in seconds since 1970.
struct CopyInfo {
  int64_t fetched = 0;
  std::string etag;
  std::string last_modified;
};

// How an item is known again: its guid, else its link, else its title.
std::string_view ItemIdentity(const TItem& item);

// For each item of the channel, whether its identity was never heard.
std::vector<bool> NewItems(const std::string& feed, const TRss& channel);
// Whether any title of the feed was ever heard: before that, there is no
// last visit for items to be new since.
bool FeedHeardBefore(const std::string& feed);
// The item's title has been spoken.
void MarkHeard(const std::string& feed, const TItem& item);

std::optional<CopyInfo> FindKeptCopy(const std::string& feed);
std::optional<std::string> ReadKeptBody(const std::string& feed);
// Keeps the body as the feed's last good copy, dropping the oldest copies
// beyond the bounds below.
void KeepCopy(const std::string& feed, std::string_view body, const CopyInfo& info);
// The kept copy was confirmed unchanged at `now`.
void TouchCopy(const std::string& feed, int64_t now);
// The same, by an answer that may carry new validators: each one it carries
// replaces the kept one.
void RenewCopy(const std::string& feed, const CopyInfo& confirmed);
// Forgets the feed's kept copy (one that no longer reads as a feed).
void DropKeptCopy(const std::string& feed);

// The bounds of the memory.
constexpr int kMaxKeptCopies = 100;
constexpr int64_t kMaxKeptBytes = 32 << 20;
constexpr int kMaxHeardPerFeed = 5000;

enum class NewsStateProblem {
  None,
  Unusable,  // the memory cannot be opened (or was broken and begun anew)
  NotSaved,  // something heard or fetched could not be written
};

// Tries again what could not be written, then gives each problem once a
// run, the first time it is asked after it happened, so the user hears it
// once. Asked before a load.
NewsStateProblem TakeNewsStateProblem();

// Tries again what could not be written and closes the memory, leaving only
// its database file; the next use opens it again from the state directory.
// NotSaved when a write failed and was never given by TakeNewsStateProblem.
NewsStateProblem CloseNewsState();

// "de hoje, 14 horas e 32", "de ontem, 9 horas e 5", or the date spoken in
// full: when a kept copy was fetched, seen from `now` in local time.
std::string CopyAgeText(int64_t fetched, int64_t now);

}  // namespace parlume
