// SPDX-License-Identifier: GPL-3.0-or-later
#include "feed_helpers.h"

#include <cstring>

#include "platform/text_conversion.h"

namespace feed_test {

namespace {

// Points at the faults vector of the Parse call in progress. It is set only while the sink is
// installed, so Collect never runs without a target.
std::vector<std::string>* collected = nullptr;

// Fault lines are converted from Windows-1252 to UTF-8 as they arrive, so tests can compare them
// with literals written in the source.
void Collect(std::string_view line) { collected->push_back(korale::Cp1252ToUtf8(line)); }

}  // namespace

// The sink and pointer are set before parsing and cleared after it, so a fault line from any later
// parse never reaches this call's returned vector.
Parsed Parse(std::string document, std::string_view address, bool in_block) {
  Parsed parsed{};
  collected = &parsed.faults;
  parlume::SetFaultLineSink(Collect);
  parlume::FeedParseResult result;
  if (in_block) {
    // In a block, closing tags and junk follow the document, but the view handed over stops at
    // document.size(). A parse that read past its end would find </channel></rss> and wrongly
    // close the feed.
    const std::string after = "</channel></rss><lixo>";
    parlume::TextBlock block(document.size() + after.size());
    std::memcpy(block.data(), document.data(), document.size());
    std::memcpy(block.data() + document.size(), after.data(), after.size());
    result = parlume::ParseFeedBody(std::string_view(block.data(), document.size()), parsed.channel, address);
  } else {
    result = parlume::ParseFeedBody(document, parsed.channel, address);
  }
  parlume::SetFaultLineSink(nullptr);
  collected = nullptr;
  parsed.kind = result.kind;
  parsed.clean = result.clean;
  return parsed;
}

// The body sits inside <channel>, after a UTF-8 declaration, and the document ends with a newline
// after </rss>.
std::string Rss(const std::string& channel_body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n" +
         channel_body + "\n</channel>\n</rss>\n";
}

std::string Atom(const std::string& feed_body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n" +
         feed_body + "\n</feed>\n";
}

// Used to turn expected Windows-1252 field text into UTF-8 before comparing it with test literals.
std::string Utf8(std::string_view cp1252) { return korale::Cp1252ToUtf8(cp1252); }

}  // namespace feed_test
