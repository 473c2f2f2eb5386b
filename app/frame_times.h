#pragma once
// Wall-clock frame times of the scene being played, for --dump-state: how smooth the run
// felt, where the game's own clock (fixed steps in scripted runs) cannot tell.
//
// The first frames of a scene are left out: they pay for loading, first-use shader builds
// and caches filling, which a player sees as the loading screen, not as stutter.
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantage {

class FrameTimes {
 public:
  static constexpr int kWarmUpFrames = 120;

  FrameTimes() { samples_ms_.reserve(4096); }

  // A new scene starts: what was measured belonged to the old one.
  void SceneStarted();
  // The wall-clock length of one frame of the current scene.
  void Record(double milliseconds);

  // The first frame reached the screen: its time since the process started is kept.
  void FirstFrameShown();
  // Milliseconds from process start to the first frame shown; 0 until one is.
  double first_frame_ms() const { return first_frame_ms_; }

  std::int64_t frames() const { return static_cast<std::int64_t>(samples_ms_.size()); }
  // {"frames", "meanMs", "p99Ms", "maxMs"}, all zero when no frame passed the warm-up,
  // and "firstFrameMs" (zero in a run that shows nothing).
  nlohmann::json ToJson() const;

 private:
  int seen_in_scene_ = 0;
  double first_frame_ms_ = 0;
  std::vector<double> samples_ms_;
};

}  // namespace vantage
