// SPDX-License-Identifier: GPL-3.0-or-later
// Feed dates. Two forms are read: RFC 822 as RSS writes it (an optional
// weekday, day, English month abbreviation, two- or four-digit year, time,
// zone as an offset or a name) and ISO 8601 as Atom writes it (date, "T",
// time with optional fraction, "Z" or an offset). A date with a zone is moved
// to the user's local time through the C library's zone rules; one without a
// zone is taken as local already. Anything else is no date, and is given back
// untouched: the user hears what the feed wrote rather than a guess.
#include "text/dates.h"

#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace parlume {

namespace {

// Windows-1252 texts.
constexpr const char* kWeekdays[] = {"domingo", "segunda-feira", "ter\xE7" "a-feira", "quarta-feira",
                                     "quinta-feira", "sexta-feira", "s\xE1" "bado"};
constexpr const char* kMonths[] = {"janeiro", "fevereiro", "mar\xE7" "o", "abril", "maio", "junho",
                                   "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"};
constexpr const char* kMonthAbbreviations[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// RFC 822 zone names and their offsets in minutes.
constexpr struct {
  const char* name;
  int minutes;
} kZones[] = {
  {"GMT", 0}, {"UT", 0}, {"UTC", 0}, {"Z", 0},
  {"EST", -300}, {"EDT", -240}, {"CST", -360}, {"CDT", -300},
  {"MST", -420}, {"MDT", -360}, {"PST", -480}, {"PDT", -420},
};

struct Stamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool has_time = false;
  std::optional<int> zone_minutes;  // none: local time already
};

// A small reader over the text: digits, letters and expected characters.
struct Cursor {
  std::string_view text;
  size_t at = 0;

