// Reading an Atom feed into the feed model, with the RSS parser's fault lines.
#pragma once

#include "feeds/feed_model.h"
#include "feeds/xml_scanner.h"

namespace parlume {

// Entered at the "feed" start tag; true when no fault line was written.
bool ParseAtomFeed(XmlScanner& scanner, TRss& channel);

}  // namespace parlume
