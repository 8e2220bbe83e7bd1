// SPDX-License-Identifier: GPL-3.0-or-later
// Turning the HTML of a description into plain text to write and speak.
#pragma once

#include <string>
#include <string_view>

namespace parlume {

// Tags vanish, a few become line breaks (CR LF) or short marks, scripts are
// dropped and character references replaced. Never fails.
std::string HtmlToText(std::string_view text);
// The same as a view of a buffer that the next call reuses, for a caller that
// copies the text where it keeps it.
std::string_view HtmlToTextView(std::string_view text);

}  // namespace parlume
