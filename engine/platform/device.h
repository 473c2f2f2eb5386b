#pragma once
// Facts about the device the game runs on, and the few services it asks of it.
// The desktop build reads what it can; everything is settable so tests can pose as
// another device (an Android phone with 512 MB of graphics memory, say). The local date
// and time are the engine's clock (engine/platform/clock.h).
#include <string>
#include <vector>

namespace vantage {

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

}  // namespace vantage
