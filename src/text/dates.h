// SPDX-License-Identifier: GPL-3.0-or-later
// Feed dates as a Portuguese speaker says them.
#pragma once

#include <string>
#include <string_view>

namespace parlume {

// A date of RFC 822 ("Thu, 13 Aug 2020 06:57:55 -0300") or ISO 8601
// ("2020-08-13T06:57:55-03:00") in the user's local time, as
// "quinta-feira, 13 de agosto de 2020, 6 horas e 57"; a date without a time
// of day has no hours. A text that is no such date comes back as written.
std::string SpokenDate(std::string_view text);

}  // namespace parlume
