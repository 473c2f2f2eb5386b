#pragma once
// Test signals and measurements on rendered stereo frames.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace vantage::audio::test {

inline std::shared_ptr<const AudioClip> Sine(double hz, double seconds, double amplitude, int rate = 44100,
                                             const std::string& name = "sine") {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  std::vector<std::int16_t> samples(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    samples[i] = static_cast<std::int16_t>(
        std::lround(amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
  }
  return std::make_shared<const AudioClip>(name, rate, 1, std::move(samples));
}

// Root mean square of the left channel over frames [from, to).
inline double Rms(const std::vector<float>& stereo, std::size_t from, std::size_t to) {
  to = std::min(to, stereo.size() / 2);
  if (from >= to) return 0;
  double sum = 0;
  for (std::size_t f = from; f < to; ++f) sum += double(stereo[2 * f]) * stereo[2 * f];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Sign changes of the left channel over frames [from, to), ignoring near-silence.
inline int ZeroCrossings(const std::vector<float>& stereo, std::size_t from, std::size_t to) {
  to = std::min(to, stereo.size() / 2);
  int count = 0;
  int last_sign = 0;
  for (std::size_t f = from; f < to; ++f) {
    const float v = stereo[2 * f];
    if (std::abs(v) < 1e-3f) continue;
    const int sign = v > 0 ? 1 : -1;
    if (last_sign != 0 && sign != last_sign) ++count;
    last_sign = sign;
  }
  return count;
}

}  // namespace vantage::audio::test
