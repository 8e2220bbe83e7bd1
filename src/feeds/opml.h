// SPDX-License-Identifier: GPL-3.0-or-later
// OPML, the outline documents in which feed readers exchange their lists of
// feeds: reading one into categories and channels, and writing the index as one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace parlume {

struct OpmlChannel {
  std::string name;
  std::string address;
  bool operator==(const OpmlChannel&) const = default;
};

struct OpmlCategory {
  std::string name;
  std::vector<OpmlChannel> channels;
  bool operator==(const OpmlCategory&) const = default;
};

// Whether the document's root element is "opml", whatever its file is called.
bool IsOpml(std::string_view document);

// Every outline with an address becomes a channel named by its text (else its
// title, else its address's host), in the category of the nearest enclosing
// outline that has a name, or "Importados" at the top. Folders without feeds
// are kept as empty categories. Names come out in Windows-1252, in document
// order; a category named twice is one category.
std::vector<OpmlCategory> ReadOpml(std::string document);

// An OPML 2.0 document in UTF-8 from names in Windows-1252.
std::string WriteOpml(const std::vector<OpmlCategory>& categories);

}  // namespace parlume
