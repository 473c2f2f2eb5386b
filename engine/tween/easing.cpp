/*
 * Turns a tween's elapsed fraction into an eased fraction, or into a fading offset for punches.
 * Both pin the ends first, so curves that merely come near their end value still finish exactly on
 * it.
 */
#include "engine/tween/easing.h"

#include <cmath>
#include <numbers>

namespace vantage {
namespace {
constexpr float kBackOvershoot = 1.70158f;
constexpr float kElasticPeriod = 0.3f;
constexpr float kPi = std::numbers::pi_v<float>;
}  // namespace

float Evaluate(Ease ease, float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutExpo:
      return 1 - std::pow(2.0f, -10 * t);
    case Ease::OutBack: {
      const float u = t - 1;
      // At t = 0.5, u is -0.5 and the result about 1.09, already past the target.
      return 1 + (kBackOvershoot + 1) * u * u * u + kBackOvershoot * u * u;
    }
    case Ease::OutElastic:
      return std::pow(2.0f, -10 * t) * std::sin((t - kElasticPeriod / 4) * (2 * kPi) / kElasticPeriod) + 1;
    case Ease::Spring:
      return (std::sin(kPi * t * (0.2f + 2.5f * t * t * t)) * std::pow(1 - t, 2.2f) + t) * (1 + 1.2f * (1 - t));
  }
  return t;
}

float Punch(float amplitude, float t) {
  if (t <= 0 || t >= 1) return 0;
  return amplitude * std::pow(2.0f, -10 * t) * std::sin(t * (2 * kPi) / kElasticPeriod);
}

}  // namespace vantage
