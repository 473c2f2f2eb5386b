// The local clock: the saved text form and its strict reader, calendar arithmetic, and
// the system clock's time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/platform/clock.h"

namespace vantage {
namespace {

TEST(LocalDateTime, TextFormRoundTripsAndRejectsEverythingElse) {
  // The samples sit on edges of the calendar: a midnight, the last second of a day, a leap day and
  // the last year with four digits.
  const LocalDateTime samples[] = {{2026, 12, 23, 0, 0, 0}, {1999, 1, 1, 23, 59, 59}, {2028, 2, 29, 7, 5, 9},
                                   {9999, 12, 31, 12, 0, 0}};
  for (const LocalDateTime& t : samples) {
    LocalDateTime back;
    ASSERT_TRUE(LocalDateTime::Parse(t.ToText(), back)) << t.ToText();
    EXPECT_EQ(back, t);
  }
  EXPECT_EQ((LocalDateTime{2026, 3, 4, 5, 6, 7}.ToText()), "2026-03-04 05:06:07");

  // The first entries break the layout, the middle ones name a date or time that does not exist,
  // such as 31 April or 29 February in the non-leap 2027. The last three have the right length of
  // 19 characters but hold a sign, a shifted dash or a letter where a digit belongs.
  const char* bad[] = {"", "2026-12-23", "12/23/2026 00:00:00", "2026-12-23T00:00:00", "2026-12-23 00:00:00Z",
                       " 2026-12-23 00:00:00", "2026-13-01 00:00:00", "2026-00-10 00:00:00", "2026-04-31 00:00:00",
                       "2027-02-29 00:00:00", "2026-12-23 24:00:00", "2026-12-23 00:60:00", "2026-12-23 00:00:60",
                       "-026-12-23 00:00:00", "2026-1-023 00:00:00", "2026-12-23 0a:00:00"};
  for (const char* text : bad) {
    // Starting from odd values makes even a partial write by a failed parse visible.
    LocalDateTime out{1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(LocalDateTime::Parse(text, out)) << '"' << text << '"';
    EXPECT_EQ(out, (LocalDateTime{1, 2, 3, 4, 5, 6})) << "untouched after \"" << text << '"';
  }
}

TEST(LocalDateTime, CalendarArithmetic) {
  const LocalDateTime new_year_eve{2026, 12, 31, 23, 59, 30};
  EXPECT_EQ(new_year_eve.AddSeconds(45), (LocalDateTime{2027, 1, 1, 0, 0, 15}));
  EXPECT_EQ(new_year_eve.AddSeconds(-86400), (LocalDateTime{2026, 12, 30, 23, 59, 30}));
  EXPECT_EQ(new_year_eve.Date(), (LocalDateTime{2026, 12, 31, 0, 0, 0}));
  // 31 days of January and 28 of February make 59, so day 60 is 1 March.
  EXPECT_EQ(new_year_eve.AddDays(60).Date(), (LocalDateTime{2027, 3, 1, 0, 0, 0}));
  // DaysSince counts dates, not spans of 24 hours: little more than one day passes here, yet the
  // answer is 2.
  EXPECT_EQ((LocalDateTime{2028, 3, 1}).DaysSince(LocalDateTime{2028, 2, 28, 23, 59, 59}), 2);  // leap year
  EXPECT_EQ((LocalDateTime{2027, 1, 1, 0, 0, 1}).DaysSince(new_year_eve), 1);
  EXPECT_EQ(new_year_eve.DaysSince(LocalDateTime{2027, 1, 1}), -1);
  EXPECT_EQ((LocalDateTime{2027, 1, 1}).SecondsSince(new_year_eve), 30);
  EXPECT_EQ(new_year_eve.SecondsSince(LocalDateTime{2027, 1, 1, 0, 1, 0}), -90);
  // Before 1970 too.
  EXPECT_EQ((LocalDateTime{1969, 12, 31, 23, 0, 0}).AddSeconds(3600), (LocalDateTime{1970, 1, 1, 0, 0, 0}));
}

// The system clock reads the local time of the time zone the process runs in.
TEST(SystemClock, FollowsTheTimeZone) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "in a browser the zone is the browser's, and TZ does not change it";
#endif
  const char* old = std::getenv("TZ");
  // Copied before the first setenv, which may invalidate the pointer; afterwards old only tells
  // unset from set.
  const std::string saved = old ? old : "";
  auto read_in = [](const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
    return SystemClock().Now();
  };
  // Retried in case the second ticks between the two readings.
  std::int64_t difference = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const LocalDateTime utc = read_in("UTC0");
    // POSIX offsets are what is added to local time to get UTC, so -14 means 14 hours ahead.
    const LocalDateTime east = read_in("<+14>-14");
    difference = east.SecondsSince(utc);
    if (difference == 14 * 3600) break;
  }
  // Restored before the expectation, so later tests in this process see the zone they started
  // with.
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_EQ(difference, 14 * 3600);
}

}  // namespace
}  // namespace vantage
