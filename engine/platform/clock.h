#pragma once
// The local wall clock: today's date and the time of day where the player is, with the
// calendar arithmetic the game needs (whole days between dates, a moment plus some
// seconds, the time left until a moment). The engine owns one clock; the running game
// reads the system's local time with its time zone, tests and bots set it by hand.
//
// Local times are wall-clock readings: differences between them are taken on the
// calendar, so a night when the clocks change still counts as one day and the time to
// midnight is what the wall clock shows.
#include <cstdint>
#include <string>

namespace vantage {

struct LocalDateTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;

  // Days since 1970-01-01 of the date part (negative before it).
  std::int64_t DayNumber() const;
  static LocalDateTime FromDayNumber(std::int64_t days);
  // Seconds since 1970-01-01 00:00:00 on the same wall clock.
  std::int64_t WallSeconds() const;
  static LocalDateTime FromWallSeconds(std::int64_t seconds);

  // The same date at 00:00:00.
  LocalDateTime Date() const;
  LocalDateTime AddDays(std::int64_t days) const;
  LocalDateTime AddSeconds(std::int64_t seconds) const;
  // Whole calendar days from `earlier`'s date to this one's (negative when it is later).
  std::int64_t DaysSince(const LocalDateTime& earlier) const;
  // Seconds from `earlier` to this moment (negative when it is later).
  std::int64_t SecondsSince(const LocalDateTime& earlier) const;

  // "YYYY-MM-DD HH:MM:SS": one fixed form whatever the player's language, so a value
  // written into the save reads back the same on any machine.
  std::string ToText() const;
  // Reads exactly the form ToText writes; false (and `out` untouched) for anything else,
  // impossible dates such as 31 April included.
  static bool Parse(const std::string& text, LocalDateTime& out);

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() const = 0;
  LocalDateTime Today() const { return Now().Date(); }
};

// The system clock in the time zone the system gives the process (TZ included).
class SystemClock final : public Clock {
 public:
  LocalDateTime Now() const override;
};

// A clock that shows what it was set to and moves only when told (tests, bots).
class SetClock final : public Clock {
 public:
  explicit SetClock(LocalDateTime now = {}) : now_(now) {}
  LocalDateTime Now() const override { return now_; }
  void Set(LocalDateTime now) { now_ = now; }
  void Advance(std::int64_t seconds) { now_ = now_.AddSeconds(seconds); }

 private:
  LocalDateTime now_;
};

}  // namespace vantage
