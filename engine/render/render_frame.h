#pragma once
// One frame as the renderer sees it: what to draw, from where, in which light. The game
// side (the render system) fills a RenderFrame from the entities each frame; a backend
// (OpenGL, or the headless one) draws it. Nothing here knows about OpenGL.
//
// Everything is in world space with our axes (x right, y up, z forward, left-handed);
// the OpenGL backend converts to its own conventions in exactly one place.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/texture_gen.h"

namespace vantage::render {

inline constexpr int kLayerCount = 32;
inline constexpr std::uint32_t kAllLayers = 0xffffffffu;

using MeshId = std::uint32_t;     // 0 is never a mesh
using TextureId = std::uint32_t;  // 0 is never a texture

// A rectangle in fractions of the drawable, origin bottom-left (as screen space is).
struct ViewportRect {
  float x = 0, y = 0, width = 1, height = 1;
};

enum class ClearMode {
  Sky,         // sky gradient and depth: the main view
  SolidColor,  // `clear_color` and depth
  DepthOnly,   // keeps what earlier cameras drew: a weapon camera over the main view
  Nothing,
};

struct CameraView {
  Vec3 position{0};
  Quat rotation = QuatIdentity();
  float fov_y_degrees = 60;  // vertical field of view, 0 < fov < 180
  float near_plane = 0.3f;
  float far_plane = 1000;
  // Per layer: instances farther than this from the camera are not drawn; 0 means the
  // far plane decides.
  std::array<float, kLayerCount> layer_cull_distances{};
  std::uint32_t culling_mask = kAllLayers;  // bit n draws layer n
  bool enabled = true;
  float depth = 0;  // draw order: lower depth draws first, so a higher one draws over it
  ClearMode clear = ClearMode::Sky;
  Color clear_color{0, 0, 0, 1};
  ViewportRect viewport;
  // Drawn after the interface instead of before it, into its own viewport: a small live
  // picture that sits on a popup (a portrait) and must not be painted over by it.
  bool over_interface = false;
};

// How a material's texture is laid on a surface.
enum class TextureMapping {
  MeshUv,  // the mesh's own coordinates, repeated `texture_scale` times
  World,   // projected from world position along the surface's main axis, one repeat
           // every `texture_scale` units, so scaled boxes keep square windows
};

struct Material {
  Color color;
  TextureKind texture = TextureKind::None;
  TextureMapping mapping = TextureMapping::MeshUv;
  float texture_scale = 1;
  bool unlit = false;  // skips the sun and fog: muzzle flashes, sky props
  friend bool operator==(const Material&, const Material&) = default;
};

struct MeshInstance {
  MeshId mesh = 0;
  Material material;
  Mat4 world{1.0f};
  int layer = 0;  // 0..31
};

struct Environment {
  Vec3 sun_direction = glm::normalize(Vec3(-0.4f, -1.0f, 0.6f));  // the way the light travels
  Color sun_color{1.0f, 0.96f, 0.88f, 1};
  float sun_intensity = 1.0f;
  Color ambient{0.38f, 0.40f, 0.46f, 1};
  bool fog_enabled = true;
  Color fog_color{0.70f, 0.76f, 0.84f, 1};
  float fog_start = 60;  // units from the camera where fog begins
  float fog_end = 400;   // and where it hides everything
  Color sky_top{0.28f, 0.48f, 0.80f, 1};
  Color sky_horizon{0.72f, 0.80f, 0.90f, 1};
  Color sky_ground{0.35f, 0.35f, 0.36f, 1};  // below the horizon, seen past the city's edge
};

// One live particle, already simulated; drawn as a quad that faces the camera.
struct ParticleQuad {
  Vec3 position{0};
  float size = 0.1f;  // world units across
  Color color;
  bool additive = false;  // light-like (flash, sparks, fire) rather than matter (smoke, blood)
  int layer = 0;
};

// The red vignette shown when the player is hit; 0 shows nothing, 1 the most.
struct ScreenBleed {
  float amount = 0;
  Color color{0.55f, 0.0f, 0.0f, 1};
};

// The rifle scope seen through the eyepiece: a circular view, a reticle, dark around it.
struct ScopeOverlay {
  bool enabled = false;
  float radius = 0.45f;  // of the shorter side of the drawable
  Vec2 centre{0.5f, 0.5f};  // fraction of the drawable, origin bottom-left
  Color surround{0, 0, 0, 1};
  Color reticle{0.05f, 0.05f, 0.05f, 1};
  float reticle_width_pixels = 2;
};

// A 2D rectangle drawn after every camera, in pixels with origin bottom-left. Quads draw
// in list order with alpha blending: this is all the interface needs (images, text
// rendered to textures, fill bars through `uv_min`/`uv_max`).
struct ScreenQuad {
  Vec2 min{0};
  Vec2 max{0};
  Color color;
  TextureId texture = 0;  // 0 draws the colour alone
  Vec2 uv_min{0, 0};      // texture coordinates, v up, so the image's top row is v = 1
  Vec2 uv_max{1, 1};
};

struct RenderFrame {
  int pixel_width = 0;   // the drawable's size in pixels
  int pixel_height = 0;
  std::vector<CameraView> cameras;
  std::vector<MeshInstance> instances;
  Environment environment;
  std::vector<ParticleQuad> particles;
  ScreenBleed bleed;
  ScopeOverlay scope;
  std::vector<ScreenQuad> screen_quads;
  // A plain colour the interface lays over the whole view before anything else it draws
  // beneath it (a popup's dimmer; alpha 0 for none). A renderer that stretches a reduced
  // view over the drawable blends it in as it stretches, sparing a pass over every pixel,
  // and tells after_3d so.
  Color view_dimmer{0, 0, 0, 0};
  // Runs after the quads with the drawable's size, for drawing the quads cannot do;
  // `view_dimmed`: view_dimmer is already blended over the view. The headless renderer
  // never calls it.
  std::function<void(int pixel_width, int pixel_height, bool view_dimmed)> after_3d;
  // The OpenGL framebuffer the frame is drawn into; 0 is the window's. A caller that keeps
  // the picture itself (an idle menu redrawing only what moved) gives its own.
  std::uint32_t output_framebuffer = 0;
  // The caller still holds this frame's picture: the frame is checked and counted, and
  // nothing is drawn.
  bool keep_last_picture = false;
};

// Projection and view shared by every backend and by picking code: clip space here is
// OpenGL's (x, y, z in -1..1), reached from our world through `ViewMatrix` and then
// `ProjectionMatrix`.
Mat4 ViewMatrix(const CameraView& camera);
Mat4 ProjectionMatrix(const CameraView& camera, float aspect);
// Where a world point lands, in fractions of the camera's viewport (origin bottom-left);
// z is the distance along the view. False when the point is behind the camera.
bool WorldToViewport(const CameraView& camera, float aspect, const Vec3& world, Vec3* out);

// Empty when the camera can be drawn; otherwise what is wrong and how to put it right.
std::string ValidateCamera(const CameraView& camera);

// Whether `camera` draws something on `layer` whose origin is at `position`: the layer is
// in its mask and the position is within the layer's cull distance (or the far plane).
bool PassesLayerCull(const CameraView& camera, int layer, const Vec3& position);

}  // namespace vantage::render
