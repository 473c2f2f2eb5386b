/*
 * Converts calendar dates to a signed day count from 1970-01-01 and back, and builds the other
 * date arithmetic on that pair. Wall seconds are the day count times 86400 plus the time of day,
 * so adding or subtracting moments is plain integer work with no time zone. Only SystemClock::Now
 * consults the zone. Parse also leans on the day count, to detect dates that do not exist.
 */
#include "engine/platform/clock.h"

#include <cstdio>
#include <ctime>

namespace vantage {
namespace {
constexpr std::int64_t kSecondsPerDay = 86400;

// Floor division, so times before 1970 land on the right day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The caller must have checked the length, since the text is indexed directly; `out` is written
// only when all `count` characters are digits.
bool ReadDigits(const std::string& text, std::size_t at, std::size_t count, int& out) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}
}  // namespace

// Civil-from-days and days-from-civil (proleptic Gregorian calendar).
std::int64_t LocalDateTime::DayNumber() const {
  // Years are counted from March, so a leap day falls at the year's end and shifts no later month:
  // 1970-01-01 belongs to year 1969, month index 10.
  const int y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned mp = static_cast<unsigned>(month + (month > 2 ? -3 : 9));
  // Days before a month that starts at March = 0: April (1) gives 155 / 5 = 31.
  const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

LocalDateTime LocalDateTime::FromDayNumber(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections remove leap days before dividing by 365. The last one matters on the final day
  // of a 400-year era: 146096 - 100 + 4 - 1 = 145999 gives year 399, not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  LocalDateTime out;
  out.year = static_cast<int>(y + (m <= 2 ? 1 : 0));
  out.month = static_cast<int>(m);
  out.day = static_cast<int>(d);
  return out;
}

std::int64_t LocalDateTime::WallSeconds() const {
  return DayNumber() * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

LocalDateTime LocalDateTime::FromWallSeconds(std::int64_t seconds) {
  const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
  // Floored days keep this within 0 to 86399: -1 second is day -1 with 86399 left, 1969-12-31
  // 23:59:59.
  const std::int64_t rest = seconds - days * kSecondsPerDay;
  LocalDateTime out = FromDayNumber(days);
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest / 60 % 60);
  out.second = static_cast<int>(rest % 60);
  return out;
}

LocalDateTime LocalDateTime::Date() const { return FromDayNumber(DayNumber()); }

LocalDateTime LocalDateTime::AddDays(std::int64_t days) const {
  LocalDateTime out = FromDayNumber(DayNumber() + days);
  out.hour = hour;
  out.minute = minute;
  out.second = second;
  return out;
}

LocalDateTime LocalDateTime::AddSeconds(std::int64_t seconds) const { return FromWallSeconds(WallSeconds() + seconds); }

std::int64_t LocalDateTime::DaysSince(const LocalDateTime& earlier) const { return DayNumber() - earlier.DayNumber(); }

std::int64_t LocalDateTime::SecondsSince(const LocalDateTime& earlier) const {
  return WallSeconds() - earlier.WallSeconds();
}

std::string LocalDateTime::ToText() const {
  char buf[48];
  // Years 0 to 9999 fill the 19 characters Parse requires.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return buf;
}

bool LocalDateTime::Parse(const std::string& text, LocalDateTime& out) {
  // Position by position: no sign, space or locale may slip in the way scanf lets them.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return false;
  // Fields are gathered in a local copy so a failure halfway leaves `out` alone.
  LocalDateTime t;
  if (!ReadDigits(text, 0, 4, t.year) || !ReadDigits(text, 5, 2, t.month) || !ReadDigits(text, 8, 2, t.day) ||
      !ReadDigits(text, 11, 2, t.hour) || !ReadDigits(text, 14, 2, t.minute) || !ReadDigits(text, 17, 2, t.second))
    return false;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59) return false;
  // A day past the month's end rolls over: 31 April comes back as 1 May, and 1 differs from 31.
  if (FromDayNumber(t.DayNumber()).day != t.day) return false;  // 31 April and such
  out = t;
  return true;
}

LocalDateTime SystemClock::Now() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);  // applies the process's time zone (TZ, /etc/localtime)
  LocalDateTime t;
  // tm_year counts from 1900 and tm_mon from 0.
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  // A leap second reads as the last second of its minute.
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return t;
}

}  // namespace vantage
