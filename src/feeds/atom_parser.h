// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an Atom feed into the feed model, with the RSS parser's fault lines.
#pragma once

#include <string_view>

#include "feeds/feed_model.h"
#include "feeds/xml_scanner.h"

namespace parlume {

// Entered at the "feed" start tag; true when no fault line was written.
// Relative entry links are read against `base`, the document's own address,
// when there is one, and against xml:base where the feed gives it.
bool ParseAtomFeed(XmlScanner& scanner, TRss& channel, std::string_view base = {});

}  // namespace parlume
