#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace vantage::render {
namespace {

void SetError(std::string* error, std::string text) {
  if (error && error->empty()) *error = std::move(text);
}

std::string ValidateImage(const Image& image) {
  if (image.width <= 0 || image.height <= 0) return "image has no pixels";
  const auto expected = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
  if (image.rgba.size() != expected) {
    return "image of " + std::to_string(image.width) + "x" + std::to_string(image.height) + " holds " +
           std::to_string(image.rgba.size()) + " bytes, not " + std::to_string(expected);
  }
  return {};
}

// The six planes of a view volume (Gribb and Hartmann), each (normal, d) with the inside
// where dot(normal, p) + d >= 0.
struct Frustum {
  Vec4 planes[6];
  bool SphereOutside(const Vec3& centre, float radius) const {
    for (const Vec4& p : planes) {
      if (glm::dot(Vec3(p), centre) + p.w < -radius) return true;
    }
    return false;
  }
};

Frustum MakeFrustum(const Mat4& view_projection) {
  const Mat4 m = glm::transpose(view_projection);
  Frustum f;
  f.planes[0] = m[3] + m[0];
  f.planes[1] = m[3] - m[0];
  f.planes[2] = m[3] + m[1];
  f.planes[3] = m[3] - m[1];
  f.planes[4] = m[3] + m[2];
  f.planes[5] = m[3] - m[2];
  for (Vec4& p : f.planes) p /= glm::length(Vec3(p));
  return f;
}

struct WorldSphere {
  Vec3 centre{0};
  float radius = 0;
};

}  // namespace

MeshId Renderer::CreateMesh(const MeshData& mesh, std::string* error) {
  const std::string problem = ValidateMesh(mesh);
  if (!problem.empty()) {
    SetError(error, problem);
    return 0;
  }
  const MeshId id = next_mesh_++;
  meshes_[id] = ComputeBounds(mesh);
  UploadMesh(id, mesh);
  return id;
}

void Renderer::DestroyMesh(MeshId id) {
  if (meshes_.erase(id) != 0) ReleaseMesh(id);
}

const MeshBounds* Renderer::Bounds(MeshId id) const {
  const auto it = meshes_.find(id);
  return it == meshes_.end() ? nullptr : &it->second;
}

TextureId Renderer::CreateTexture(const Image& image, std::string* error) {
  const std::string problem = ValidateImage(image);
  if (!problem.empty()) {
    SetError(error, problem);
    return 0;
  }
  const TextureId id = next_texture_++;
  textures_[id] = 1;
  UploadTexture(id, image, false);
  return id;
}

bool Renderer::UpdateTexture(TextureId id, const Image& image, std::string* error) {
  if (textures_.count(id) == 0) {
    SetError(error, "texture " + std::to_string(id) + " does not exist; create it first");
    return false;
  }
  const std::string problem = ValidateImage(image);
  if (!problem.empty()) {
    SetError(error, problem);
    return false;
  }
  UploadTexture(id, image, true);
  return true;
}

void Renderer::DestroyTexture(TextureId id) {
  if (textures_.erase(id) != 0) ReleaseTexture(id);
}

bool Renderer::SaveScreenshot(const std::string& path, std::string* error) {
  Image image;
  std::string problem;
  if (!ReadPixels(&image, &problem)) {
    SetError(error, "cannot save screenshot '" + path + "': " + problem);
    return false;
  }
  if (path.empty()) {
    SetError(error, "cannot save a screenshot: no file name given");
    return false;
  }
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    SetError(error, "cannot write screenshot '" + path + "': is its folder there and writable?");
    return false;
  }
  return true;
}

