// SPDX-License-Identifier: GPL-3.0-or-later
// Recognising a fetched document as RSS, Atom or neither, and reading an RSS
// channel into the feed model. The fault lines and the fault flag are shared
// with the Atom parser.
#pragma once

#include <string>
#include <string_view>

#include "feeds/feed_model.h"
#include "feeds/xml_scanner.h"

namespace parlume {

// Rdf is RSS 1.0: root rdf:RDF, its items beside the channel.
enum class FeedKind { None, Rss, Atom, Rdf };

// False at the start of each parse, true once it has written a fault line.
extern bool FeedFault;

// Writes the catalogue text of `key` followed by `name` as one line, without
// speech, and sets FeedFault.
void ReportFeedFault(std::string_view key, std::string_view name);

// Where fault lines go: the console window unless a tool or a fuzzer puts its
// own sink (nullptr puts the console back).
using FaultLineSink = void (*)(std::string_view line);
void SetFaultLineSink(FaultLineSink sink);

// Makes room in the channel's item list for the items whose end tags lie
// ahead in the text, so the list is not moved while it fills.
void ReserveItems(const XmlScanner& scanner, TRss& channel, std::string_view end_tag);

// Reads from the start of the text. RSS (either) leaves the scanner at the
// "channel" start tag, Atom at the "feed" start tag. For RSS, `root_base`
// (when given) receives the xml:base of the root element.
FeedKind DetectFeedKind(XmlScanner& scanner, std::string* root_base = nullptr);

// Entered at the "channel" start tag; true when no fault line was written.
// Relative item links are read against `base`, the document's own address
// (with the root's xml:base), when there is one.
bool ParseRssChannel(XmlScanner& scanner, TRss& channel, std::string_view base = {});
// The same for RSS 1.0: the channel, then the items and image after it.
bool ParseRdfChannel(XmlScanner& scanner, TRss& channel, std::string_view base = {});

// Shared with the Atom parser: an element name with a namespace prefix.
inline bool HasPrefix(std::string_view name) { return name.find(':') != std::string_view::npos; }

// Name comparison for the element tables. Names are short: most differ in
// length or in their first letters, and a loop beats a call to memcmp.
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace parlume
