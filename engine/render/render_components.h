#pragma once
// The components that put a scene on screen, and the RenderSystem that turns them into one
// RenderFrame per frame for whichever renderer runs (OpenGL or headless).
//
// Contract:
// - Only components that are active and enabled take part; each draws on its entity's layer.
// - MeshRenderer draws a unit primitive scaled by its entity, or, when `parts` is not empty,
//   one static mesh merged from those parts (a city block in one draw). `drawn` hides it
//   without disabling it.
// - Camera draws the scene from its entity's pose. Cameras draw in order of `depth`; the
//   main camera is the enabled one marked `main` (Camera::Main).
// - Light is the sun: it shines along its entity's forward axis, and carries the scene's
//   ambient light, fog and sky colours. The first enabled one counts.
// - ParticleEmitter follows its entity; Emit(n) starts a burst, continuous presets (fire,
//   smoke) run while it is enabled. Particles age with game time, so they freeze with it.
// - ScreenBleed shows a red vignette of `blood_amount` that fades by `fade_per_second`
//   (real time, so a pause does not leave it on screen).
// - ScopeOverlay shows the scope's circle, reticle and dark surround while it is active.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/core/system.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"

namespace vantage {

template <>
struct EnumNames<render::Primitive> {
  static constexpr std::array<std::pair<const char*, int>, 6> names{
      {{"box", 0}, {"sphere", 1}, {"capsule", 2}, {"cylinder", 3}, {"cone", 4}, {"plane", 5}}};
};
template <>
struct EnumNames<render::TextureKind> {
  static constexpr std::array<std::pair<const char*, int>, 6> names{
      {{"none", 0}, {"windows", 1}, {"road", 2}, {"pavement", 3}, {"brick", 4}, {"grass", 5}}};
};
template <>
struct EnumNames<render::TextureMapping> {
  static constexpr std::array<std::pair<const char*, int>, 2> names{{{"mesh", 0}, {"world", 1}}};
};
template <>
struct EnumNames<render::ClearMode> {
  static constexpr std::array<std::pair<const char*, int>, 4> names{
      {{"sky", 0}, {"color", 1}, {"depth", 2}, {"nothing", 3}}};
};
template <>
struct EnumNames<render::ParticlePreset> {
  static constexpr std::array<std::pair<const char*, int>, 6> names{
      {{"muzzle_flash", 0}, {"blood", 1}, {"sparks", 2}, {"fire", 3}, {"smoke", 4}, {"dust", 5}}};
};

class RenderSystem;

// One shape of a merged mesh, placed in the mesh's own space.
struct MeshPartSpec {
  render::Primitive shape = render::Primitive::Box;
  Vec3 position{0};
  Vec3 euler{0};  // degrees
  Vec3 scale{1};
  Color color;
  static void BindFields(FieldList<MeshPartSpec>& f);
};

class MeshRenderer : public Component {
 public:
  static void Bind(ClassBuilder<MeshRenderer>& c);
  void OnEnabled() override;
  void OnDisabled() override;

  render::Primitive shape = render::Primitive::Box;
  std::vector<MeshPartSpec> parts;  // not empty: one merged mesh instead of `shape`
  Color color;
  render::TextureKind texture = render::TextureKind::None;
  render::TextureMapping mapping = render::TextureMapping::MeshUv;
  float texture_scale = 1;
  bool unlit = false;
  bool drawn = true;

  render::Material material() const;
  // Call after changing `shape` or `parts` at run time, so the mesh is built again.
  void MeshChanged() { mesh_ = 0; }

 private:
  friend class RenderSystem;
  render::MeshId mesh_ = 0;  // resolved by the render system on first draw
};

class Camera : public Component {
 public:
  static void Bind(ClassBuilder<Camera>& c);
  void OnEnabled() override;
  void OnDisabled() override;

  float field_of_view = 60;  // vertical, degrees
  float near_plane = 0.3f;
  float far_plane = 1000;
  float depth = 0;
  bool main = false;
  std::array<float, render::kLayerCount> layer_cull_distances{};  // 0: the far plane
  std::vector<int> layers;  // the layers it draws; empty draws every layer
  std::uint32_t culling_mask = render::kAllLayers;  // further narrows `layers`, for code
  render::ClearMode clear = render::ClearMode::Sky;
  Color clear_color{0, 0, 0, 1};
  Vec2 viewport_position{0, 0};  // fractions of the screen, origin bottom-left
  Vec2 viewport_size{1, 1};
  bool over_interface = false;  // drawn after the interface (see CameraView)

  // The enabled main camera, or null.
  static Camera* Main();

