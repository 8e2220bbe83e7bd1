// The feed model: one channel record per category visit, refilled by each
// parse. Short texts are cut here, at the one place where values are stored,
// so no caller has to remember the limit.
#include "feeds/feed_model.h"

namespace parlume {

void StoreShort(std::string& field, std::string_view value) {
  field.assign(value.substr(0, ShortTextLimit));
}

void ClearChannel(TRss& channel) {
  // A fresh record: every text empty, every number 0, no items, and the
  // previous channel's memory released with it.
  channel = TRss{};
}

void AppendItem(TRss& channel, const TItem& item) { channel.Items.push_back(item); }

void AppendItem(TRss& channel, TItem&& item) { channel.Items.push_back(std::move(item)); }

void ClearItems(TRss& channel) {
  channel.Items.clear();
  channel.Items.shrink_to_fit();
}

}  // namespace parlume
