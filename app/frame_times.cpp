#include "app/frame_times.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include "engine/core/log.h"
#include "engine/core/startup_timeline.h"

namespace vantage {

void FrameTimes::FirstFrameShown() {
  if (first_frame_ms_ > 0) return;
  // Counted from the program's statics, as close to the start of the process as portable
  // code gets (the loader's own work, about a millisecond, comes before it).
  first_frame_ms_ = startup::FirstFrameShown();
  if (log::Verbose()) log::Debug("start-up, in milliseconds since the statics were set up:\n", startup::Describe());
}

void FrameTimes::SceneStarted() {
  seen_in_scene_ = 0;
  samples_ms_.clear();
}

void FrameTimes::Record(double milliseconds) {
  if (seen_in_scene_ < kWarmUpFrames) {
    ++seen_in_scene_;
    return;
  }
  samples_ms_.push_back(milliseconds);
}

nlohmann::json FrameTimes::ToJson() const {
  nlohmann::json j = {{"frames", frames()}, {"meanMs", 0.0}, {"p99Ms", 0.0}, {"maxMs", 0.0},
                      {"firstFrameMs", first_frame_ms_}};
  if (samples_ms_.empty()) return j;
  std::vector<double> sorted = samples_ms_;
  std::sort(sorted.begin(), sorted.end());
  const double n = static_cast<double>(sorted.size());
  // Nearest rank: the smallest time that at least 99 % of the frames stay within.
  const std::size_t rank = static_cast<std::size_t>(std::ceil(0.99 * n));
  j["meanMs"] = std::accumulate(sorted.begin(), sorted.end(), 0.0) / n;
  j["p99Ms"] = sorted[std::max<std::size_t>(rank, 1) - 1];
  j["maxMs"] = sorted.back();
  return j;
}

}  // namespace vantage
