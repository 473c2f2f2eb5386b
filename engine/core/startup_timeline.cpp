/*
 * Records when each start-up phase ended, as milliseconds on a steady clock whose zero is read
 * during static initialisation. Marks from different threads go into one mutex-guarded list until
 * the first frame closes it. Describe works on a copy of that list and puts the estimated time
 * before the zero point in front, as a negative figure.
 */
#include "engine/core/startup_timeline.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <unistd.h>
#endif

namespace vantage::startup {
namespace {

using Clock = std::chrono::steady_clock;

// Taken while the program's statics are set up, before main.
const Clock::time_point kStart = Clock::now();
const std::thread::id kMainThread = std::this_thread::get_id();

struct Timeline {
  std::mutex mutex;
  std::vector<Mark> marks;
  bool closed = false;
  double first_frame_ms = 0;
};

// Built on the first call, which the language makes safe even when threads race to it.
Timeline& TheTimeline() {
  static Timeline timeline;
  return timeline;
}

}  // namespace

double MsSinceStart() { return std::chrono::duration<double, std::milli>(Clock::now() - kStart).count(); }

double MsBeforeStart() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  // /proc/self/stat field 22: the start in clock ticks since boot. The command name
  // (field 2) is in parentheses and may hold spaces, so fields are counted after it.
  std::ifstream stat("/proc/self/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  // Field 3 begins two characters past the parenthesis; substr would throw if that lay beyond the
  // end.
  if (close == std::string::npos || close + 2 > text.size()) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long start_ticks = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 22) {
      start_ticks = std::strtoull(field.c_str(), nullptr, 10);
      break;
    }
  }
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  timespec boot{};
  if (start_ticks == 0 || ticks_per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return 0;
  const double now_ms = static_cast<double>(boot.tv_sec) * 1e3 + static_cast<double>(boot.tv_nsec) / 1e6;
  const double start_ms = static_cast<double>(start_ticks) * 1e3 / static_cast<double>(ticks_per_second);
  // At 100 ticks a second, start tick 9950 is 99500 ms; with now at 100000 and 120 ms since the
  // statics, 380 ms remain.
  const double before = now_ms - start_ms - MsSinceStart();
  return before > 0 && before < 60'000 ? before : 0;
#else
  return 0;
#endif
}

void MarkPhase(std::string_view phase) {
  // Read before locking, so waiting for the mutex does not count towards the phase.
  const double now = MsSinceStart();
  Timeline& t = TheTimeline();
  std::lock_guard lock(t.mutex);
  if (t.closed) return;
  t.marks.push_back({std::string(phase), now, std::this_thread::get_id() == kMainThread});
}

double FirstFrameShown() {
  // MarkPhase takes and releases the mutex itself, so it must run before the lock below:
  // std::mutex is not recursive.
  MarkPhase("first frame presented");
  Timeline& t = TheTimeline();
  std::lock_guard lock(t.mutex);
  if (!t.closed) {
    t.closed = true;
    t.first_frame_ms = t.marks.back().ms;
  }
  return t.first_frame_ms;
}

std::vector<Mark> Marks() {
  Timeline& t = TheTimeline();
  std::lock_guard lock(t.mutex);
  return t.marks;
}

std::string Describe() {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "%8.1f ms process start (its fork, in the kernel's 10 ms ticks): the loader and libraries\n", -MsBeforeStart());
  out += line;
  double last_main = 0;
  for (const Mark& m : Marks()) {
    std::snprintf(line, sizeof line, "%8.1f ms %+7.1f  %s%s\n", m.ms, m.ms - last_main, m.on_main ? "" : "[worker] ",
                  m.phase.c_str());
    out += line;
    // Main marks at 10 and 40 with a worker's at 25 print steps of +10, +15 and +30.
    if (m.on_main) last_main = m.ms;
  }
  return out;
}

}  // namespace vantage::startup
