// SPDX-License-Identifier: GPL-3.0-or-later
// The local time from Windows, with its hundredths of a second.
#include "platform/clock.h"

#include "platform/win32/windows_text.h"

namespace korale {

LocalTime CurrentLocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear,   now.wMonth,  now.wDay,    now.wDayOfWeek,
          now.wHour,   now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

}  // namespace korale