bool Renderer::Render(const RenderFrame& frame, RenderStats* stats, std::string* error) {
  RenderStats local;
  RenderStats& s = stats ? *stats : local;
  s = RenderStats{};
  if (frame.pixel_width <= 0 || frame.pixel_height <= 0) {
    SetError(error, "frame size " + std::to_string(frame.pixel_width) + "x" + std::to_string(frame.pixel_height) +
                        " has no pixels; set pixel_width and pixel_height to the drawable size");
    return false;
  }
  for (std::size_t i = 0; i < frame.cameras.size(); ++i) {
    const std::string problem = ValidateCamera(frame.cameras[i]);
    if (!problem.empty()) {
      SetError(error, "camera " + std::to_string(i) + ": " + problem);
      return false;
    }
  }
  bool ok = true;

  // World bounds once per instance, shared by every camera.
  std::vector<WorldSphere> spheres(frame.instances.size());
  std::vector<bool> valid(frame.instances.size(), false);
  for (std::size_t i = 0; i < frame.instances.size(); ++i) {
    const MeshInstance& instance = frame.instances[i];
    const MeshBounds* bounds = Bounds(instance.mesh);
    if (!bounds || instance.layer < 0 || instance.layer >= kLayerCount) {
      ++s.instances_rejected;
      ok = false;
      SetError(error, bounds ? "instance " + std::to_string(i) + " is on layer " + std::to_string(instance.layer) +
                                   "; layers are 0..31"
                             : "instance " + std::to_string(i) + " uses mesh " + std::to_string(instance.mesh) +
                                   ", which does not exist (destroyed, or made by another renderer)");
      continue;
    }
    valid[i] = true;
    const Mat4& w = instance.world;
    const float scale = std::max({glm::length(Vec3(w[0])), glm::length(Vec3(w[1])), glm::length(Vec3(w[2]))});
    spheres[i] = {Vec3(w * Vec4(bounds->centre, 1)), bounds->radius * scale};
  }

  std::vector<std::uint32_t> order(frame.cameras.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return frame.cameras[a].depth < frame.cameras[b].depth; });

  std::vector<CameraPass> passes;
  for (std::uint32_t index : order) {
    const CameraView& camera = frame.cameras[index];
    if (!camera.enabled) continue;
    CameraPass pass;
    pass.camera = &camera;
    const auto px = [](float fraction, int size) { return static_cast<int>(std::lround(fraction * static_cast<float>(size))); };
    pass.viewport = {px(camera.viewport.x, frame.pixel_width), px(camera.viewport.y, frame.pixel_height),
                     std::max(1, px(camera.viewport.width, frame.pixel_width)),
                     std::max(1, px(camera.viewport.height, frame.pixel_height))};
    const float aspect = static_cast<float>(pass.viewport.width) / static_cast<float>(pass.viewport.height);
    pass.view = ViewMatrix(camera);
    pass.projection = ProjectionMatrix(camera, aspect);
    const Frustum frustum = MakeFrustum(pass.projection * pass.view);
    for (std::size_t i = 0; i < frame.instances.size(); ++i) {
      if (!valid[i]) continue;
      const MeshInstance& instance = frame.instances[i];
      if (!PassesLayerCull(camera, instance.layer, Vec3(instance.world[3])) ||
          frustum.SphereOutside(spheres[i].centre, spheres[i].radius)) {
        ++s.instances_culled;
        continue;
      }
      pass.instances.push_back(static_cast<std::uint32_t>(i));
    }
    for (std::size_t i = 0; i < frame.particles.size(); ++i) {
      const ParticleQuad& p = frame.particles[i];
      if (PassesLayerCull(camera, p.layer, p.position) && !frustum.SphereOutside(p.position, p.size)) {
        pass.particles.push_back(static_cast<std::uint32_t>(i));
      }
    }
    s.instances_drawn += static_cast<int>(pass.instances.size());
    s.particles_drawn += static_cast<int>(pass.particles.size());
    ++s.cameras_drawn;
    passes.push_back(std::move(pass));
  }

  std::vector<std::uint32_t> quads;
  for (std::size_t i = 0; i < frame.screen_quads.size(); ++i) {
    const TextureId texture = frame.screen_quads[i].texture;
    if (texture != 0 && textures_.count(texture) == 0) {
      ok = false;
      SetError(error, "screen quad " + std::to_string(i) + " uses texture " + std::to_string(texture) +
                          ", which does not exist");
      continue;
    }
    quads.push_back(static_cast<std::uint32_t>(i));
  }

  Draw(frame, passes, quads);
  return ok;
}

namespace {

// Keeps the books of the base class and draws nothing: tests, bots and benchmarks run
// the same frame building and culling as a windowed game.
class HeadlessRenderer final : public Renderer {
 public:
  const char* BackendName() const override { return "headless"; }
  bool ReadPixels(Image*, std::string* error) override {
    SetError(error, "the headless renderer has no pixels; run with a window "
                    "(or SDL_VIDEODRIVER=offscreen on a machine with no display)");
    return false;
  }

 protected:
  void UploadMesh(MeshId, const MeshData&) override {}
  void ReleaseMesh(MeshId) override {}
  void UploadTexture(TextureId, const Image&, bool) override {}
  void ReleaseTexture(TextureId) override {}
  void Draw(const RenderFrame&, const std::vector<CameraPass>&, const std::vector<std::uint32_t>&) override {}
};

}  // namespace

std::unique_ptr<Renderer> CreateHeadlessRenderer() { return std::make_unique<HeadlessRenderer>(); }

}  // namespace vantage::render
