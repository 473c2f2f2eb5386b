// A steady frame of the game allocates nothing on the heap: over a few hundred frames of a
// level in play and of the idle menu, not one call to operator new. Its own program, since
// it replaces the global allocator to count.
#include <gtest/gtest.h>

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/game/headless_game.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
// Where the first few counted allocations came from, for the failure message.
constexpr int kKeptTraces = 6;
constexpr int kTraceDepth = 14;
void* g_traces[kKeptTraces][kTraceDepth];
int g_trace_sizes[kKeptTraces];

void* Allocate(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) {
    const long n = g_allocations.fetch_add(1);
    if (n < kKeptTraces) {
      g_counting = false;  // backtrace itself must not be counted
      g_trace_sizes[n] = backtrace(g_traces[n], kTraceDepth);
      g_counting = true;
    }
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace vantage::testing {
namespace {

constexpr int kCountedFrames = 300;

class SteadyFrameAllocations : public HeadlessGame, public ::testing::Test {
 protected:
  void SetUp() override {
    void* warm[1];
    backtrace(warm, 1);  // its first call loads a library, which allocates
  }

  // Allocations over `frames` frames, leaving out frames that make or remove entities (a
  // car driving in is built from its template, which is loading, not a steady frame).
  long AllocationsOver(int frames) {
    g_allocations = 0;
    int steady = 0;
    for (int i = 0; i < frames; ++i) {
      const std::size_t entities = engine().live_entity_count();
      const long before = g_allocations.load();
      g_counting = true;
      app().Step();
      g_counting = false;
      if (engine().live_entity_count() != entities) {
        g_allocations = before;
      } else {
        ++steady;
      }
    }
    EXPECT_GE(steady, frames * 2 / 3) << "too few steady frames to judge";
    const long n = g_allocations.load();
    for (int t = 0; t < std::min<long>(n, kKeptTraces); ++t) {
      std::fprintf(stderr, "allocation %d of %ld:\n", t + 1, n);
      backtrace_symbols_fd(g_traces[t], g_trace_sizes[t], STDERR_FILENO);
    }
    return n;
  }
};

TEST_F(SteadyFrameAllocations, ALevelInPlay) {
  AppOptions options;
  options.level = 2;
  StartGame(options);
  // Through the loading screen and the first popups, to people walking and traffic driving.
  Frames(1200);
  EXPECT_EQ(AllocationsOver(kCountedFrames), 0);
}

TEST_F(SteadyFrameAllocations, TheIdleMenu) {
  // The local clock moves with the frames, so the bonus countdown ticks five times over the
  // counted frames however fast they run.
  AppOptions options;
  options.clock_start = "2027-01-01 09:00:00";
  StartGame(options);
  Frames(900);  // splash, then the menu with its endless pulses and the bonus countdown
  EXPECT_EQ(AllocationsOver(kCountedFrames), 0);
}

}  // namespace
}  // namespace vantage::testing
