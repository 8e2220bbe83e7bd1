// SPDX-License-Identifier: GPL-3.0-or-later
// The wall clock in the user's local time, as the spoken clock and the date
// read it.
#pragma once

#include <cstdint>
#include <optional>

namespace korale {

struct LocalTime {
  int year = 0;
  int month = 0;        // 1..12
  int day = 0;          // 1..31
  int weekday = 0;      // 0 Sunday .. 6 Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;   // 0..99
};

LocalTime CurrentLocalTime();
// A moment (seconds since 1970 in UTC) in local time; nothing when the system
// cannot convert it.
std::optional<LocalTime> LocalTimeAt(int64_t seconds);

}  // namespace korale
