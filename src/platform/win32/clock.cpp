// SPDX-License-Identifier: GPL-3.0-or-later
// The local time from Windows, with its hundredths of a second. A moment is
// converted by the C library, which follows the system's zone unless TZ says
// otherwise.
#include "platform/clock.h"

#include "platform/win32/windows_text.h"

#include <ctime>

namespace korale {

LocalTime CurrentLocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear,   now.wMonth,  now.wDay,    now.wDayOfWeek,
          now.wHour,   now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

std::optional<LocalTime> LocalTimeAt(int64_t seconds) {
  __time64_t moment = seconds;
  std::tm local{};
  if (_localtime64_s(&local, &moment) != 0) return std::nullopt;
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                   local.tm_hour,        local.tm_min,     local.tm_sec,  0};
}

}  // namespace korale
