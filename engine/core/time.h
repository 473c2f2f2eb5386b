#pragma once
#include <cstdint>

namespace vantage {

// Game time is scaled by `scale`; unscaled time runs on at scale 0 (paused menus).
// During physics steps `delta` reads the fixed step, as a per-step callback expects.
struct Time {
  double time = 0;            // game seconds since start
  double unscaled_time = 0;
  float delta = 0;            // this frame's game time (or the fixed step in a physics step)
  float unscaled_delta = 0;
  float scale = 1;            // global time scale; 0 freezes game time
  float fixed_delta = 0.02f;  // physics step
  std::int64_t frame = 0;     // frames stepped so far; the first frame is 1
};

}  // namespace vantage