  // The camera's rectangle on screen in pixels, from the engine's screen size.
  int pixel_width() const;
  int pixel_height() const;
  // A screen position in pixels (origin bottom-left) as fractions of this camera's
  // viewport: (0, 0) its bottom-left corner, (1, 1) its top-right.
  Vec2 ScreenToViewport(const Vec2& screen_pixels) const;
  // Where a world point appears, in fractions of the viewport, z its distance along the
  // view; false when it is behind the camera.
  bool WorldToViewport(const Vec3& world, Vec3* out) const;
  render::CameraView view() const;
};

class Light : public Component {
 public:
  static void Bind(ClassBuilder<Light>& c);
  void OnEnabled() override;
  void OnDisabled() override;

  Color color{1.0f, 0.96f, 0.88f, 1};
  float intensity = 1;
  Color ambient{0.38f, 0.40f, 0.46f, 1};
  bool fog = true;
  Color fog_color{0.70f, 0.76f, 0.84f, 1};
  float fog_start = 60;
  float fog_end = 400;
  Color sky_top{0.28f, 0.48f, 0.80f, 1};
  Color sky_horizon{0.72f, 0.80f, 0.90f, 1};
  Color sky_ground{0.35f, 0.35f, 0.36f, 1};
  // Of the enabled lights the one with the highest priority lights the scene (the first
  // enabled among equals): a level can bring its own dusk over the scene's sun.
  int priority = 0;

  render::Environment environment() const;
};

class ParticleEmitter : public Component {
 public:
  static void Bind(ClassBuilder<ParticleEmitter>& c);
  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;

  render::ParticlePreset preset = render::ParticlePreset::MuzzleFlash;
  int burst_on_enable = 0;  // particles emitted each time it is enabled (a blood copy)

  // Starts `count` particles now at the entity's pose.
  void Emit(int count);
  int live_particles() const;

 private:
  friend class RenderSystem;
  RenderSystem* system_ = nullptr;
  render::ParticleSystem::EmitterId emitter_ = 0;
};

class ScreenBleed : public Component {
 public:
  static void Bind(ClassBuilder<ScreenBleed>& c);
  void OnEnabled() override;
  void OnDisabled() override;
  float blood_amount = 0;  // 0..1
  float fade_per_second = 0.6f;
  Color color{0.55f, 0.0f, 0.0f, 1};
};

class ScopeOverlay : public Component {
 public:
  static void Bind(ClassBuilder<ScopeOverlay>& c);
  void OnEnabled() override;
  void OnDisabled() override;
  float radius = 0.45f;  // of the screen's shorter side
  Color surround{0, 0, 0, 1};
  Color reticle{0.05f, 0.05f, 0.05f, 1};
  float reticle_width = 2;  // pixels
};

// Builds the frame from the enabled components and draws it. Add it to the engine with
// the renderer the program runs (OpenGL with a window, headless otherwise).
class RenderSystem : public System {
 public:
  explicit RenderSystem(std::unique_ptr<render::Renderer> renderer, std::uint64_t particle_seed = 1);
  ~RenderSystem() override;
  const char* name() const override { return "render"; }
  int order() const override { return 900; }  // after animation has posed the entities
  void AfterFrame(Engine& engine) override;
  void Render(Engine& engine) override;

  render::Renderer& renderer() { return *renderer_; }
  // How much drawing may cost (render::RenderQuality); from the next frame on.
  void SetQuality(render::RenderQuality quality) { renderer_->SetQuality(quality); }
  render::RenderQuality quality() const { return renderer_->quality(); }
  render::ParticleSystem& particles() { return particles_; }
  // Called with each frame before it is drawn, e.g. to add the interface's screen quads.
  void AddFrameHook(std::function<void(render::RenderFrame&)> hook) { hooks_.push_back(std::move(hook)); }
  const render::RenderFrame& last_frame() const { return frame_; }
  const render::RenderStats& last_stats() const { return stats_; }

 private:
  friend class MeshRenderer;
  friend class Camera;
  friend class Light;
  friend class ParticleEmitter;
  friend class ScreenBleed;
  friend class ScopeOverlay;

  template <class T> static void Join(std::vector<T*>& list, T* c);
  template <class T> static void Leave(std::vector<T*>& list, T* c);
  render::MeshId MeshFor(MeshRenderer& m);

  std::unique_ptr<render::Renderer> renderer_;
  render::ParticleSystem particles_;
  std::vector<std::function<void(render::RenderFrame&)>> hooks_;
  std::array<render::MeshId, 6> primitive_meshes_{};
  std::unordered_map<std::string, render::MeshId> merged_meshes_;  // by description
  render::RenderFrame frame_;
  render::RenderStats stats_;
  std::string last_error_;

  // Components that are active and enabled, in the order they became so.
  std::vector<MeshRenderer*> meshes_;
  std::vector<Camera*> cameras_;
  std::vector<Light*> lights_;
  std::vector<ParticleEmitter*> emitters_;
  std::vector<ScreenBleed*> bleeds_;
  std::vector<ScopeOverlay*> scopes_;
};

void RegisterRenderComponents(Registry& registry);

}  // namespace vantage
