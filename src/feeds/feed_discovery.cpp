// SPDX-License-Identifier: GPL-3.0-or-later
// Feed discovery. Pages are HTML, not XML: attribute values may go without
// quotes, names come in any case, and a link may stand anywhere before the
// body. So the page is read by a small tag reader of its own that looks only
// at "link" tags and skips comments, where announcements are often kept
// commented out.
#include "feeds/feed_discovery.h"

#include <algorithm>

#include "net/url.h"

namespace parlume {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

struct Attribute {
  std::string_view name, value;
};

// The attributes of the tag whose name ends at p; p ends after its ">".
std::vector<Attribute> ReadAttributes(std::string_view page, size_t& p) {
  std::vector<Attribute> attributes;
  while (p < page.size()) {
    while (p < page.size() && (IsBlank(page[p]) || page[p] == '/')) ++p;
    if (p >= page.size()) break;
    if (page[p] == '>') {
      ++p;
      break;
    }
    size_t name_start = p;
    while (p < page.size() && !IsBlank(page[p]) && page[p] != '=' && page[p] != '>' && page[p] != '/') ++p;
    Attribute attribute{page.substr(name_start, p - name_start), {}};
    while (p < page.size() && IsBlank(page[p])) ++p;
    if (p < page.size() && page[p] == '=') {
      ++p;
      while (p < page.size() && IsBlank(page[p])) ++p;
      if (p < page.size() && (page[p] == '"' || page[p] == '\'')) {
        char quote = page[p++];
        size_t close = page.find(quote, p);
        if (close == std::string_view::npos) close = page.size();
        attribute.value = page.substr(p, close - p);
        p = std::min(close + 1, page.size());
      } else {
        size_t value_start = p;
        while (p < page.size() && !IsBlank(page[p]) && page[p] != '>') ++p;
        attribute.value = page.substr(value_start, p - value_start);
      }
    }
    attributes.push_back(attribute);
  }
  return attributes;
}

std::string_view Value(const std::vector<Attribute>& attributes, std::string_view name) {
  for (const Attribute& a : attributes) {
    if (SameText(a.name, name)) return a.value;
  }
  return {};
}

// "rel" is a list of words; "alternate" must be one of them.
bool IsAlternate(std::string_view rel) {
  size_t p = 0;
  while (p < rel.size()) {
    while (p < rel.size() && IsBlank(rel[p])) ++p;
    size_t start = p;
    while (p < rel.size() && !IsBlank(rel[p])) ++p;
    if (SameText(rel.substr(start, p - start), "alternate")) return true;
  }
  return false;
}

bool IsFeedType(std::string_view type) {
  type = type.substr(0, type.find(';'));
  while (!type.empty() && IsBlank(type.back())) type.remove_suffix(1);
  while (!type.empty() && IsBlank(type.front())) type.remove_prefix(1);
  return SameText(type, "application/rss+xml") || SameText(type, "application/atom+xml");
}

// The references a page writes in attribute values: ampersands and the
// characters of an address.
std::string DecodeReferences(std::string_view value) {
  struct Row {
    std::string_view written;
    char character;
  };
  constexpr Row kRows[] = {{"&amp;", '&'}, {"&#38;", '&'}, {"&#x26;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < value.size();) {
    bool replaced = false;
    if (value[i] == '&') {
      for (const Row& row : kRows) {
        if (SameText(value.substr(i, row.written.size()), row.written)) {
          out += row.character;
          i += row.written.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += value[i++];
  }
  while (!out.empty() && IsBlank(out.back())) out.pop_back();
  size_t first = 0;
  while (first < out.size() && IsBlank(out[first])) ++first;
  return out.substr(first);
}

}  // namespace

std::vector<std::string> AnnouncedFeeds(std::string_view page, std::string_view page_address) {
  std::vector<std::string> feeds;
  size_t p = 0;
  while ((p = page.find('<', p)) != std::string_view::npos) {
    if (page.compare(p, 4, "<!--") == 0) {
      size_t close = page.find("-->", p + 4);
      if (close == std::string_view::npos) break;
      p = close + 3;
      continue;
    }
    ++p;
    if (!SameText(page.substr(p, 4), "link") || p + 4 >= page.size() || !(IsBlank(page[p + 4]) || page[p + 4] == '/')) continue;
    p += 4;
    std::vector<Attribute> attributes = ReadAttributes(page, p);
    if (!IsAlternate(Value(attributes, "rel")) || !IsFeedType(Value(attributes, "type"))) continue;
    std::string href = DecodeReferences(Value(attributes, "href"));
    if (href.empty()) continue;
    std::string address = ResolveUrl(page_address, href);
    if (std::find(feeds.begin(), feeds.end(), address) == feeds.end()) feeds.push_back(address);
  }
  return feeds;
}

}  // namespace parlume
