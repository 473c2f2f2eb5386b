#pragma once
// The game's one seedable random source. Integer ranges exclude the upper bound
// (Range(13, 17) gives 13..16); float ranges include both bounds.
#include <cstdint>
#include <random>

namespace vantage {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1) : engine_(seed) {}
  void Seed(std::uint64_t seed) { engine_.seed(seed); }
  // min when max <= min.
  int Range(int min, int max);
  float Range(float min, float max);
  // 0..1 inclusive.
  float Value() { return Range(0.0f, 1.0f); }

 private:
  std::mt19937_64 engine_;
};

}  // namespace vantage
