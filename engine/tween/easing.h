#pragma once
// Easing curves: t is the elapsed fraction 0..1, the result the eased fraction
// (0 at t = 0, 1 at t = 1; out-back and out-elastic overshoot on the way).
namespace vantage {

enum class Ease { Linear, InQuad, OutExpo, OutBack, OutElastic, Spring };
enum class LoopType { None, Loop, PingPong };

float Evaluate(Ease ease, float t);
// Offset of a punch at fraction t: rises, overshoots and settles back to 0.
float Punch(float amplitude, float t);

}  // namespace vantage
