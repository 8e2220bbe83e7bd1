// SPDX-License-Identifier: GPL-3.0-or-later
// Documents in UTF-16 made readable by the XML scanner, which reads UTF-8
// and single-byte encodings.
#pragma once

#include <string>
#include <string_view>

namespace parlume {

// A document in UTF-16 (marked by its byte-order mark, or beginning "<?" in
// UTF-16 without one) as UTF-8, its declaration then naming UTF-8; any other
// document is returned as it is. A broken surrogate becomes U+FFFD, which the
// scanner delivers as its mark for a missing character.
std::string DecodeUtf16Document(std::string body);
// The document is one that DecodeUtf16Document converts.
bool IsUtf16Document(std::string_view body);

}  // namespace parlume
