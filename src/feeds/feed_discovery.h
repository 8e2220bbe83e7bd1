// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the feed of a web page: sites announce it in their page's head with
// <link rel="alternate" type="application/rss+xml" href="...">.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace parlume {

// The RSS and Atom addresses the page announces, in page order and without
// repeats, each read against the page's own address. Empty for a page that
// announces none, and for anything that is no page.
std::vector<std::string> AnnouncedFeeds(std::string_view page, std::string_view page_address);

}  // namespace parlume