  bool End() const { return at >= text.size(); }
  char Peek() const { return End() ? '\0' : text[at]; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++at;
    return true;
  }
  void Blanks() {
    while (!End() && (text[at] == ' ' || text[at] == '\t')) ++at;
  }
  // Between `least` and `most` digits.
  std::optional<int> Number(size_t least, size_t most) {
    size_t start = at;
    int value = 0;
    while (!End() && at - start < most && text[at] >= '0' && text[at] <= '9') value = value * 10 + (text[at++] - '0');
    if (at - start < least) return std::nullopt;
    return value;
  }
  std::string Letters() {
    std::string word;
    while (!End() && ((text[at] >= 'A' && text[at] <= 'Z') || (text[at] >= 'a' && text[at] <= 'z'))) {
      char c = text[at++];
      word += (c >= 'a' ? static_cast<char>(c - 32) : c);
    }
    return word;
  }
};

// "+hhmm", "+hh:mm" or "+hh", after the sign.
std::optional<int> Offset(Cursor& in) {
  int sign = in.Take('-') ? -1 : (in.Take('+') ? 1 : 0);
  if (sign == 0) return std::nullopt;
  auto hours = in.Number(2, 2);
  if (!hours) return std::nullopt;
  in.Take(':');
  int minutes = in.Number(2, 2).value_or(0);
  if (*hours > 23 || minutes > 59) return std::nullopt;
  return sign * (*hours * 60 + minutes);
}

bool ReadTime(Cursor& in, Stamp& stamp) {
  auto hour = in.Number(1, 2);
  if (!hour || !in.Take(':')) return false;
  auto minute = in.Number(2, 2);
  if (!minute) return false;
  stamp.hour = *hour;
  stamp.minute = *minute;
  if (in.Take(':')) {
    auto second = in.Number(2, 2);
    if (!second) return false;
    stamp.second = *second;
    if (in.Take('.') || in.Take(',')) {
      if (!in.Number(1, 9)) return false;
    }
  }
  stamp.has_time = true;
  return true;
}

std::optional<Stamp> ReadRfc822(std::string_view text) {
  Cursor in{text};
  Stamp stamp;
  in.Blanks();
  if (!(in.Peek() >= '0' && in.Peek() <= '9')) {
    if (in.Letters().empty() || !in.Take(',')) return std::nullopt;  // the weekday: recomputed
    in.Blanks();
  }
  auto day = in.Number(1, 2);
  in.Blanks();
  std::string month = in.Letters();
  in.Blanks();
  auto year = in.Number(2, 4);
  if (!day || month.size() < 3 || !year) return std::nullopt;
  for (int m = 0; m < 12; ++m) {
    if (month.compare(0, 3, kMonthAbbreviations[m]) == 0) stamp.month = m + 1;
  }
  if (stamp.month == 0) return std::nullopt;
  stamp.day = *day;
  stamp.year = *year < 100 ? (*year < 50 ? 2000 + *year : 1900 + *year) : *year;
  in.Blanks();
  if (!ReadTime(in, stamp)) return std::nullopt;
  in.Blanks();
  if (in.Peek() == '+' || in.Peek() == '-') {
    stamp.zone_minutes = Offset(in);
    if (!stamp.zone_minutes) return std::nullopt;
  } else if (!in.End()) {
    std::string zone = in.Letters();
    for (const auto& z : kZones) {
      if (zone == z.name) stamp.zone_minutes = z.minutes;
    }
    if (!stamp.zone_minutes) return std::nullopt;
  }
  in.Blanks();
  return in.End() ? std::optional<Stamp>(stamp) : std::nullopt;
}

std::optional<Stamp> ReadIso8601(std::string_view text) {
  Cursor in{text};
  Stamp stamp;
  in.Blanks();
  auto year = in.Number(4, 4);
  if (!year || !in.Take('-')) return std::nullopt;
  auto month = in.Number(2, 2);
  if (!month || !in.Take('-')) return std::nullopt;
  auto day = in.Number(2, 2);
  if (!day) return std::nullopt;
  stamp.year = *year;
  stamp.month = *month;
  stamp.day = *day;
  if (in.Take('T') || in.Take('t') || in.Take(' ')) {
    if (!ReadTime(in, stamp)) return std::nullopt;
    if (in.Take('Z') || in.Take('z')) {
      stamp.zone_minutes = 0;
    } else if (in.Peek() == '+' || in.Peek() == '-') {
      stamp.zone_minutes = Offset(in);
      if (!stamp.zone_minutes) return std::nullopt;
    }
  }
  in.Blanks();
  return in.End() ? std::optional<Stamp>(stamp) : std::nullopt;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool Valid(const Stamp& s) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (s.year < 1 || s.month < 1 || s.month > 12 || s.day < 1) return false;
  int days = kDays[s.month - 1] + (s.month == 2 && IsLeap(s.year) ? 1 : 0);
  return s.day <= days && s.hour <= 23 && s.minute <= 59 && s.second <= 60;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::string SpokenDate(std::string_view text) {
  std::optional<Stamp> read = ReadRfc822(text);
  if (!read) read = ReadIso8601(text);
  if (!read || !Valid(*read)) return std::string(text);
  Stamp s = *read;
  int weekday;
  if (s.zone_minutes) {
    int64_t seconds = (DaysFromCivil(s.year, s.month, s.day) * 24 + s.hour) * 3600 + s.minute * 60LL +
                      s.second - *s.zone_minutes * 60LL;
    std::optional<korale::LocalTime> local = korale::LocalTimeAt(seconds);
    if (!local) return std::string(text);
    s.year = local->year;
    s.month = local->month;
    s.day = local->day;
    s.hour = local->hour;
    s.minute = local->minute;
    weekday = local->weekday;
  } else {
    // 1970-01-01 was a Thursday.
    weekday = static_cast<int>(((DaysFromCivil(s.year, s.month, s.day) % 7) + 11) % 7);
  }
  std::string spoken = std::string(kWeekdays[weekday]) + ", " + std::to_string(s.day) + " de " +
                       kMonths[s.month - 1] + " de " + std::to_string(s.year);
  if (s.has_time) {
    spoken += ", " + std::to_string(s.hour) + (s.hour == 1 ? " hora" : " horas");
    if (s.minute != 0) spoken += " e " + std::to_string(s.minute);
  }
  return spoken;
}

}  // namespace parlume
