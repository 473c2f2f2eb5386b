#pragma once
// Vectors, quaternions and the game's angle conventions.
//
// World axes: x right, y up, z forward. Euler angles are degrees: pitch about x, yaw
// about y, roll about z, applied roll, then pitch, then yaw. Positive pitch looks down,
// positive yaw turns right. An entity's forward is its rotated +z, right +x, up +y.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace vantage {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Linear RGBA, each 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr float kDegToRad = 0.017453292519943295f;
inline constexpr float kRadToDeg = 57.29577951308232f;

inline Quat QuatIdentity() { return Quat(1, 0, 0, 0); }

// Euler degrees (pitch, yaw, roll) to a rotation: yaw * pitch * roll.
inline Quat EulerToQuat(const Vec3& euler_degrees) {
  const Quat pitch = glm::angleAxis(euler_degrees.x * kDegToRad, Vec3(1, 0, 0));
  const Quat yaw = glm::angleAxis(euler_degrees.y * kDegToRad, Vec3(0, 1, 0));
  const Quat roll = glm::angleAxis(euler_degrees.z * kDegToRad, Vec3(0, 0, 1));
  return yaw * pitch * roll;
}

// The inverse of EulerToQuat, each angle in [0, 360) as an editor would show it.
Vec3 QuatToEuler(const Quat& q);

// Angle in degrees wrapped to (-180, 180].
float WrapAngle180(float degrees);

inline Vec3 Forward(const Quat& q) { return q * Vec3(0, 0, 1); }
inline Vec3 Right(const Quat& q) { return q * Vec3(1, 0, 0); }
inline Vec3 Up(const Quat& q) { return q * Vec3(0, 1, 0); }

// Rotation whose forward is `forward` and whose up is as close to `up` as it can be.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace vantage
