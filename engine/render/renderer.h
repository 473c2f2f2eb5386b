#pragma once
// The renderer the game draws through. Two backends share this class: OpenGL 3.3 (a real
// window or an offscreen EGL surface) and a headless one that keeps the same books
// (mesh ids, validation, culling counts) and draws nothing, so game code and tests cannot
// tell which one runs.
//
// Frame contract: Render draws the cameras in order of depth (ties keep list order), each
// with its own clear, viewport, layer mask and per-layer cull distances; then the scope
// overlay, the bleed vignette, the screen quads and the after_3d callback, in that order;
// cameras marked over_interface come last of all, over the interface. A camera that clears
// the colour of the whole drawable hides every camera before it, and those are not drawn;
// under a scope with an opaque surround only the lens's square of the view is drawn.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/render_frame.h"
#include "engine/render/texture_gen.h"

namespace vantage::render {

// How much of the machine drawing may take. Default is the full picture. Low is for
// software rendering on a few cores: the 3D view draws at about half the resolution and is
// scaled up under a full-resolution interface, and far surfaces deep in the fog are lit
// per vertex instead of per pixel.
enum class RenderQuality { Default, Low };

// The text form used on the command line and in the save ("default", "low").
const char* QualityName(RenderQuality quality);
// False (leaving `out` alone) for any other text.
bool ParseQuality(std::string_view text, RenderQuality* out);
// The save key where the player's choice is kept, as QualityName's text.
inline constexpr const char* kRenderQualityKey = "RenderQuality";

// What a quality means to the backend.
struct QualitySettings {
  float render_scale = 1;  // of the drawable's width and height, for the 3D view
  bool vertex_lit_distance = false;  // far, fogged surfaces lit per vertex
};
QualitySettings SettingsFor(RenderQuality quality);

struct RenderStats {
  int cameras_drawn = 0;
  int instances_drawn = 0;   // summed over cameras
  int instances_culled = 0;  // by mask, layer distance or view, summed over cameras
  int instances_rejected = 0;  // unknown mesh or bad layer: a bug in the caller
  int particles_drawn = 0;
  // The 3D view was the same as the frame before and was reused rather than drawn.
  bool scene_reused = false;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // "opengl" or "headless", for logs and the --help text.
  virtual const char* BackendName() const = 0;

  // Meshes live until destroyed or until the renderer goes. CreateMesh returns 0 and
  // says why in `error` for a mesh that cannot be drawn.
  MeshId CreateMesh(const MeshData& mesh, std::string* error = nullptr);
  void DestroyMesh(MeshId id);
  bool HasMesh(MeshId id) const { return meshes_.count(id) != 0; }
  // Null for an unknown id.
  const MeshBounds* Bounds(MeshId id) const;

  // Images for screen quads (interface art, text). Rows come from the top.
  TextureId CreateTexture(const Image& image, std::string* error = nullptr);
  bool UpdateTexture(TextureId id, const Image& image, std::string* error = nullptr);
  void DestroyTexture(TextureId id);

  // Draws `frame`. A frame with a bad size or a bad camera draws nothing; a bad instance
  // or quad (unknown mesh or texture, layer outside 0..31) is left out and counted.
  // Either way the return is false and `error` names the first problem.
  bool Render(const RenderFrame& frame, RenderStats* stats = nullptr, std::string* error = nullptr);

  // A digest of everything the cameras draw (cameras, instances, light, particles, size,
  // quality): equal digests mean the 3D view of the frame is the same picture.
  static std::uint64_t SceneDigest(const RenderFrame& frame, RenderQuality quality);

  // Takes effect from the next Render.
  void SetQuality(RenderQuality quality) { quality_ = quality; }
  RenderQuality quality() const { return quality_; }

  // Builds what start-up left for later (the 3D view's programs and textures, which a
  // first frame of interface alone does not need), so the first frame that draws the city
  // does not pay for them. Drawing builds them anyway when it needs them first.
  virtual void WarmUp() {}

  // What the last Render drew, rows from the top. Call it after Render and before the
  // window presents the frame. The headless backend has no pixels and says so.
  virtual bool ReadPixels(Image* out, std::string* error) = 0;
  // ReadPixels written to `path` as a PNG.
  bool SaveScreenshot(const std::string& path, std::string* error = nullptr);

 protected:
  Renderer() = default;

  struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;  // origin bottom-left
  };
  struct CameraPass {
    const CameraView* camera = nullptr;
    Mat4 view{1.0f};
    Mat4 projection{1.0f};
    PixelRect viewport;
    std::vector<std::uint32_t> instances;  // indices into frame.instances, in list order
    std::vector<std::uint32_t> particles;  // indices into frame.particles
  };


  virtual void UploadMesh(MeshId id, const MeshData& mesh) = 0;
  virtual void ReleaseMesh(MeshId id) = 0;
  virtual void UploadTexture(TextureId id, const Image& image, bool replace) = 0;
  virtual void ReleaseTexture(TextureId id) = 0;
  // `passes` are the enabled cameras in drawing order; `quads` the indices of
  // frame.screen_quads that passed validation.
  // `scene_digest` is SceneDigest of the frame: a backend that kept the 3D view of the
  // last frame may show it again when the digest has not changed, and says so in
  // `scene_reused`.
  virtual void Draw(const RenderFrame& frame, std::span<const CameraPass> passes,
                    std::span<const std::uint32_t> quads, std::uint64_t scene_digest, bool* scene_reused) = 0;

 private:
  RenderQuality quality_ = RenderQuality::Default;
  // Scratch kept between frames so steady frames allocate nothing.
  struct WorldSphere {
    Vec3 centre{0};
    float radius = 0;
  };
  std::vector<WorldSphere> spheres_;
  std::vector<char> valid_;
  std::vector<std::uint32_t> camera_order_;
  std::vector<CameraPass> passes_;
  std::vector<std::uint32_t> quads_;

  std::unordered_map<MeshId, MeshBounds> meshes_;
  std::unordered_map<TextureId, int> textures_;
  MeshId next_mesh_ = 1;
  TextureId next_texture_ = 1;
};

std::unique_ptr<Renderer> CreateHeadlessRenderer();

}  // namespace vantage::render
