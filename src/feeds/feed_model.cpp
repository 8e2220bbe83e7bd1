// SPDX-License-Identifier: GPL-3.0-or-later
// The feed model: one channel record per category visit, refilled by each
// parse. Short texts are cut here, at the one place where values are stored,
// so no caller has to remember the limit. Items' texts live in their
// channel's store, filled front to back in large blocks. An item's HTML
// description is made text each time it is shown: the user opens one item
// at a time, and a feed's thousands of conversions would come before its
// first title otherwise.
#include "feeds/feed_model.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "text/html_to_text.h"

namespace parlume {

namespace {

// A block after the reserved one: large enough that a feed whose texts
// outgrow the hint takes few more.
constexpr size_t kSmallestBlock = 64 << 10;

size_t Room(const TextStore& store) { return store.blocks.empty() ? 0 : store.blocks.back().size() - store.used; }

}  // namespace

void ReserveTexts(TextStore& store, size_t size) {
  if (Room(store) >= size) return;
  store.blocks.emplace_back(std::max(size, kSmallestBlock));
  store.used = 0;
}

std::string_view KeepText(TextStore& store, std::string_view text) {
  if (text.empty()) return {};
  if (Room(store) < text.size()) {
    size_t last = store.blocks.empty() ? 0 : store.blocks.back().size();
    store.blocks.emplace_back(std::max({text.size(), last, kSmallestBlock}));
    store.used = 0;
  }
  char* at = store.blocks.back().data() + store.used;
  std::memcpy(at, text.data(), text.size());
  store.used += text.size();
  return {at, text.size()};
}

void StoreShort(std::string& field, std::string_view value) {
  field.assign(value.substr(0, ShortTextLimit));
}

void StoreShort(std::string_view& field, std::string_view value, TextStore& store) {
  field = KeepText(store, value.substr(0, ShortTextLimit));
}

std::string DescriptionText(const TItem& item) {
  if (!item.DescriptionIsHtml) return std::string(item.Description);
  std::string text = HtmlToText(item.Description);
  if (text.empty() && !item.Content.empty()) text = HtmlToText(item.Content);
  return text;
}

void ClearChannel(TRss& channel) {
  // A fresh record: every text empty, every number 0, no items, and the
  // previous channel's memory released with it.
  channel = TRss{};
}

void AppendItem(TRss& channel, const TItem& item) {
  // `item` may be one of the channel's own, which the list moves as it
  // grows: its texts are taken before.
  constexpr std::string_view TItem::*kFields[] = {
      &TItem::Title,    &TItem::Link,    &TItem::Description,  &TItem::Author, &TItem::Category, &TItem::Comments,
      &TItem::Enclosure, &TItem::Guid,   &TItem::PubDate,      &TItem::ModifiedDate, &TItem::Source, &TItem::Section,
      &TItem::Content};
  std::string_view texts[std::size(kFields)];
  for (size_t i = 0; i < std::size(kFields); ++i) texts[i] = item.*kFields[i];
  bool html = item.DescriptionIsHtml;
  TItem& kept = channel.Items.emplace_back();
  for (size_t i = 0; i < std::size(kFields); ++i) kept.*kFields[i] = KeepText(channel.ItemTexts, texts[i]);
  kept.DescriptionIsHtml = html;
}

void ClearItems(TRss& channel) {
  decltype(channel.Items)().swap(channel.Items);
  channel.ItemTexts = {};
}

}  // namespace parlume
