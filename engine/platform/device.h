#pragma once
// Facts about the device the game runs on, and the few services it asks of it.
// The desktop build reads what it can; everything is settable so tests can pose as
// another device (an Android phone with 512 MB of graphics memory, say).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vantage {

// Whether `url` may be handed to the system's browser: an http or https address with no
// spaces, quotes or control characters (it is data, never part of a command).
bool IsOpenableAddress(const std::string& url, std::string* why = nullptr);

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
  // Seconds of idleness before the screen may sleep; kNeverSleep keeps it on, and
  // kSystemSleep leaves it to the system. A window turns it into the screen-saver switch.
  static constexpr int kNeverSleep = 0;
  static constexpr int kSystemSleep = -1;
  int sleep_timeout() const { return sleep_timeout_; }
  void set_sleep_timeout(int t) { sleep_timeout_ = t; }

  virtual LocalDateTime Now() const;
  // Opens a web address in the user's browser; only addresses IsOpenableAddress accepts.
  // Returns whether the system took it (false with a log line otherwise). This device
  // only records it: tests read opened_addresses().
  virtual bool OpenAddress(const std::string& url);
  const std::vector<std::string>& opened_addresses() const { return opened_; }
  // Puts text on the system clipboard; whether it was taken. This device records it.
  virtual bool SetClipboardText(const std::string& text);
  const std::vector<std::string>& clipboard_texts() const { return clipboard_; }

 protected:
  int graphics_memory_mb_ = 2048;
  std::string platform_ = "Linux";
  std::string product_name_ = "Vantage";
  int quality_level_ = 3;
  int sleep_timeout_ = kSystemSleep;
  std::vector<std::string> opened_;
  std::vector<std::string> clipboard_;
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
