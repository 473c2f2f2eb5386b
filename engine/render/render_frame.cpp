/*
 * Holds the camera arithmetic that the backends and picking share, as free functions that keep no
 * state. A world point goes through ViewMatrix into eye space and through ProjectionMatrix into
 * clip space, and WorldToViewport adds the divide and the shift to viewport fractions. The
 * matrices take the camera's numbers as they come, so ValidateCamera has to pass first: equal near
 * and far planes, for example, give no usable projection.
 */
#include "engine/render/render_frame.h"

#include <cmath>

namespace vantage::render {

Mat4 ViewMatrix(const CameraView& camera) {
  // The one place where our left-handed, z-forward world meets OpenGL's right-handed eye
  // space that looks down -z: into the camera's frame, then mirror z. Screen x and y keep
  // their sense, so front faces stay counter-clockwise on screen.
  const Mat4 to_camera = glm::mat4_cast(glm::conjugate(camera.rotation)) *
                         glm::translate(Mat4(1.0f), -camera.position);
  return glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * to_camera;
}

Mat4 ProjectionMatrix(const CameraView& camera, float aspect) {
  return glm::perspective(camera.fov_y_degrees * kDegToRad, aspect, camera.near_plane, camera.far_plane);
}

bool WorldToViewport(const CameraView& camera, float aspect, const Vec3& world, Vec3* out) {
  const Vec4 eye = ViewMatrix(camera) * Vec4(world, 1);
  // Eye space looks down -z, so a point in front has a negative z. Zero is turned away too: clip.w
  // equals -eye.z, and the divide below would be by zero.
  if (eye.z >= 0) return false;
  const Vec4 clip = ProjectionMatrix(camera, aspect) * eye;
  *out = Vec3(clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f, -eye.z);
  return true;
}

std::string ValidateCamera(const CameraView& camera) {
  // Written as a negated range so that NaN, which fails both comparisons, is reported as well.
  if (!(camera.fov_y_degrees > 0 && camera.fov_y_degrees < 180)) {
    return "camera field of view " + std::to_string(camera.fov_y_degrees) +
           " is outside 0..180 degrees (exclusive); use e.g. 60";
  }
  if (!(camera.near_plane > 0)) {
    return "camera near plane " + std::to_string(camera.near_plane) + " must be above 0; use e.g. 0.3";
  }
  if (!(camera.far_plane > camera.near_plane)) {
    return "camera far plane " + std::to_string(camera.far_plane) + " must lie beyond its near plane " +
           std::to_string(camera.near_plane);
  }
  for (int layer = 0; layer < kLayerCount; ++layer) {
    const float d = camera.layer_cull_distances[static_cast<std::size_t>(layer)];
    if (!(d >= 0) || !std::isfinite(d)) {
      return "camera cull distance of layer " + std::to_string(layer) + " is " + std::to_string(d) +
             "; use 0 (the far plane) or a positive distance";
    }
  }
  const ViewportRect& v = camera.viewport;
  if (!(v.width > 0 && v.height > 0)) return "camera viewport has no area; width and height must be above 0";
  return {};
}

bool PassesLayerCull(const CameraView& camera, int layer, const Vec3& position) {
  if (layer < 0 || layer >= kLayerCount) return false;
  if ((camera.culling_mask & (1u << static_cast<unsigned>(layer))) == 0) return false;
  const float limit = camera.layer_cull_distances[static_cast<std::size_t>(layer)];
  // Zero sets no limit, and the far plane is not tested here; the caller's frustum does that.
  if (limit <= 0) return true;
  const Vec3 offset = position - camera.position;
  // Squared lengths spare the root: with a limit of 50, an offset of (30, 0, 40) gives 2500 <=
  // 2500 and still passes.
  return glm::dot(offset, offset) <= limit * limit;
}

}  // namespace vantage::render
