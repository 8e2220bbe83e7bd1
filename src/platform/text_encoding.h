// SPDX-License-Identifier: GPL-3.0-or-later
// The encodings of the text files a user edits: the index, the changes file and
// KORALE.INI may come from a Linux editor in UTF-8 or in the program's
// Windows-1252. A UTF-8 byte-order mark is dropped, and valid UTF-8 that is not
// plain ASCII is taken as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace korale {

// Index, changes file and KORALE.INI may come from a Linux editor in UTF-8, or
// in the program's Windows-1252: a UTF-8 byte-order mark is dropped, and valid
// UTF-8 that is not plain ASCII is taken as UTF-8.

enum class TextEncoding { Cp1252, Utf8 };

struct DecodedText {
  std::string text;  // Windows-1252
  TextEncoding encoding = TextEncoding::Cp1252;
  bool byte_order_mark = false;
};
DecodedText DecodeText(std::string_view bytes);
// The encoding a file's bytes are in, and whether they open with a UTF-8 mark.
TextEncoding DetectEncoding(std::string_view bytes, bool* byte_order_mark = nullptr);
// Windows-1252 text in the given encoding.
std::string EncodeText(std::string_view cp1252, TextEncoding encoding);


}  // namespace korale
