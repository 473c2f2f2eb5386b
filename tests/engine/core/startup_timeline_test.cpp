// The start-up timeline: phases in the order they end, from any thread, closed by the
// first frame so later work cannot blur what the player waited for.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/startup_timeline.h"

namespace vantage::startup {
namespace {

// The browser build has no threads: there every phase is the main thread's.
#if defined(__EMSCRIPTEN__)
constexpr bool kWorkers = false;
#else
constexpr bool kWorkers = true;
#endif

TEST(StartupTimeline, KeepsPhasesInOrderUntilTheFirstFrameAndFlagsWorkers) {
  MarkPhase("window open");
  if (kWorkers) {
    std::thread([] { MarkPhase("sounds decoded"); }).join();
  } else {
    MarkPhase("sounds decoded");
  }
  MarkPhase("scene loaded");
  const double shown = FirstFrameShown();
  MarkPhase("after the first frame");
  EXPECT_EQ(FirstFrameShown(), shown) << "the first frame is shown once";

  const std::vector<Mark> marks = Marks();
  ASSERT_EQ(marks.size(), 4u);
  EXPECT_EQ(marks[0].phase, "window open");
  EXPECT_EQ(marks[1].phase, "sounds decoded");
  EXPECT_EQ(marks[1].on_main, !kWorkers);
  EXPECT_TRUE(marks[2].on_main);
  EXPECT_EQ(marks[3].phase, "first frame presented");
  EXPECT_EQ(marks[3].ms, shown);
  for (std::size_t i = 1; i < marks.size(); ++i) EXPECT_GE(marks[i].ms, marks[i - 1].ms);
  EXPECT_GE(MsSinceStart(), shown);

  const std::string text = Describe();
  EXPECT_EQ(text.find("[worker] sounds decoded") != std::string::npos, kWorkers) << text;
  EXPECT_EQ(text.find("after the first frame"), std::string::npos) << text;
  // The process ran a little before its statics were made; never a negative time.
  EXPECT_GE(MsBeforeStart(), 0.0);
}

}  // namespace
}  // namespace vantage::startup
