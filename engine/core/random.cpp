#include "engine/core/random.h"

namespace vantage {

int Random::Range(int min, int max) {
  if (max <= min) return min;
  std::uniform_int_distribution<int> dist(min, max - 1);
  return dist(engine_);
}

float Random::Range(float min, float max) {
  if (max <= min) return min;
  // uniform_real_distribution excludes its upper end; the game's float ranges include it.
  const double unit = static_cast<double>(engine_() >> 11) * (1.0 / 9007199254740991.0);
  return static_cast<float>(min + (max - min) * unit);
}

}  // namespace vantage
