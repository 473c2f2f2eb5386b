/*
 * Turns a RenderFrame into the sorted, culled list of camera passes that a backend draws, and
 * keeps the tables of live meshes and textures. Render checks the frame, computes one bounding
 * sphere per instance, orders the cameras by depth, fills a pass for the ones that can be seen,
 * and hands passes, quads and a scene digest to the backend's Draw. Meshes and textures have to be
 * created before a frame names them, since Render looks their ids up in those tables. The scratch
 * lists are members reused from frame to frame, so a steady scene stops allocating. A headless
 * backend at the end goes through the same steps without drawing.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace vantage::render {
namespace {

// The first message wins: text already in `error` stays, so a caller sees the earliest problem and
// must pass in an empty string. A null `error` is allowed.
void SetError(std::string* error, std::string text) {
  if (error && error->empty()) *error = std::move(text);
}

std::string ValidateImage(const Image& image) {
  if (image.width <= 0 || image.height <= 0) return "image has no pixels";
  // Four bytes a pixel with no padding between rows. The sides are widened before multiplying, so
  // a large image does not overflow int.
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
  // Errs on the side of drawing: a sphere near a corner can be outside the volume and still not
  // lie wholly behind one plane, and then it is kept.
  bool SphereOutside(const Vec3& centre, float radius) const {
    for (const Vec4& p : planes) {
      if (glm::dot(Vec3(p), centre) + p.w < -radius) return true;
    }
    return false;
  }
};

Frustum MakeFrustum(const Mat4& view_projection) {
  // glm stores columns, so after the transpose m[i] is row i of the matrix, which is what the
  // plane sums need.
  const Mat4 m = glm::transpose(view_projection);
  Frustum f;
  f.planes[0] = m[3] + m[0];
  f.planes[1] = m[3] - m[0];
  f.planes[2] = m[3] + m[1];
  f.planes[3] = m[3] - m[1];
  f.planes[4] = m[3] + m[2];
  f.planes[5] = m[3] - m[2];
  // Scaling each normal to unit length makes the plane value a distance in world units, which
  // SphereOutside compares with a radius.
  for (Vec4& p : f.planes) p /= glm::length(Vec3(p));
  return f;
}

// Behind a scope whose surround hides everything around the lens, a camera under the
// interface shows only the lens's square: this maps that square of the camera's viewport
// (a little grown, for its edge pixels) onto the whole of clip space, so the frustum built
// from it culls what only the surround would cover. Identity otherwise.
Mat4 LensCrop(const RenderFrame& frame, int viewport_x, int viewport_y, int viewport_w, int viewport_h,
              bool over_interface) {
  const ScopeOverlay& scope = frame.scope;
  // A surround that is even slightly transparent lets the view show through, so nothing may be
  // cropped then. Cameras over the interface are not cropped either.
  if (!scope.enabled || scope.surround.a < 1.0f || over_interface) return Mat4(1.0f);
  const float w = static_cast<float>(frame.pixel_width), h = static_cast<float>(frame.pixel_height);
  // At 1920x1080 with a radius of 0.45 this is 486 + 2 = 488 pixels. For a centred lens and a full
  // viewport, x then runs from about -0.508 to 0.508 and y from about -0.904 to 0.904.
  const float radius = std::max(1.0f, scope.radius * std::min(w, h)) + 2.0f;
  const float cx = scope.centre.x * w, cy = scope.centre.y * h;
  const float vx = static_cast<float>(viewport_x), vy = static_cast<float>(viewport_y);
  const float vw = static_cast<float>(viewport_w), vh = static_cast<float>(viewport_h);
  // The lens's square in the viewport's normalised coordinates, kept inside it.
  const float x0 = std::clamp((cx - radius - vx) / vw * 2 - 1, -1.0f, 1.0f);
  const float x1 = std::clamp((cx + radius - vx) / vw * 2 - 1, -1.0f, 1.0f);
  const float y0 = std::clamp((cy - radius - vy) / vh * 2 - 1, -1.0f, 1.0f);
  const float y1 = std::clamp((cy + radius - vy) / vh * 2 - 1, -1.0f, 1.0f);
  // A lens wholly beside this viewport clamps both sides to the same edge. The identity avoids
  // dividing by that zero width and leaves the camera with its ordinary culling.
  if (x1 - x0 < 1e-4f || y1 - y0 < 1e-4f) return Mat4(1.0f);
  Mat4 crop(1.0f);
  crop[0][0] = 2 / (x1 - x0);
  crop[1][1] = 2 / (y1 - y0);
  // The offset sits in the last column, so it is multiplied by w and still holds after the
  // perspective divide: x0 lands on -1 and x1 on 1.
  crop[3][0] = -(x0 + x1) / (x1 - x0);
  crop[3][1] = -(y0 + y1) / (y1 - y0);
  return crop;
}

// FNV-1a over the words of a frame; floats go in by their bits, so any change shows.
class Digest {
 public:
  void Add(std::uint32_t word) {
    // Bytes are taken from the lowest up by shifting, so the result does not depend on the
    // machine's byte order.
    for (int shift = 0; shift < 32; shift += 8) {
      value_ ^= (word >> shift) & 0xffu;
      value_ *= 0x100000001b3ull;
    }
  }
  void Add(float f) {
    std::uint32_t bits;
    // Copying the bits, not converting the value, keeps tiny differences; it also means 0.0 and
    // -0.0 give different digests.
    std::memcpy(&bits, &f, sizeof bits);
    Add(bits);
  }
  void Add(int i) { Add(static_cast<std::uint32_t>(i)); }
  void Add(bool b) { Add(b ? 1u : 0u); }
  void Add(const Vec3& v) { Add(v.x), Add(v.y), Add(v.z); }
  void Add(const Quat& q) { Add(q.x), Add(q.y), Add(q.z), Add(q.w); }
  void Add(const Color& c) { Add(c.r), Add(c.g), Add(c.b), Add(c.a); }
  void Add(const Mat4& m) {
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) Add(m[c][r]);
    }
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

}  // namespace

const char* QualityName(RenderQuality quality) { return quality == RenderQuality::Low ? "low" : "default"; }

bool ParseQuality(std::string_view text, RenderQuality* out) {
  if (text == "low") *out = RenderQuality::Low;
  else if (text == "default") *out = RenderQuality::Default;
  else return false;
  return true;
}

QualitySettings SettingsFor(RenderQuality quality) {
  // Settings not named here keep the defaults of QualitySettings.
  if (quality == RenderQuality::Low) return {.render_scale = 0.5f, .vertex_lit_distance = true};
  return {};
}

// Covers the cameras, instances, light, particles and the scope's shape. Screen quads, the bleed,
// the dimmer and the reticle are left out, so a change in those alone gives the same digest. A new
// field that alters the 3D picture has to be added here, or two different scenes would look equal
// to a backend that compares digests.
std::uint64_t Renderer::SceneDigest(const RenderFrame& frame, RenderQuality quality) {
  Digest d;
  d.Add(frame.pixel_width), d.Add(frame.pixel_height), d.Add(static_cast<int>(quality));
  // List lengths go in ahead of their elements, so items moving from one list to the next cannot
  // produce the same run of words.
  d.Add(static_cast<std::uint32_t>(frame.cameras.size()));
  for (const CameraView& c : frame.cameras) {
    d.Add(c.position), d.Add(c.rotation), d.Add(c.fov_y_degrees), d.Add(c.near_plane), d.Add(c.far_plane);
    for (float cull : c.layer_cull_distances) d.Add(cull);
    d.Add(c.culling_mask), d.Add(c.enabled), d.Add(c.depth), d.Add(static_cast<int>(c.clear)), d.Add(c.clear_color);
    d.Add(c.viewport.x), d.Add(c.viewport.y), d.Add(c.viewport.width), d.Add(c.viewport.height);
  }
  d.Add(static_cast<std::uint32_t>(frame.instances.size()));
  for (const MeshInstance& m : frame.instances) {
    d.Add(m.mesh), d.Add(m.material.color), d.Add(static_cast<int>(m.material.texture));
    d.Add(static_cast<int>(m.material.mapping)), d.Add(m.material.texture_scale), d.Add(m.material.unlit);
    d.Add(m.world), d.Add(m.layer);
  }
  const Environment& e = frame.environment;
  d.Add(e.sun_direction), d.Add(e.sun_color), d.Add(e.sun_intensity), d.Add(e.ambient), d.Add(e.fog_enabled);
  d.Add(e.fog_color), d.Add(e.fog_start), d.Add(e.fog_end), d.Add(e.sky_top), d.Add(e.sky_horizon), d.Add(e.sky_ground);
  // The scope's opaque surround decides which part of the view is drawn at all.
  d.Add(frame.scope.enabled);
  if (frame.scope.enabled) d.Add(frame.scope.centre.x), d.Add(frame.scope.centre.y), d.Add(frame.scope.radius), d.Add(frame.scope.surround);
  d.Add(static_cast<std::uint32_t>(frame.particles.size()));
  for (const ParticleQuad& p : frame.particles) {
    d.Add(p.position), d.Add(p.size), d.Add(p.color), d.Add(p.additive), d.Add(p.layer);
  }
  return d.value();
}

// Returns 0 when the mesh fails validation, before an id is used up. The bounds are recorded here
// because Render culls with them and never looks at the vertices again.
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
  // The erase count guards the backend: an id that is unknown, 0 or already destroyed releases
  // nothing.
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
  // The last argument tells the backend whether the texture already exists: false here, true from
  // UpdateTexture.
  UploadTexture(id, image, false);
  return id;
}

// Replaces the pixels under the same id, so quads that name it stay valid. On failure the upload
// is not reached and the old picture stays. The former size is not kept here, so an image of
// another size passes these checks.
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
  // The reason is gathered in a separate string so that it can be joined to the path. SetError
  // would otherwise keep the bare reason and drop the fuller message.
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

// Two kinds of failure return false. A frame without pixels or a camera that fails ValidateCamera,
// even a disabled one, stops the frame before anything is drawn. A bad instance or quad is
// skipped, the rest is drawn, and the false result and the first error still report it.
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
  const std::size_t instance_count = frame.instances.size();
  // Both lists run parallel to frame.instances. A rejected instance leaves an old sphere behind in
  // its slot, so valid_ must be checked before spheres_ is read.
  spheres_.resize(instance_count);
  valid_.assign(instance_count, 0);
  for (std::size_t i = 0; i < instance_count; ++i) {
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
    valid_[i] = 1;
    const Mat4& w = instance.world;
    // The column lengths are the scales along the three axes, and the largest keeps the sphere
    // around the mesh: a radius of 0.5 under a scale of (1, 3, 2) becomes 1.5.
    const float scale = std::max({glm::length(Vec3(w[0])), glm::length(Vec3(w[1])), glm::length(Vec3(w[2]))});
    spheres_[i] = {Vec3(w * Vec4(bounds->centre, 1)), bounds->radius * scale};
  }

  camera_order_.resize(frame.cameras.size());
  std::iota(camera_order_.begin(), camera_order_.end(), 0u);
  // Stable and in place (std::stable_sort takes a buffer from the heap); a few cameras.
  for (std::size_t i = 1; i < camera_order_.size(); ++i) {
    const std::uint32_t index = camera_order_[i];
    std::size_t j = i;
    // The strict comparison keeps cameras of equal depth in list order: depths 1, 0, 1 give the
    // order 1, 0, 2.
    for (; j > 0 && frame.cameras[camera_order_[j - 1]].depth > frame.cameras[index].depth; --j) {
      camera_order_[j] = camera_order_[j - 1];
    }
    camera_order_[j] = index;
  }

  // Tells whether an enabled camera further on in the order draws without clearing depth. It takes
  // a place in camera_order_, not an index into frame.cameras.
  const auto later_keeps_depth = [&](std::size_t at) {
    for (std::size_t n = at + 1; n < camera_order_.size(); ++n) {
      const CameraView& later = frame.cameras[camera_order_[n]];
      if (later.enabled && later.clear == ClearMode::Nothing) return true;
    }
    return false;
  };
  // Rounds to the nearest pixel, so a viewport that misses an edge by a hair still counts as
  // covering it: 0.9999 of 1920 is 1919.8, which becomes 1920.
  const auto px = [](float fraction, int size) { return static_cast<int>(std::lround(fraction * static_cast<float>(size))); };
  // A camera that paints every pixel of the drawable (the bullet's camera over the
  // player's) hides all the cameras before it: they are not drawn at all.
  std::size_t first_seen = 0;
  for (std::size_t order_at = 0; order_at < camera_order_.size(); ++order_at) {
    const CameraView& c = frame.cameras[camera_order_[order_at]];
    const bool paints_colour = c.clear == ClearMode::Sky || c.clear == ClearMode::SolidColor;
    if (c.enabled && !c.over_interface && paints_colour && px(c.viewport.x, frame.pixel_width) <= 0 &&
        px(c.viewport.y, frame.pixel_height) <= 0 &&
        px(c.viewport.x + c.viewport.width, frame.pixel_width) >= frame.pixel_width &&
        px(c.viewport.y + c.viewport.height, frame.pixel_height) >= frame.pixel_height) {
      // The loop runs on after a match, so the last covering camera wins. With none, first_seen
      // stays 0 and nothing is skipped.
      first_seen = order_at;
    }
  }
  std::size_t pass_count = 0;
  for (std::size_t order_at = 0; order_at < camera_order_.size(); ++order_at) {
    const CameraView& camera = frame.cameras[camera_order_[order_at]];
    // A camera over the interface is kept even when its depth puts it before the covering one,
    // because it is painted later than the view that would hide it.
    if (!camera.enabled || (order_at < first_seen && !camera.over_interface)) continue;
    // passes_ grows but is not shrunk, so the lists inside keep their capacity; pass_count says
    // how many entries belong to this frame. The reference below is taken after the growth, which
    // may move the elements.
    if (passes_.size() == pass_count) passes_.emplace_back();
    CameraPass& pass = passes_[pass_count];
    // Points into the caller's frame, so a pass must not be used once that frame is gone or its
    // cameras have changed.
    pass.camera = &camera;
    pass.instances.clear();
    pass.particles.clear();
    // Room for everything at once: what a camera sees changes as people walk into view,
    // and a steady frame must not grow these lists.
    pass.instances.reserve(instance_count);
    pass.particles.reserve(frame.particles.size());
    pass.viewport = {px(camera.viewport.x, frame.pixel_width), px(camera.viewport.y, frame.pixel_height),
                     std::max(1, px(camera.viewport.width, frame.pixel_width)),
                     std::max(1, px(camera.viewport.height, frame.pixel_height))};
    const float aspect = static_cast<float>(pass.viewport.width) / static_cast<float>(pass.viewport.height);
    pass.view = ViewMatrix(camera);
    pass.projection = ProjectionMatrix(camera, aspect);
    const Mat4 crop = LensCrop(frame, pass.viewport.x, pass.viewport.y, pass.viewport.width, pass.viewport.height,
                               camera.over_interface);
    // The crop acts on clip space and therefore stands leftmost. It shapes the culling frustum
    // alone; pass.projection stays whole, so the picture is not magnified.
    const Frustum frustum = MakeFrustum(crop * pass.projection * pass.view);
    for (std::size_t i = 0; i < instance_count; ++i) {
      if (!valid_[i]) continue;
      const MeshInstance& instance = frame.instances[i];
      // The layer distance is measured to the instance's origin, the last column of its matrix,
      // while the frustum test uses the centre of its bounds. For a merged mesh the two can lie
      // far apart.
      if (!PassesLayerCull(camera, instance.layer, Vec3(instance.world[3])) ||
          frustum.SphereOutside(spheres_[i].centre, spheres_[i].radius)) {
        // Counted per camera, so an instance that two cameras cull adds two.
        ++s.instances_culled;
        continue;
      }
      pass.instances.push_back(static_cast<std::uint32_t>(i));
    }
    for (std::size_t i = 0; i < frame.particles.size(); ++i) {
      const ParticleQuad& p = frame.particles[i];
      // The full width serves as the radius. A square's corner lies about 0.71 widths from its
      // centre, so the quad fits inside however it is turned.
      if (PassesLayerCull(camera, p.layer, p.position) && !frustum.SphereOutside(p.position, p.size)) {
        pass.particles.push_back(static_cast<std::uint32_t>(i));
      }
    }
    // A camera that keeps the colour under it and finds nothing to draw (the rifle's
    // camera while the scope hides the rifle) would only clear depth, which matters only
    // to a later camera that does not clear it.
    if (pass.instances.empty() && pass.particles.empty() &&
        (camera.clear == ClearMode::Nothing || (camera.clear == ClearMode::DepthOnly && !later_keeps_depth(order_at)))) {
      // pass_count has not moved yet, so the next camera reuses this slot and the dropped pass
      // never reaches Draw.
      continue;
    }
    s.instances_drawn += static_cast<int>(pass.instances.size());
    s.particles_drawn += static_cast<int>(pass.particles.size());
    ++s.cameras_drawn;
    ++pass_count;
  }

  quads_.clear();
  for (std::size_t i = 0; i < frame.screen_quads.size(); ++i) {
    const TextureId texture = frame.screen_quads[i].texture;
    // Texture 0 is valid and means a plain colour; other ids must be alive. A quad that fails is
    // left out and the others keep their order.
    if (texture != 0 && textures_.count(texture) == 0) {
      ok = false;
      SetError(error, "screen quad " + std::to_string(i) + " uses texture " + std::to_string(texture) +
                          ", which does not exist");
      continue;
    }
    quads_.push_back(static_cast<std::uint32_t>(i));
  }

  // Starts true when the caller keeps its picture, in which case neither the digest nor Draw runs.
  // Otherwise Draw may set it to report that it reused the scene.
  bool reused = frame.keep_last_picture;
  if (!frame.keep_last_picture)
    Draw(frame, std::span<const CameraPass>(passes_.data(), pass_count), quads_, SceneDigest(frame, quality_), &reused);
  s.scene_reused = reused;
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
  // Leaves the reuse flag as it was, so scene_reused is true here only for a frame with
  // keep_last_picture set.
  void Draw(const RenderFrame&, std::span<const CameraPass>, std::span<const std::uint32_t>, std::uint64_t,
            bool*) override {}
};

}  // namespace

std::unique_ptr<Renderer> CreateHeadlessRenderer() { return std::make_unique<HeadlessRenderer>(); }

}  // namespace vantage::render
