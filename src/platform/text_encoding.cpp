// SPDX-License-Identifier: GPL-3.0-or-later
// Which encoding a user's text file is in. A Linux editor writes UTF-8, perhaps
// with a byte-order mark; the program's own files are Windows-1252. Valid UTF-8
// that is not plain ASCII is taken as UTF-8, since Windows-1252 text with
// accents is almost never valid UTF-8 by chance.
#include "platform/text_encoding.h"

#include "platform/text_conversion.h"

namespace korale {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TextEncoding DetectEncoding(std::string_view bytes, bool* byte_order_mark) {
  bool mark = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (byte_order_mark) *byte_order_mark = mark;
  if (mark) bytes.remove_prefix(kByteOrderMark.size());
  bool ascii = true;
  for (unsigned char b : bytes) ascii = ascii && b < 0x80;
  return !ascii && IsUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp1252;
}

DecodedText DecodeText(std::string_view bytes) {
  DecodedText decoded;
  decoded.encoding = DetectEncoding(bytes, &decoded.byte_order_mark);
  if (decoded.byte_order_mark) bytes.remove_prefix(kByteOrderMark.size());
  decoded.text = decoded.encoding == TextEncoding::Utf8 ? Utf8ToCp1252(bytes) : std::string(bytes);
  return decoded;
}

std::string EncodeText(std::string_view cp1252, TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 ? Cp1252ToUtf8(cp1252) : std::string(cp1252);
}

}  // namespace korale
