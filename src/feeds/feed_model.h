// The in-memory form of one loaded channel: its fields, its image and its
// items in document order. The RSS and Atom parsers fill it alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

struct TItem {
  std::string Title;        // short
  std::string Link;         // short
  std::string Description;  // long
  std::string Author;       // short
  std::string Category;     // short
  std::string Comments;     // short
  std::string Enclosure;    // short
  std::string Guid;         // short
  std::string PubDate;      // short
  std::string ModifiedDate; // short
  std::string Source;       // short
  std::string Section;      // short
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
  std::vector<TItem> Items;
};

// Stores a value into a short-text field, cut to its first 255 characters.
void StoreShort(std::string& field, std::string_view value);

void ClearChannel(TRss& channel);
void AppendItem(TRss& channel, const TItem& item);
void AppendItem(TRss& channel, TItem&& item);
void ClearItems(TRss& channel);

}  // namespace parlume
