// SPDX-License-Identifier: GPL-3.0-or-later
// The item browser. A category visit owns one channel record: the channel
// menu, then for a loaded channel a loop of passes, each drawing the title
// lines and the list of item titles again with the cursor kept on its item.
// ESC goes back one step at a time.
//
// After a load the user hears how many items are new since the last visit,
// and each new item's title is spoken after "nova"; an item counts as heard,
// and is no longer new next time, once its title has been spoken. A feed
// visited for the first time has no last visit: nothing in it is called new.
//
// F5 in the channel menu fetches every channel of the category and the menu
// then says each one with its count of new items (or why it could not be
// read), so the user goes straight to the channels with news.
#include "reading/item_browser.h"

#include <algorithm>
#include <map>
#include <vector>

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/key_queue.h"
#include "console/keyboard.h"
#include "console/list_browser.h"
#include "console/menu.h"
#include "console/speech.h"
#include "feeds/feed_loader.h"
#include "index/channel_index.h"
#include "reading/article_reader.h"
#include "reading/browser_launch.h"
#include "reading/info_screens.h"
#include "state/news_state.h"

namespace parlume {

namespace {

// The channel's address led to a page that announced its feed: the user may
// keep the feed's address, so the page is not fetched first next time.
void OfferAnnouncedFeed(const std::string& category, const std::string& channel, const std::string& feed) {
  korale::WriteLine();
  SpeakMessage("PLGRVRSS", 0);
  korale::KeyPress answer = korale::GetKey();
  korale::WriteLine();
  if (answer.character != 'S' && answer.character != 's') return;
  if (ReportIndexChange(WriteChannel(category, channel, feed))) SpeakMessage("PLOK", 1);
}

constexpr uint8_t kEscape = 27;
constexpr uint8_t kF1 = 59, kF5 = 63, kF9 = 67;

uint8_t UpperAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

// Acts on one key for the item at `position`; false when the browser ends.
bool ActOnKey(uint8_t key, uint8_t extended, const TRss& channel, int position) {
  const TItem* item = position >= 1 && position <= static_cast<int>(channel.Items.size())
                          ? &channel.Items[position - 1] : nullptr;
  uint8_t c = UpperAscii(key);
  if (c == 0) {
    if (extended == kF1) ItemBrowserHelp();
    if (extended == ArticleReaderKey) {
      if (item) ReadArticle(*item);
      else SpeakMessage("PLOPINV", 1);
    }
    if (extended == kF9) {
      uint8_t chosen = ItemOptionMenu();
      return chosen == kEscape ? false : ActOnKey(chosen, 0, channel, position);
    }
    return true;
  }
  if (c == 'D') {
    ShowChannelDetails(channel);
    return true;
  }
  // Keys that act on an item do nothing but say so when the cursor stands
  // before the first item, after the last, or the channel has none.
  if (!item || (c != 13 && c != 10 && c != 'C' && c != 'T' && c != 'I')) {
    SpeakMessage("PLOPINV", 1);
    return true;
  }
  switch (c) {
    case 13: OpenInSpeechBrowser(item->Link); break;
    case 10: OpenInDefaultBrowser(item->Link); break;
    case 'C': CopyToClipboard(item->Link); break;
    case 'T': CopyToClipboard(item->Title); break;
    case 'I': ShowItemDetails(*item); break;
  }
  return true;
}

// "5 novas", "1 nova" or "Nenhuma nova.", on the line under the title: spoken
// in the first pass, only written in the others.
void WriteNewCount(const std::vector<bool>& fresh, bool speak) {
  long count = std::count(fresh.begin(), fresh.end(), true);
  if (count == 0 && speak) SpeakMessage("PLNENHUM", 1);
  else if (count == 0) korale::WriteLine(MessageText("PLNENHUM"));
  else if (speak) korale::WriteLineAndSpeak(std::to_string(count) + " " + MessageText(count == 1 ? "PLNOVA" : "PLNOVAS"));
  else korale::WriteLine(std::to_string(count) + " " + MessageText(count == 1 ? "PLNOVA" : "PLNOVAS"));
}

// The channel last opened in each category, for the channel menu to open on
// it: reading a category's feeds one after another costs no walk down the list.
std::map<std::string, std::string> lastChannels;

// What the last F5 of this category visit found, by channel name, said
// after the name in the menu: ", 3 novas". Opening a channel drops its own,
// which its reading makes old.
std::map<std::string, std::string> channelNews;

std::string Counted(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + MessageText(count == 1 ? one : many);
}

// New items are counted as the item browser counts them; a feed never
// visited has no new items, so its size is said instead.
std::string NewsSuffix(const FeedNews& news) {
  if (!news.read) return ", " + MessageText(news.problem);
  if (news.visited) return ", " + Counted(news.fresh, "PLNOVA", "PLNOVAS");
  return ", " + Counted(news.items, "PLNOTIC", "PLNOTICS");
}

void FetchCategoryNews(const std::vector<TChannel>& channels) {
  ClearRowsFrom(3);
  std::vector<std::string> addresses;
  for (const TChannel& channel : channels) addresses.push_back(channel.address);
  channelNews.clear();
  FetchNews(addresses, [&](size_t i, const FeedNews& news) {
    channelNews[channels[i].name] = NewsSuffix(news);
    korale::WriteLine(channels[i].name + channelNews[channels[i].name]);
  });
}

void ChannelMenuHelp() {
  ClearRowsFrom(3);
  for (const char* key : {"PLOPCAO", "PLCANENT", "PLCANF05", "PLAJCN99"}) SpeakMessage(key, 1);
  korale::FlushKeys();
  korale::PlayBeep();
}

}  // namespace

void BrowseCategory(const std::string& category) {
  channelNews.clear();
  TRss channel;
  std::string name, address;
  while (ChooseChannel(category, name, address)) {
    std::string announced;
    if (LoadFeed(address, channel, &announced)) {
      BrowseItems(channel, category, name, announced.empty() ? address : announced);
      ClearItems(channel);
      if (!announced.empty()) OfferAnnouncedFeed(category, name, announced);
    }
  }
  channelNews.clear();
  SpeakMessage("PLCATTRM", 1);
}

bool ChooseChannel(const std::string& category, std::string& channel_name, std::string& address) {
  // The category is read once, names and addresses together.
  std::vector<TChannel> channels = ReadCategory(category);
  int position = 0;
  // After help or F5 the menu opens again on the entry it was on.
  int start = 0;
  for (;;) {
    korale::ConsoleClear();
    korale::ConsoleBackColor(1);
    korale::WriteLine("Parlume - " + category);
    korale::WriteLine();
    SpeakMessage("PLESCCAN", 1);
    korale::ConsoleBackColor(0);
    korale::MenuCreate(1, korale::ConsoleRow(), 79, 26 - korale::ConsoleRow(), 4);
    const std::string& last = lastChannels[category];
    for (size_t i = 0; i < channels.size(); ++i) {
      auto news = channelNews.find(channels[i].name);
      korale::MenuAdd("", channels[i].name + (news != channelNews.end() ? news->second : ""));
      if (start == 0 && channels[i].name == last) start = static_cast<int>(i) + 1;
    }
    position = korale::MenuRun(start, {kF1, kF5});
    if (korale::lastMenuKey == 0) break;
    start = position;
    if (korale::lastMenuKey == kF1) ChannelMenuHelp();
    else FetchCategoryNews(channels);
  }
  if (position < 1 || position > static_cast<int>(channels.size())) {
    channel_name.clear();
    address.clear();
    return false;
  }
  ClearRowsFrom(2);
  korale::ConsoleGoTo(1, 2);
  korale::ConsoleTextColor(14);
  korale::WriteLine(channels[position - 1].address);
  korale::ConsoleTextColor(15);
  channel_name = channels[position - 1].name;
  address = channels[position - 1].address;
  lastChannels[category] = channel_name;
  channelNews.erase(channel_name);
  return true;
}

void BrowseItems(const TRss& channel, const std::string& category, const std::string& channel_name,
                 const std::string& feed) {
  int position = 1;
  bool first_pass = true;
  // New means not heard on an earlier visit; it stays so through this one.
  // On the first visit of a feed there is no earlier one: nothing is called
  // new (every title would be), but what is heard is remembered.
  const bool known = !feed.empty() && FeedHeardBefore(feed);
  std::vector<bool> fresh = known ? NewItems(feed, channel) : std::vector<bool>(channel.Items.size(), false);
  // A feed never heard has every item unheard.
  std::vector<bool> unheard = known ? fresh : std::vector<bool>(channel.Items.size(), !feed.empty());
  std::vector<bool> heard(fresh.size(), false);
  const std::string new_label = MessageText("PLNOVA") + " ";
  for (;;) {
    korale::ConsoleClear();
    korale::ConsoleBackColor(1);
    korale::WriteLine("Parlume - " + category + " - " + channel_name);
    if (!known) korale::WriteLine();
    else WriteNewCount(fresh, first_pass);
    korale::ConsoleBackColor(4);
    if (first_pass) SpeakMessage("PLFOLSIT", 1);
    else korale::WriteLine(MessageText("PLFOLSIT"));
    korale::ConsoleBackColor(0);
    first_pass = false;
    korale::ListCreate(korale::ConsoleColumn(), korale::ConsoleRow(), 80, 25);
    for (size_t i = 0; i < channel.Items.size(); ++i) {
      const TItem& item = channel.Items[i];
      if (fresh[i]) korale::ListAdd(new_label + std::string(item.Title));
      else korale::ListAdd(item.Title);
    }
    korale::ListOnSpoken([&](int line) {
      size_t i = static_cast<size_t>(line - 1);
      if (i >= unheard.size() || !unheard[i] || heard[i]) return;
      heard[i] = true;
      MarkHeard(feed, channel.Items[i]);
    });
    uint8_t key = 0, extended = 0;
    korale::ListRun(position, position, key, extended, true);
    // Past either end, the beep has been heard: the keys act on the item
    // there, the first or the last, and the next pass starts on it.
    if (!channel.Items.empty()) position = std::clamp(position, 1, static_cast<int>(channel.Items.size()));
    korale::ListClear();
    korale::ListFree();
    if (key == kEscape || !ActOnKey(key, extended, channel, position)) {
      SpeakMessage("PLFOLTRM", 1);
      return;
    }
    korale::ConsoleClearToLineEnd();
    SpeakMessage("PLCNTFOL", 0);
  }
}

void ItemBrowserHelp() {
  for (const char* key : {"PLOPCAO", "PLOPN01", "PLOPN02", "PLOPN03", "PLOPN04", "PLOPN05", "PLOPN06", "PLOPN07",
                          "PLOPN20", "PLAJCN99"}) {
    SpeakMessage(key, 1);
  }
  korale::WriteLine();
  SpeakMessage("PLAPTTEC", 1);
  korale::ConsoleGetKey();
  korale::FlushKeys();
}

uint8_t ItemOptionMenu() {
  korale::MenuReserveLines(8);
  korale::MenuCreate(korale::ConsoleColumn(), korale::ConsoleRow(), 60, 7, 5);
  for (const char* key : {"PLOPN01", "PLOPN02", "PLOPN04", "PLOPN05", "PLOPN06", "PLOPN07", "PLAJCN99"}) {
    korale::MenuAdd(key, MessageText(key));
  }
  int position = korale::MenuRun();
  if (position < 1 || position > 7) return kEscape;
  uint8_t letter = static_cast<uint8_t>(ItemOptionLetters[position - 1]);
  korale::ConsoleWriteChar(letter);
  korale::WriteLine();
  return letter;
}

}  // namespace parlume
