// The desktop device finds the browser helper on $PATH itself, since SDL reports an
// address as opened even when xdg-open is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/render/desktop_device.h"

namespace vantage::render {
namespace {

class PathGuard {
 public:
  explicit PathGuard(const std::string& path) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    setenv("PATH", path.c_str(), 1);
  }
  ~PathGuard() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(DesktopDeviceTest, TheBrowserHelperIsLookedForOnThePathAndItsAbsenceIsAFailure) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vantage_desktop_device_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "xdg-open");  // a folder by that name is no program
  const fs::path plain = dir / "bin" / "xdg-open";
  std::ofstream(plain) << "#!/bin/sh\n";
  {
    PathGuard path((dir / "none").string() + ":" + dir.string() + ":" + (dir / "bin").string());
    EXPECT_EQ(FindProgramOnPath("xdg-open"), "") << "not executable yet";
    chmod(plain.c_str(), 0755);
    EXPECT_EQ(FindProgramOnPath("xdg-open"), plain.string());
    EXPECT_EQ(FindProgramOnPath("../bin/xdg-open"), "") << "a name, never a path";
  }
  {
    PathGuard path((dir / "none").string());
    DesktopDevice device;
    EXPECT_FALSE(device.OpenAddress("https://store.example/vantage")) << "no xdg-open: not opened";
    EXPECT_FALSE(device.OpenAddress("file:///etc/passwd"));
    EXPECT_TRUE(device.opened_addresses().empty());
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vantage::render
