// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: any address through SplitUrl. Beside not crashing, the parts
// must keep their promises: an upper-case scheme, a path that starts with "/"
// whenever there is one, and no blank or Latin-1 letter left unescaped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string address(reinterpret_cast<const char*>(data), size);
  parlume::UrlParts parts = parlume::SplitUrl(address);
  for (char c : parts.scheme) {
    if (c >= 'a' && c <= 'z') __builtin_trap();
  }
  if (!parts.path.empty() && parts.path[0] != '/') __builtin_trap();
  for (char c : parts.path) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b == ' ' || b >= 0xA0) __builtin_trap();
  }
  if (parts.host.find('/') != std::string::npos) __builtin_trap();
  return 0;
}
