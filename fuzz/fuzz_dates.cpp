// SPDX-License-Identifier: GPL-3.0-or-later
// Feed dates over any bytes: no crash, and a text is either read as a date
// (a weekday, the day, " de ") or given back exactly as it came.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/dates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string spoken = parlume::SpokenDate(text);
  if (spoken != text && spoken.find(" de ") == std::string::npos) __builtin_trap();
  return 0;
}
