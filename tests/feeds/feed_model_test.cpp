// SPDX-License-Identifier: GPL-3.0-or-later
#include "feeds/feed_model.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using namespace parlume;

// An item's texts are its channel's: an item copied or moved out of the
// channel would dangle once the channel is cleared, so neither compiles.
static_assert(!std::is_copy_constructible_v<TItem> && !std::is_copy_assignable_v<TItem>);
static_assert(!std::is_move_constructible_v<TItem> && !std::is_move_assignable_v<TItem>);

void AppendTitled(TRss& channel, const char* title) {
  TItem item;
  item.Title = title;
  AppendItem(channel, item);
}

TEST(FeedModelTest, ShortTextsAreCutWhenStored) {
  std::string field;
  StoreShort(field, std::string(300, 'x'));
  EXPECT_EQ(field, std::string(255, 'x'));
  StoreShort(field, "curto");
  EXPECT_EQ(field, "curto");
}

TEST(FeedModelTest, ClearChannelLeavesNothingOfTheLastChannel) {
  TRss channel;
  channel.Title = "Antigo";
  channel.Description = "texto";
  channel.Ttl = 30;
  channel.Image = {"Logo", "http://a", "d", 88, 31, "http://a/l.png"};
  channel.SkipDays = "Sunday";
  AppendTitled(channel, "um");
  ClearChannel(channel);
  EXPECT_TRUE(channel.Title.empty());
  EXPECT_TRUE(channel.Description.empty());
  EXPECT_EQ(channel.Ttl, 0);
  EXPECT_TRUE(channel.Image.Title.empty());
  EXPECT_TRUE(channel.Image.Url.empty());
  EXPECT_EQ(channel.Image.Width, 0);
  EXPECT_EQ(channel.Image.Height, 0);
  EXPECT_TRUE(channel.SkipDays.empty());
  EXPECT_TRUE(channel.Items.empty());
}

TEST(FeedModelTest, ItemsKeepTheirOrderUntilCleared) {
  TRss channel;
  channel.Title = "Canal";
  TItem first;
  first.Title = "um";
  AppendItem(channel, first);
  AppendTitled(channel, "dois");
  first.Title = "mudado";  // the channel holds a copy
  ASSERT_EQ(channel.Items.size(), 2u);
  EXPECT_EQ(channel.Items[0].Title, "um");
  EXPECT_EQ(channel.Items[1].Title, "dois");
  ClearItems(channel);
  EXPECT_TRUE(channel.Items.empty());
  EXPECT_EQ(channel.Title, "Canal");
}

TEST(FeedModelTest, AppendedItemsKeepTheirTextsWhateverHappensToTheSource) {
  TRss channel;
  ReserveTexts(channel.ItemTexts, 8);
  {
    std::string title = "t\xEDtulo";
    TItem item;
    item.Title = title;
    AppendItem(channel, item);
  }  // the title's own string is gone
  const std::string huge(3 << 20, 'x');  // past the reserved room, in a block of its own
  TItem long_one;
  long_one.Description = huge;
  AppendItem(channel, long_one);
  // One of the channel's own items, while the list grows under it.
  for (int i = 0; i < 100; ++i) AppendItem(channel, channel.Items[0]);
  EXPECT_EQ(channel.Items[0].Title, "t\xEDtulo");
  EXPECT_EQ(channel.Items[1].Description, huge);
  EXPECT_NE(channel.Items[1].Description.data(), huge.data());
  EXPECT_EQ(channel.Items.back().Title, "t\xEDtulo");
  ClearItems(channel);
  EXPECT_TRUE(channel.ItemTexts.blocks.empty());
}

}  // namespace
