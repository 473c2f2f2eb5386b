// The frame cap: frames held to their due times, a late frame made up by the next ones,
// a frame far behind starting the schedule over.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/frame_pacer.h"

namespace vantage::render {
namespace {

using std::chrono::milliseconds;

// Plays frames whose work takes the given times at 10 ms a frame; the times each
// frame gave way to the next, from the first frame's start.
std::vector<long> Ends(const std::vector<int>& work_ms) {
  FramePacer pacer;
  const FramePacer::Clock::time_point start{};
  FramePacer::Clock::time_point now = start;
  std::vector<long> ends;
  for (int work : work_ms) {
    now = pacer.Next(now + milliseconds(work), milliseconds(10));
    ends.push_back(static_cast<long>(std::chrono::duration_cast<milliseconds>(now - start).count()));
  }
  return ends;
}

TEST(FramePacer, HoldsFramesToTheirDueTimesAndMakesUpForALateOne) {
  struct Case {
    const char* what;
    std::vector<int> work_ms;
    std::vector<long> ends;
  };
  const Case cases[] = {
      // The first frame has no schedule yet; after it, one frame each 10 ms.
      {"quick frames", {4, 4, 4, 4}, {4, 14, 24, 34}},
      // A 16 ms frame ends 6 ms late; the next frames are shorter until the schedule is met
      // again, so four frames still take 40 ms.
      {"one late frame", {4, 16, 4, 4, 4}, {4, 20, 24, 34, 44}},
      {"late frames in a row", {4, 13, 13, 5, 5}, {4, 17, 30, 35, 44}},
      // More than a whole frame behind: no burst of frames to catch up, a new schedule.
      {"far behind", {4, 30, 4, 4}, {4, 34, 44, 54}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ends(c.work_ms), c.ends);
  }
}

TEST(FramePacer, ARestartForgetsTheSchedule) {
  FramePacer pacer;
  FramePacer::Clock::time_point now{};
  now = pacer.Next(now, milliseconds(10));
  pacer.Restart();
  // Without the restart this frame would be due at 10 ms; after it, it may end at once.
  const auto end = pacer.Next(now + milliseconds(1), milliseconds(10));
  EXPECT_EQ(end, now + milliseconds(1));
}

}  // namespace
}  // namespace vantage::render
