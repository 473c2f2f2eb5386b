#pragma once
// The renderer the game draws through. Two backends share this class: OpenGL 3.3 (a real
// window or an offscreen EGL surface) and a headless one that keeps the same books
// (mesh ids, validation, culling counts) and draws nothing, so game code and tests cannot
// tell which one runs.
//
// Frame contract: Render draws the cameras in order of depth (ties keep list order), each
// with its own clear, viewport, layer mask and per-layer cull distances; then the scope
// overlay, the bleed vignette, the screen quads and the after_3d callback, in that order;
// cameras marked over_interface come last of all, over the interface.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/render_frame.h"
#include "engine/render/texture_gen.h"

namespace vantage::render {

struct RenderStats {
  int cameras_drawn = 0;
  int instances_drawn = 0;   // summed over cameras
  int instances_culled = 0;  // by mask, layer distance or view, summed over cameras
  int instances_rejected = 0;  // unknown mesh or bad layer: a bug in the caller
  int particles_drawn = 0;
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
  // `quads` are the indices of frame.screen_quads that passed validation.
  virtual void Draw(const RenderFrame& frame, const std::vector<CameraPass>& passes,
                    const std::vector<std::uint32_t>& quads) = 0;

 private:
  std::unordered_map<MeshId, MeshBounds> meshes_;
  std::unordered_map<TextureId, int> textures_;
  MeshId next_mesh_ = 1;
  TextureId next_texture_ = 1;
};

std::unique_ptr<Renderer> CreateHeadlessRenderer();

}  // namespace vantage::render
