// SPDX-License-Identifier: GPL-3.0-or-later
// The item browser: the channel menu of a category, and the spoken list of a
// loaded channel's items with the keys that act on the item under the cursor.
#pragma once

#include <cstdint>
#include <string>

#include "feeds/feed_model.h"

namespace parlume {

// The seven letters of the item options menu, in its order.
inline constexpr char ItemOptionLetters[] = {13, 10, 'I', 'D', 'C', 'T', 27};

void BrowseCategory(const std::string& category);
// True when a channel was chosen; then its name and feed address are set.
bool ChooseChannel(const std::string& category, std::string& channel_name, std::string& address);
// `feed` is the channel's feed address, which its memory of heard items is
// kept under; without one, no item is new and nothing is remembered.
void BrowseItems(const TRss& channel, const std::string& category, const std::string& channel_name,
                 const std::string& feed = {});
void ItemBrowserHelp();
// A character of ItemOptionLetters, or ESC (27) when nothing was chosen.
uint8_t ItemOptionMenu();

}  // namespace parlume
