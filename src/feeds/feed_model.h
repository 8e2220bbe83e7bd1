// SPDX-License-Identifier: GPL-3.0-or-later
// The in-memory form of one loaded channel: its fields, its image and its
// items in document order. The RSS and Atom parsers fill it alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/text_block.h"

namespace parlume {

// Short texts hold at most this many characters; a longer value is cut when stored.
constexpr size_t ShortTextLimit = 255;

struct TRssImage {
  std::string Title;        // short
  std::string Link;         // short
  std::string Description;  // long
  int32_t Width = 0;
  int32_t Height = 0;
  std::string Url;          // short
};

// Where a channel keeps its items' texts: each text copied once into large
// blocks, all released together with the channel. A feed's thousands of
// short texts then cost no allocation each.
struct TextStore {
  std::vector<TextBlock> blocks;
  size_t used = 0;  // of the last block
};

// Room for about `size` bytes of texts in one block, before they come.
void ReserveTexts(TextStore& store, size_t size);
// A copy of `text` in the store, valid until the store is cleared.
std::string_view KeepText(TextStore& store, std::string_view text);

// An item's texts are views into its channel's ItemTexts, good while the
// channel keeps them: until it is cleared or refilled. AppendItem copies an
// item's texts into the channel that takes it.
//
// An item is therefore never copied or moved out of its channel: a copy kept
// apart would dangle once the channel is cleared, so it does not compile.
// Only the channel's own list moves its items, as it grows; a channel moved
// whole takes its store along, and its items stay good.
struct TItem {
  TItem() = default;
  TItem(const TItem&) = delete;
  TItem& operator=(const TItem&) = delete;

  std::string_view Title;        // short
  std::string_view Link;         // short
  std::string_view Description;  // long; HTML when DescriptionIsHtml: read it through DescriptionText
  std::string_view Author;       // short
  std::string_view Category;     // short
  std::string_view Comments;     // short
  std::string_view Enclosure;    // short
  std::string_view Guid;         // short
  std::string_view PubDate;      // short
  std::string_view ModifiedDate; // short
  std::string_view Source;       // short
  std::string_view Section;      // short
  // An RSS item's description is kept as the feed's HTML and made text only
  // when it is shown, so a feed of thousands of items is heard at once;
  // `Content` (content:encoded) stands in for a description that turns out
  // to hold no text.
  std::string_view Content;
  bool DescriptionIsHtml = false;

 private:
  template <typename>
  friend struct LargeAllocator;
  TItem(TItem&&) = default;
};

struct TRss {
  std::string Title;          // short
  std::string Link;           // short
  std::string Description;    // long
  std::string SelfLink;       // short
  std::string Language;       // short
  std::string Copyright;      // short
  std::string ManagingEditor; // short
  std::string WebMaster;      // short
  std::string PubDate;        // short
  std::string LastBuildDate;  // short
  std::string Category;       // short
  std::string Generator;      // short
  std::string Docs;           // short
  std::string Cloud;          // short
  int32_t Ttl = 0;
  TRssImage Image;
  std::string Rating;         // short
  std::string TextInput;      // short
  std::string SkipHours;      // short
  std::string SkipDays;       // short
  std::vector<TItem, LargeAllocator<TItem>> Items;
  TextStore ItemTexts;
};

// Stores a value into a short-text field, cut to its first 255 characters.
void StoreShort(std::string& field, std::string_view value);
// The same for an item's field, whose text goes to the channel's store; and,
// so a parser can store into a field of either kind alike, for a channel's.
void StoreShort(std::string_view& field, std::string_view value, TextStore& store);
inline void StoreShort(std::string& field, std::string_view value, TextStore&) { StoreShort(field, value); }
// A long text, whole, into a field of either kind.
inline void StoreWhole(std::string& field, std::string_view value, TextStore&) { field.assign(value); }
inline void StoreWhole(std::string_view& field, std::string_view value, TextStore& store) {
  field = KeepText(store, value);
}

// The item's description as text.
std::string DescriptionText(const TItem& item);

void ClearChannel(TRss& channel);
void AppendItem(TRss& channel, const TItem& item);
void ClearItems(TRss& channel);

}  // namespace parlume
