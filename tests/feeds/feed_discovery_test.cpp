// SPDX-License-Identifier: GPL-3.0-or-later
#include "feeds/feed_discovery.h"

#include <gtest/gtest.h>

namespace {

using Feeds = std::vector<std::string>;

// Each case hands a page's markup to AnnouncedFeeds with kPage as the page's own address, and
// expects the exact list of feed addresses in page order, or an empty list when no link qualifies.
TEST(FeedDiscoveryTest, AnnouncedFeedsOfAPage) {
  constexpr const char* kPage = "https://jornal.example/noticias/index.html";
  // The second case mixes upper case, single quotes, bare values, a rel of several words and
  // "&amp;" read as "&". The same feed given twice appears once.
  struct Case {
    const char* what;
    const char* page;
    Feeds feeds;
  } cases[] = {
      {"one, absolute",
       "<html><head><link rel=\"alternate\" type=\"application/rss+xml\" title=\"RSS\" "
       "href=\"https://jornal.example/rss\"></head><body>x</body></html>",
       {"https://jornal.example/rss"}},
      {"two, relative, in page order, no repeats",
       "<HEAD><LINK REL='alternate stylesheet' TYPE='application/atom+xml' HREF='atom.xml'/>\n"
       "<link href=/feed?a=1&amp;b=2 type=application/rss+xml rel=alternate>\n"
       "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/feed?a=1&amp;b=2\">",
       {"https://jornal.example/noticias/atom.xml", "https://jornal.example/feed?a=1&b=2"}},
      {"none: other links, a comment, a type with parameters kept",
       "<link rel=\"stylesheet\" href=\"a.css\"><link rel=\"alternate\" hreflang=\"en\" href=\"/en/\">"
       "<!-- <link rel=\"alternate\" type=\"application/rss+xml\" href=\"/velho\"> -->"
       "<linkx rel=\"alternate\" type=\"application/rss+xml\" href=\"/nao\">",
       {}},
      {"a type with parameters, a protocol-relative address",
       "<link rel=alternate type=\"application/rss+xml; charset=utf-8\" href=\"//cdn.example/f.xml\">",
       {"https://cdn.example/f.xml"}},
      {"cut short", "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/x", {"https://jornal.example/x"}},
      {"no page at all", "", {}},
  };
  // The case label goes into the failure message, so a mismatch names the page that broke.
  for (const Case& c : cases) EXPECT_EQ(parlume::AnnouncedFeeds(c.page, kPage), c.feeds) << c.what;
}

}  // namespace
