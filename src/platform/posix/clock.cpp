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

}  // namespace korale
