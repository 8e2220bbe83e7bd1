// SPDX-License-Identifier: GPL-3.0-or-later
// The part of the tool's console output that every system shares.
#include "platform/tool_console.h"

namespace korale {

size_t WholeUtf8Prefix(std::string_view bytes) {
  // A sequence is cut only within its last three bytes: find the last lead
  // byte there and see whether all its continuation bytes arrived.
  size_t size = bytes.size();
  for (size_t back = 1; back <= 3 && back <= size; ++back) {
    unsigned char c = static_cast<unsigned char>(bytes[size - back]);
    if ((c & 0xC0) == 0x80) continue;
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

}  // namespace korale
