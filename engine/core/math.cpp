#include "engine/core/math.h"

#include <cmath>

namespace vantage {

float WrapAngle180(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a <= -180.0f) a += 360.0f;
  return a;
}

static float Wrap360(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a < 0) a += 360.0f;
  if (a >= 360.0f) a -= 360.0f;
  return a == 0.0f ? 0.0f : a;  // no -0 in what editors and state dumps show
}

Vec3 QuatToEuler(const Quat& q_in) {
  // R = Ry(yaw) * Rx(pitch) * Rz(roll). Read the angles off the rotation matrix.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q_in));
  // glm is column-major: m[col][row].
  const float sin_pitch = -m[2][1];
  float pitch, yaw, roll;
  if (std::fabs(sin_pitch) > 0.99999f) {
    // Looking straight up or down: yaw and roll share one axis; keep roll 0.
    pitch = std::copysign(90.0f, sin_pitch);
    yaw = std::atan2(-m[0][2], m[0][0]) * kRadToDeg;
    roll = 0;
  } else {
    pitch = std::asin(sin_pitch) * kRadToDeg;
    yaw = std::atan2(m[2][0], m[2][2]) * kRadToDeg;
    roll = std::atan2(m[0][1], m[1][1]) * kRadToDeg;
  }
  return {Wrap360(pitch), Wrap360(yaw), Wrap360(roll)};
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  const float len = glm::length(forward);
  if (len < 1e-6f) return QuatIdentity();
  const Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(0, 0, 1), f);  // forward parallel to up
  if (glm::length(r) < 1e-6f) r = Vec3(1, 0, 0);
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m;
  m[0] = r;
  m[1] = u;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}

}  // namespace vantage
