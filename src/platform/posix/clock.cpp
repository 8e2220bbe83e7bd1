// SPDX-License-Identifier: GPL-3.0-or-later
// The local time from the POSIX clock, with its hundredths of a second.
#include "platform/clock.h"

#include <ctime>

namespace korale {

LocalTime CurrentLocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
          local.tm_hour,        local.tm_min,     local.tm_sec,  static_cast<int>(ts.tv_nsec / 10000000)};
}

std::optional<LocalTime> LocalTimeAt(int64_t seconds) {
  std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&moment, &local)) return std::nullopt;
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                   local.tm_hour,        local.tm_min,     local.tm_sec,  0};
}

}  // namespace korale
