// SPDX-License-Identifier: GPL-3.0-or-later
// Splitting a feed address into what the HTTP client needs, and the
// percent-encoding of its path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parlume {

struct UrlParts {
  std::string scheme = "HTTP";  // upper case
  std::string host;             // without port
  int port = 80;                // 443 for "HTTPS" unless the address gives one
  std::string path;             // from the first "/" on, query included, encoded
  std::string fragment;         // after the first "#", without it
};

UrlParts SplitUrl(const std::string& address);

// A reference (a link, a redirect's Location) read against the address of the
// document it came from, by the usual web rules: one with a scheme of its own
// is returned as it is; "//host/...", "/path", "name", "?query", "#part" and
// "../" steps take what they lack from the base. A base without a scheme is
// read as HTTP, as SplitUrl reads it; an empty base leaves the reference as it is.
std::string ResolveUrl(std::string_view base, std::string_view reference);

// Whether the text begins with a scheme name and its colon ("http:", "mailto:").
bool HasUrlScheme(std::string_view text);

// Blanks and the Latin-1 letters 0xA0 to 0xFF become UTF-8 percent escapes;
// every other byte, "%" included, passes unchanged.
std::string EncodeUrlPath(std::string_view text);

// A whole decimal number with an optional sign, in 32-bit range; nothing for
// any other text. The network code reads ports, lengths and settings with it.
std::optional<int> ParseInteger(std::string_view text);

}  // namespace parlume
