#pragma once
// Facts about the device the game runs on, and the few services it asks of it.
// The desktop build reads what it can; everything is settable so tests can pose as
// another device (an Android phone with 512 MB of graphics memory, say).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vantage {

// A local calendar date and time, with day arithmetic.
struct LocalDateTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  // Days since 1970-01-01 of the date part.
  std::int64_t DayNumber() const;
  static LocalDateTime FromDayNumber(std::int64_t days);
  LocalDateTime AddDays(int days) const;
  // "MM/DD/YYYY HH:MM:SS" — stable, parseable, written into the save.
  std::string ToText() const;
  static bool Parse(const std::string& text, LocalDateTime& out);
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class Device {
 public:
  virtual ~Device() = default;
  int graphics_memory_mb() const { return graphics_memory_mb_; }
  void set_graphics_memory_mb(int mb) { graphics_memory_mb_ = mb; }
  // "Linux", "Android", "Windows"...
  const std::string& platform() const { return platform_; }
  void set_platform(std::string p) { platform_ = std::move(p); }
  bool is_android() const { return platform_ == "Android"; }
  const std::string& product_name() const { return product_name_; }
  int quality_level() const { return quality_level_; }
  void set_quality_level(int level) { quality_level_ = level; }
  // 0 never sleeps.
  int sleep_timeout() const { return sleep_timeout_; }
  void set_sleep_timeout(int t) { sleep_timeout_ = t; }

  virtual LocalDateTime Now() const;
  // Opens a web address in the user's browser; only http(s) addresses are accepted.
  // Returns whether it was handed to the system. The headless device records it instead.
  virtual bool OpenAddress(const std::string& url);
  const std::vector<std::string>& opened_addresses() const { return opened_; }

 protected:
  int graphics_memory_mb_ = 2048;
  std::string platform_ = "Linux";
  std::string product_name_ = "Vantage";
  int quality_level_ = 3;
  int sleep_timeout_ = -1;
  std::vector<std::string> opened_;
};

// A device whose clock is set by hand (tests, bots) — time never moves by itself.
class FixedClockDevice : public Device {
 public:
  explicit FixedClockDevice(LocalDateTime now) : now_(now) {}
  LocalDateTime Now() const override { return now_; }
  void set_now(LocalDateTime now) { now_ = now; }

 private:
  LocalDateTime now_;
};

}  // namespace vantage
