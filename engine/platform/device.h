#pragma once
// Facts about the device the game runs on, and the few services it asks of it.
// The desktop build reads what it can; everything is settable so tests can pose as
// another device (an Android phone with 512 MB of graphics memory, say). The local date
// and time are the engine's clock (engine/platform/clock.h).
#include <string>
#include <vector>

namespace vantage {

// Whether `url` may be handed to the system's browser: an http or https address with no
// spaces, quotes or control characters (it is data, never part of a command).
bool IsOpenableAddress(const std::string& url, std::string* why = nullptr);

class Device {
 public:
  virtual ~Device() = default;
  int graphics_memory_mb() const { return graphics_memory_mb_; }
  void set_graphics_memory_mb(int mb) { graphics_memory_mb_ = mb; }
  // "Linux", "Android", "Windows"...
  const std::string& platform() const { return platform_; }
  void set_platform(std::string p) { platform_ = std::move(p); }
  bool is_android() const { return platform_ == "Android"; }
  // The player's main pointer is a finger: a phone or a tablet, an app or a browser's page.
  bool touch_screen() const { return touch_screen_ || is_android(); }
  void set_touch_screen(bool touch) { touch_screen_ = touch; }
  const std::string& product_name() const { return product_name_; }
  int quality_level() const { return quality_level_; }
  void set_quality_level(int level) { quality_level_ = level; }
  // Seconds of idleness before the screen may sleep; kNeverSleep keeps it on, and
  // kSystemSleep leaves it to the system. A window turns it into the screen-saver switch.
  static constexpr int kNeverSleep = 0;
  static constexpr int kSystemSleep = -1;
  int sleep_timeout() const { return sleep_timeout_; }
  void set_sleep_timeout(int t) { sleep_timeout_ = t; }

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
  bool touch_screen_ = false;
  std::vector<std::string> opened_;
  std::vector<std::string> clipboard_;
};

}  // namespace vantage
