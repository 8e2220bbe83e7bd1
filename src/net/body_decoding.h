// SPDX-License-Identifier: GPL-3.0-or-later
// Undoing the Content-Encoding of an HTTP body: gzip and deflate, through zlib.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace parlume {

enum class BodyDecoding {
  Done,       // the body now holds the decoded bytes (or was not encoded)
  Broken,     // the compressed data is damaged or cut short
  TooLarge,   // the decoded body would pass the limit
  Unknown,    // an encoding this client never asks for
};

// Decodes `body` in place by the Content-Encoding value `encoding` (its
// blanks and capitals do not matter; empty and "identity" leave the body as
// it is). Never lets the decoded body grow past `max_bytes`; on any failure
// the body is emptied, so nothing half decoded is kept.
BodyDecoding DecodeBody(std::string_view encoding, std::string& body, size_t max_bytes);

}  // namespace parlume
