#include "engine/core/startup_timeline.h"
#include "engine/render/gl_renderer.h"

#include "engine/core/log.h"
#include "engine/render/gl_api.h"
#include "engine/render/gl_objects.h"
#include "engine/render/picture_doubling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace vantage::render {
namespace {

// The lit surface shader, specialised by defines into one form per kind of surface:
// software rasterisers run both sides of every branch for every pixel, so nothing a
// whole draw shares is decided per pixel.
//   PER_VERTEX      light and texture coordinates from the corners. Exact on flat faces
//                   (one normal across the face, coordinates linear in position); also
//                   used for surfaces deep in the fog at low quality.
//   FOG             fog by the distance of each pixel; with FOG_PER_VERTEX, of each
//                   corner (far surfaces at low quality, where the curve cannot be seen).
//   TEXTURED, WORLD_MAPPING, UNLIT   the material's texture and how it is laid; unlit
//                   surfaces skip the sun and the fog.
constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 i_world0;
layout(location = 5) in vec4 i_world1;
layout(location = 6) in vec4 i_world2;
layout(location = 7) in vec4 i_world3;
layout(location = 8) in vec4 i_color;
uniform mat4 u_view_projection;
uniform float u_texture_scale;
uniform vec3 u_camera_position;
uniform vec3 u_to_sun;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec2 u_fog_range;
out vec4 v_color;
#ifdef TEXTURED
out vec2 v_uv;
#endif
#ifdef PER_VERTEX
out vec3 v_light;
#else
out vec3 v_world;
out vec3 v_normal;
#endif
#if defined(FOG_PER_VERTEX)
out float v_fog;
#elif defined(FOG)
out vec3 v_eye;
#endif
// The inverse transpose up to a scale, which the normalising later removes: three cross
// products rather than a matrix inverse per vertex.
vec3 WorldNormal(mat3 m, vec3 n) {
  mat3 c = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
  return (dot(m[0], c[0]) < 0.0 ? -c : c) * n;
}
vec2 WorldUv(vec3 world, vec3 n) {
  vec3 a = abs(n);
  vec2 uv;
  if (a.y >= a.x && a.y >= a.z) uv = world.xz;
  else if (a.x >= a.z) uv = world.zy;
  else uv = world.xy;
  return uv / u_texture_scale;
}
void main() {
  mat4 world = mat4(i_world0, i_world1, i_world2, i_world3);
  vec4 world_position = world * vec4(a_position, 1.0);
  vec3 normal = WorldNormal(mat3(world), a_normal);
  v_color = a_color * i_color;
  gl_Position = u_view_projection * world_position;
#ifdef PER_VERTEX
  vec3 n = normalize(normal);
#ifdef TEXTURED
#ifdef WORLD_MAPPING
  v_uv = WorldUv(world_position.xyz, n);
#else
  v_uv = a_uv * u_texture_scale;
#endif
#endif
#ifdef UNLIT
  v_light = vec3(1.0);
#else
  v_light = u_ambient + u_sun_color * max(dot(n, u_to_sun), 0.0);
#endif
#else
  v_world = world_position.xyz;
  v_normal = normal;
#ifdef TEXTURED
  v_uv = a_uv * u_texture_scale;
#endif
#endif
#if defined(FOG_PER_VERTEX)
  float d = length(world_position.xyz - u_camera_position);
  v_fog = clamp((d - u_fog_range.x) / max(u_fog_range.y - u_fog_range.x, 0.001), 0.0, 1.0);
#elif defined(FOG)
  v_eye = world_position.xyz - u_camera_position;
#endif
}
)";

constexpr const char* kLitFragment = R"(
in vec4 v_color;
uniform vec3 u_fog_color;
uniform vec2 u_fog_range;
uniform sampler2D u_texture;
uniform vec3 u_to_sun;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform float u_texture_scale;
#ifdef TEXTURED
in vec2 v_uv;
#endif
#ifdef PER_VERTEX
in vec3 v_light;
#else
in vec3 v_world;
in vec3 v_normal;
#endif
#if defined(FOG_PER_VERTEX)
in float v_fog;
#elif defined(FOG)
in vec3 v_eye;
#endif
out vec4 out_color;
void main() {
  vec4 base = v_color;
#ifdef PER_VERTEX
#ifdef TEXTURED
  base *= texture(u_texture, v_uv);
#endif
  vec3 color = base.rgb * v_light;
#else
  vec3 n = normalize(v_normal);
#ifdef TEXTURED
#ifdef WORLD_MAPPING
  vec3 a = abs(n);
  vec2 uv;
  if (a.y >= a.x && a.y >= a.z) uv = v_world.xz;
  else if (a.x >= a.z) uv = v_world.zy;
  else uv = v_world.xy;
  base *= texture(u_texture, uv / u_texture_scale);
#else
  base *= texture(u_texture, v_uv);
#endif
#endif
  vec3 color = base.rgb;
#ifndef UNLIT
  color *= u_ambient + u_sun_color * max(dot(n, u_to_sun), 0.0);
#endif
#endif
#if defined(FOG_PER_VERTEX)
  color = mix(color, u_fog_color, v_fog);
#elif defined(FOG)
  float f = clamp((length(v_eye) - u_fog_range.x) / max(u_fog_range.y - u_fog_range.x, 0.001), 0.0, 1.0);
  color = mix(color, u_fog_color, f);
#endif
  out_color = vec4(color, 1.0);
}
)";

// A triangle that covers the viewport, made from the vertex index alone.
constexpr const char* kFullscreenVertex = R"(
uniform float u_depth;
out vec2 v_ndc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  v_ndc = p;
  gl_Position = vec4(p, u_depth, 1.0);
}
)";

// Pieces of the drawable given in pixels, with the same outputs as the full-screen
// triangle, for passes that only some of the screen needs.
constexpr const char* kTilesVertex = R"(
layout(location = 0) in vec2 a_position;
uniform vec2 u_screen;
uniform float u_depth;
out vec2 v_ndc;
void main() {
  v_ndc = a_position / u_screen * 2.0 - 1.0;
  gl_Position = vec4(v_ndc, u_depth, 1.0);
}
)";

// The ray from the near plane to the far one is an affine function of the screen
// position, so it is found at the three corners and interpolated: the pixels only
// normalise it.
constexpr const char* kSkyVertex = R"(
uniform mat4 u_inverse_view_projection;
uniform float u_depth;
out vec3 v_ray;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vec4 near_point = u_inverse_view_projection * vec4(p, -1.0, 1.0);
  vec4 far_point = u_inverse_view_projection * vec4(p, 1.0, 1.0);
  v_ray = far_point.xyz / far_point.w - near_point.xyz / near_point.w;
  gl_Position = vec4(p, u_depth, 1.0);
}
)";

constexpr const char* kSkyFragment = R"(
in vec3 v_ray;
uniform vec3 u_top;
uniform vec3 u_horizon;
uniform vec3 u_ground;
out vec4 out_color;
void main() {
  vec3 dir = normalize(v_ray);
  vec3 color = dir.y >= 0.0 ? mix(u_horizon, u_top, pow(dir.y, 0.6))
                            : mix(u_horizon, u_ground, clamp(-dir.y * 8.0, 0.0, 1.0));
  out_color = vec4(color, 1.0);
}
)";

// Scope and bleed are both functions of the pixel's place on screen.
constexpr const char* kOverlayFragment = R"(
uniform int u_mode;  // 0 scope, 1 bleed
uniform vec2 u_screen;
uniform vec2 u_centre;
uniform float u_radius;
uniform float u_line;
uniform vec4 u_surround;
uniform vec4 u_reticle;
uniform vec4 u_bleed;
uniform float u_amount;
out vec4 out_color;
void main() {
  vec2 p = gl_FragCoord.xy;
  if (u_mode == 0) {
    vec2 d = p - u_centre;
    float r = length(d) / u_radius;
    if (r >= 1.0) { out_color = u_surround; return; }
    // The lens darkens toward its rim, as a real eyepiece does.
    float rim = smoothstep(0.86, 1.0, r);
    float half_line = u_line * 0.5;
    float thick = r > 0.6 ? 3.0 : 1.0;
    bool cross_line = abs(d.x) <= half_line * thick || abs(d.y) <= half_line * thick;
    if (cross_line) { out_color = vec4(u_reticle.rgb, max(u_reticle.a, rim)); return; }
    out_color = vec4(u_surround.rgb, rim * u_surround.a);
  } else {
    vec2 uv = p / u_screen - 0.5;
    float r = length(uv * vec2(u_screen.x / u_screen.y, 1.0)) / length(vec2(u_screen.x / u_screen.y, 1.0) * 0.5);
    float a = u_amount * (0.15 + 0.85 * smoothstep(0.35, 1.0, r));
    out_color = vec4(u_bleed.rgb, clamp(a, 0.0, 1.0));
  }
}
)";

// The reduced 3D view stretched over the drawable: a plain filtered fetch and nothing
// else, drawn as one triangle rather than by a framebuffer blit that scales.
constexpr const char* kUpscaleFragment = R"(
in vec2 v_ndc;
uniform sampler2D u_scene;
out vec4 out_color;
void main() { out_color = texture(u_scene, v_ndc * 0.5 + 0.5); }
)";

// The same with the interface's full-screen dimmer (premultiplied) laid over it.
constexpr const char* kUpscaleDimmedFragment = R"(
in vec2 v_ndc;
uniform sampler2D u_scene;
uniform vec4 u_dimmer;
out vec4 out_color;
void main() {
  vec3 view = texture(u_scene, v_ndc * 0.5 + 0.5).rgb;
  out_color = vec4(view * (1.0 - u_dimmer.a) + u_dimmer.rgb, 1.0);
}
)";

constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_projection;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_view_projection * vec4(a_position, 1.0);
}
)";

constexpr const char* kParticleFragment = R"(
in vec2 v_uv;
in vec4 v_color;
out vec4 out_color;
void main() {
  float r = length(v_uv * 2.0 - 1.0);
  float a = v_color.a * (1.0 - smoothstep(0.4, 1.0, r));
  if (a <= 0.003) discard;
  out_color = vec4(v_color.rgb, a);
}
)";

constexpr const char* kQuadVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kQuadFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 out_color;
void main() { out_color = texture(u_texture, v_uv) * v_color; }
)";

GLuint Link(const char* vertex, const char* fragment, std::string* error, const char* defines = "") {
  return BuildGlProgram(GlslSource(vertex, defines).c_str(), GlslSource(fragment, defines).c_str(), "shader", error);
}

Vec3 Rgb(const Color& c) { return Vec3(c.r, c.g, c.b); }

// Per-instance data streamed each camera: the world matrix and the colour.
struct InstanceData {
  float world[16];
  float color[4];
};
constexpr GLsizei kInstanceStride = sizeof(InstanceData);

struct ParticleVertex {
  float position[3];
  float uv[2];
  float color[4];
};

struct QuadVertex {
  float position[2];
  float uv[2];
  float color[4];
};

class GlRenderer final : public Renderer {
 public:
  bool Init(std::string* error);
  ~GlRenderer() override;
  const char* BackendName() const override { return "opengl"; }
  void WarmUp() override { PrepareSurfaces(); }
  bool ReadPixels(Image* out, std::string* error) override;

 protected:
  void UploadMesh(MeshId id, const MeshData& mesh) override;
  void ReleaseMesh(MeshId id) override;
  void UploadTexture(TextureId id, const Image& image, bool replace) override;
  void ReleaseTexture(TextureId id) override;
  void Draw(const RenderFrame& frame, std::span<const CameraPass> passes, std::span<const std::uint32_t> quads,
            std::uint64_t scene_digest, bool* scene_reused) override;

 private:
  struct GpuMesh {
    GLuint vao = 0, vertices = 0, indices = 0;
    GLsizei index_count = 0;
    bool flat = false;  // every triangle has one normal at all three corners
  };
  struct Uniforms {
    GLint view_projection, to_sun, sun_color, ambient, camera_position, fog_color, fog_range, texture_scale, texture;
  };
  // The defines a form of the lit shader is built with, as bits.
  enum LitFeature : unsigned {
    kPerVertex = 1,
    kFog = 2,
    kFogPerVertex = 4,
    kTextured = 8,
    kWorldMapping = 16,
    kUnlit = 32,
    kLitFormCount = 64,
  };
  struct LitProgram {
    GLuint program = 0;
    Uniforms u{};
    std::uint32_t camera_stamp = 0;  // the camera whose uniforms it holds
  };
  // The key instances are sorted and batched by: one draw call per run of equal keys.
  struct SortEntry {
    MeshId mesh;
    int texture, mapping;
    float texture_scale;
    bool unlit, mirrored, vertex_lit;
    float distance2;
    std::uint32_t index;
    auto Key() const { return std::tie(vertex_lit, mesh, texture, mapping, texture_scale, unlit, mirrored); }
  };
  struct Batch {
    std::size_t start, end;
    float nearest2;
    bool vertex_lit;
  };
  // The 3D view drawn off the screen: at a reduced scale, or kept to show again while
  // nothing in it changes.
  struct SceneTarget {
    GLuint framebuffer = 0, color = 0, depth = 0;  // colour a texture, depth a renderbuffer
    int width = 0, height = 0;
    bool has_depth = false;
  };

  bool LinkLit(LitProgram& lit, unsigned features, std::string* error);
  // The material textures and the commonest surface forms, made when the 3D view first
  // draws or the program has time after its first frame, whichever comes first.
  void PrepareSurfaces();
  // The form for `features`, linked on first use; null (said once in the log) if it
  // cannot be.
  LitProgram* Lit(unsigned features);
  static unsigned FormFor(const Material& material, bool flat_mesh, bool vertex_lit, bool fog);
  // Links, in one burst, every form the frame's instances may be drawn with at this
  // quality. Called when a form is first missing: the driver's compiler is then made once
  // for all of them (several megabytes, given back when idle) rather than again for each
  // form as the view turns to surfaces that need it, and play does not stall on each.
  void LinkFormsFor(const RenderFrame& frame);
  // `depth` when the cameras draw into the target; a full-size target only keeps a copy
  // of the view and needs none.
  bool EnsureTarget(int width, int height, bool depth);
  void BlitTarget(GLenum from, GLenum to, int from_w, int from_h, int to_w, int to_h, GLenum filter);
  // `clip`, when given, limits the drawing to a rectangle of the drawable (full-size
  // pixels), on top of the camera's own viewport.
  void DrawCamera(const RenderFrame& frame, const CameraPass& pass, float scale_x, float scale_y,
                  const PixelRect* clip = nullptr);
  void DrawInstances(const RenderFrame& frame, const CameraPass& pass);
  void DrawSky(const RenderFrame& frame, const CameraPass& pass);
  void DrawParticles(const RenderFrame& frame, const CameraPass& pass);
  // Behind an opaque scope surround only the lens's disc shows the view, and the scope's
  // shading changes only its rim and reticle: the square around the lens is cut into
  // tiles, and each pass covers only the tiles it can change.
  struct LensTiles {
    std::size_t view_first = 0, view_count = 0;    // vertices in tile_vertices_
    std::size_t scope_first = 0, scope_count = 0;
  };
  LensTiles CutLens(const ScopeOverlay& scope, int w, int h, bool view_drawn_outside_disc);
  // False when the tiled forms cannot be built; the whole-screen passes are used then.
  bool EnsureTilePrograms();
  void DrawTiles(GLuint program, std::size_t first, std::size_t count, int w, int h);
  void DrawOverlays(const RenderFrame& frame, const PixelRect* lens, const LensTiles* tiles);
  void DrawQuads(const RenderFrame& frame, std::span<const std::uint32_t> quads);

  std::array<LitProgram, kLitFormCount> lit_{};
  std::array<bool, kLitFormCount> lit_failed_{};
  bool surfaces_prepared_ = false;
  std::uint32_t camera_stamp_ = 0;
  GLuint sky_ = 0, overlay_ = 0, particle_ = 0;
  // The stretch and the scope drawn over tiles, built the first time a scope is raised.
  GLuint overlay_tiles_ = 0;
  bool tile_programs_failed_ = false;
  // Programs linked when first drawn; one that fails is logged once and its pass skipped.
  struct LazyProgram {
    GLuint program = 0;
    bool failed = false;
  };
  bool EnsureProgram(LazyProgram& lazy, const char* vertex, const char* fragment, const char* what);
  // The stretch of a reduced view, the same with a popup's dimmer in it, and screen quads.
  LazyProgram upscale_, upscale_dimmed_, quad_;
  LazyProgram upscale_tiles_;  // the stretch over the lens's tiles
  GLuint tile_vao_ = 0, tile_buffer_ = 0;
  // The depth of the surface being drawn was cleared and nothing has drawn since.
  bool depth_fresh_ = false;
  int surface_w_ = 0, surface_h_ = 0;
  SceneTarget target_;
  // The digest of the view the target holds (when target_valid_), and of the last frame.
  std::uint64_t target_digest_ = 0, last_digest_ = 0;
  bool target_valid_ = false;
  bool lagged_last_frame_ = false;  // the last frame showed the view of the one before
  // Full-size frames drawn in a row with the view moving, while a full-size target is held.
  int moving_frames_ = 0;
  void ReleaseTarget();
  // On a software rasteriser the reduced view is doubled on the CPU, a band at a time,
  // each band reaching the window by a plain copy: see StretchOnCpu.
  bool software_rasteriser_ = false;
  struct StretchBand {
    GLuint framebuffer = 0, color = 0;  // a band of the window's width
    int width = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint16_t> scratch;
  } stretch_band_;
  std::vector<std::uint8_t> readback_;  // the reduced view
  // True when it drew the stretch; false leaves it to the GPU's.
  bool StretchOnCpu(GLuint output, int scene_w, int scene_h, int w, int h);
  GLuint empty_vao_ = 0;
  GLuint instance_buffer_ = 0;
  GLuint particle_vao_ = 0, particle_buffer_ = 0;
  GLuint quad_vao_ = 0, quad_buffer_ = 0;
  GLuint white_texture_ = 0;
  std::array<GLuint, kTextureKindCount> material_textures_{};
  std::unordered_map<MeshId, GpuMesh> meshes_;
  std::unordered_map<TextureId, GLuint> textures_;
  int last_width_ = 0, last_height_ = 0;

  // Scratch kept between frames so steady frames allocate nothing.
  std::vector<std::uint32_t> sorted_;
  std::vector<SortEntry> entries_;
  std::vector<Batch> batches_;
  std::vector<InstanceData> instance_data_;
  std::vector<ParticleVertex> particle_vertices_;
  std::vector<QuadVertex> quad_vertices_;
  std::vector<float> tile_vertices_;  // x, y in pixels
};

// Material textures tile and are seen from afar; uploaded images (interface art, text)
// are drawn at about their size.
GLuint MakeTexture(const Image& image, bool repeat_and_mipmap) {
  return UploadGlTexture(image, {.flip_rows = true, .repeat = repeat_and_mipmap, .mipmaps = repeat_and_mipmap});
}

bool GlRenderer::Init(std::string* error) {
  if (CurrentGlVersion() < kRequiredGlVersion) {
    *error = std::string("no ") + kRequiredGlName + " context is current; open a Window first";
    return false;
  }
  // What only a 3D view or the scope draws (the surface forms, the sky, particles,
  // overlays and the material textures) waits for PrepareSurfaces: the first frame (the
  // splash) is interface alone, and a software driver takes tens of milliseconds over them.
  // The stretch of a reduced view and the screen quads are linked when first drawn too:
  // the default quality never stretches, and a linked program costs a software driver the
  // better part of a megabyte.

  glGenVertexArrays(1, &empty_vao_);
  glGenBuffers(1, &instance_buffer_);

  glGenVertexArrays(1, &particle_vao_);
  glGenBuffers(1, &particle_buffer_);
  glBindVertexArray(particle_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, particle_buffer_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(20));

  glGenVertexArrays(1, &quad_vao_);
  glGenBuffers(1, &quad_buffer_);
  glBindVertexArray(quad_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, quad_buffer_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(8));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(16));
  glBindVertexArray(0);

#if !defined(__EMSCRIPTEN__)
  // In a browser the page's GPU stretches; reading pixels back there stalls the page.
  if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
    const std::string_view renderer(name);
    software_rasteriser_ = renderer.find("llvmpipe") != std::string_view::npos ||
                           renderer.find("softpipe") != std::string_view::npos ||
                           renderer.find("Software Rasterizer") != std::string_view::npos;
  }
#endif

  Image white{1, 1, {255, 255, 255, 255}};
  white_texture_ = MakeTexture(white, false);
  if (glGetError() != GL_NO_ERROR) {
    *error = "OpenGL reported an error while setting up the renderer";
    return false;
  }
  return true;
}

void GlRenderer::PrepareSurfaces() {
  if (surfaces_prepared_) return;
  surfaces_prepared_ = true;
  std::string error;
  const std::pair<GLuint*, std::pair<const char*, const char*>> programs[] = {
      {&sky_, {kSkyVertex, kSkyFragment}},
      {&overlay_, {kFullscreenVertex, kOverlayFragment}},
      {&particle_, {kParticleVertex, kParticleFragment}}};
  for (const auto& [program, sources] : programs) {
    *program = Link(sources.first, sources.second, &error);
    if (!*program) log::Error("render: ", error);
  }
  for (int kind = 1; kind < kTextureKindCount; ++kind) {
    material_textures_[static_cast<std::size_t>(kind)] =
        MakeTexture(GeneratedTexture(static_cast<TextureKind>(kind)), true);
  }
  // The forms the cities draw, linked together while the first scene is set up: one at a
  // time as play first turned to them, each cost a stall and the driver's compiler was
  // made again for each, which set the level's peak memory. The distant per-vertex forms
  // only draw at a quality that asks for them (a linked program costs a software driver
  // the better part of a megabyte). Any other form is linked when first drawn.
  constexpr unsigned kCityForms[] = {kFog | kTextured | kWorldMapping, kPerVertex | kFog | kTextured | kWorldMapping,
                                     kPerVertex | kFog | kTextured,   kFog,
                                     kPerVertex | kFog,               kPerVertex | kUnlit};
  constexpr unsigned kDistantCityForms[] = {kPerVertex | kFogPerVertex | kTextured | kWorldMapping,
                                            kPerVertex | kFogPerVertex | kTextured, kPerVertex | kFogPerVertex};
  for (const unsigned features : kCityForms) Lit(features);
  if (SettingsFor(quality()).vertex_lit_distance)
    for (const unsigned features : kDistantCityForms) Lit(features);
  // Linked now rather than when first needed: building one takes a software driver tens
  // of milliseconds, a hitch in play the first time the scope comes up or a popup opens.
  EnsureTilePrograms();
  if (SettingsFor(quality()).render_scale < 1.0f) {
    // A software rasteriser doubles the view on the CPU instead (StretchOnCpu), unless the
    // window's size is odd: the plain stretch is linked when such a size first needs it.
    if (!software_rasteriser_) EnsureProgram(upscale_, kFullscreenVertex, kUpscaleFragment, "the reduced view's stretch");
    EnsureProgram(upscale_tiles_, kTilesVertex, kUpscaleFragment, "the lens's tiled stretch");
    EnsureProgram(upscale_dimmed_, kFullscreenVertex, kUpscaleDimmedFragment,
                  "the dimmed stretch (popups then dim in a pass of their own)");
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  startup::MarkPhase("3D view programs and material textures made");
}

bool GlRenderer::LinkLit(LitProgram& lit, unsigned features, std::string* error) {
  std::string defines;
  const std::pair<unsigned, const char*> names[] = {
      {kPerVertex, "PER_VERTEX"}, {kFog, "FOG"},           {kFogPerVertex, "FOG_PER_VERTEX"},
      {kTextured, "TEXTURED"},    {kWorldMapping, "WORLD_MAPPING"}, {kUnlit, "UNLIT"}};
  for (const auto& [bit, name] : names) {
    if (features & bit) defines += std::string("#define ") + name + "\n";
  }
  lit.program = Link(kLitVertex, kLitFragment, error, defines.c_str());
  if (!lit.program) return false;
  auto at = [&](const char* name) { return glGetUniformLocation(lit.program, name); };
  lit.u = {at("u_view_projection"), at("u_to_sun"),     at("u_sun_color"),
           at("u_ambient"),         at("u_camera_position"), at("u_fog_color"),
           at("u_fog_range"),       at("u_texture_scale"),   at("u_texture")};
  return true;
}

unsigned GlRenderer::FormFor(const Material& material, bool flat_mesh, bool vertex_lit, bool fog) {
  const bool textured = material.texture != TextureKind::None;
  const bool world_mapped = textured && material.mapping == TextureMapping::World;
  unsigned features = (textured ? kTextured : 0u) | (world_mapped ? kWorldMapping : 0u);
  if (material.unlit) {
    features |= kUnlit;
    // Unlit has no light to interpolate; only a curved world-mapped surface needs its
    // projection chosen per pixel.
    if (flat_mesh || !world_mapped) features |= kPerVertex;
  } else {
    if (flat_mesh || vertex_lit) features |= kPerVertex;
    if (fog) features |= vertex_lit ? kFogPerVertex : kFog;
  }
  return features;
}

void GlRenderer::LinkFormsFor(const RenderFrame& frame) {
  const bool fog = frame.environment.fog_enabled;
  const bool distant_forms = SettingsFor(quality()).vertex_lit_distance && fog;
  std::array<bool, kLitFormCount> wanted{};
  for (const MeshInstance& m : frame.instances) {
    const auto mesh = meshes_.find(m.mesh);
    const bool flat = mesh != meshes_.end() && mesh->second.flat;
    wanted[FormFor(m.material, flat, false, fog)] = true;
    // Which surfaces are far enough for the distant form changes as the view turns.
    if (distant_forms && !m.material.unlit) wanted[FormFor(m.material, flat, true, fog)] = true;
  }
  for (unsigned features = 0; features < kLitFormCount; ++features)
    if (wanted[features]) Lit(features);
}

GlRenderer::LitProgram* GlRenderer::Lit(unsigned features) {
  LitProgram& lit = lit_[features];
  if (lit.program) return &lit;
  if (lit_failed_[features]) return nullptr;
  std::string error;
  if (!LinkLit(lit, features, &error)) {
    lit_failed_[features] = true;
    log::Error("render: surface shader form ", features, " cannot be built: ", error);
    return nullptr;
  }
  return &lit;
}

bool GlRenderer::EnsureTarget(int width, int height, bool depth) {
  if (target_.framebuffer && target_.width == width && target_.height == height && target_.has_depth == depth) {
    return true;
  }
  target_valid_ = false;
  if (!target_.framebuffer) {
    glGenFramebuffers(1, &target_.framebuffer);
    glGenTextures(1, &target_.color);
  }
  if (target_.depth) {
    glDeleteRenderbuffers(1, &target_.depth);
    target_.depth = 0;
  }
  glBindTexture(GL_TEXTURE_2D, target_.color);
  // The filter first: a texture's storage is sized by the filter it has when its image comes.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (depth) {
    glGenRenderbuffers(1, &target_.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, target_.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target_.depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  target_.width = complete ? width : 0;
  target_.height = complete ? height : 0;
  target_.has_depth = depth;
  return complete;
}

void GlRenderer::BlitTarget(GLenum from, GLenum to, int from_w, int from_h, int to_w, int to_h, GLenum filter) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, from_w, from_h, 0, 0, to_w, to_h, GL_COLOR_BUFFER_BIT, filter);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlRenderer::ReleaseTarget() {
  if (target_.framebuffer) {
    glDeleteFramebuffers(1, &target_.framebuffer);
    glDeleteTextures(1, &target_.color);
    if (target_.depth) glDeleteRenderbuffers(1, &target_.depth);
  }
  target_ = {};
  target_valid_ = false;
}

GlRenderer::~GlRenderer() {
  ReleaseTarget();
  if (stretch_band_.framebuffer) {
    glDeleteFramebuffers(1, &stretch_band_.framebuffer);
    glDeleteTextures(1, &stretch_band_.color);
  }
  for (auto& [id, mesh] : meshes_) {
    glDeleteVertexArrays(1, &mesh.vao);
    glDeleteBuffers(1, &mesh.vertices);
    glDeleteBuffers(1, &mesh.indices);
  }
  for (auto& [id, texture] : textures_) glDeleteTextures(1, &texture);
  for (GLuint t : material_textures_) {
    if (t) glDeleteTextures(1, &t);
  }
  glDeleteTextures(1, &white_texture_);
  const GLuint buffers[] = {instance_buffer_, particle_buffer_, quad_buffer_, tile_buffer_};
  glDeleteBuffers(4, buffers);
  const GLuint arrays[] = {empty_vao_, particle_vao_, quad_vao_, tile_vao_};
  glDeleteVertexArrays(4, arrays);
  for (const LitProgram& lit : lit_) {
    if (lit.program) glDeleteProgram(lit.program);
  }
  for (GLuint p : {sky_, overlay_, upscale_.program, particle_, quad_.program, overlay_tiles_,
                   upscale_tiles_.program, upscale_dimmed_.program}) {
    if (p) glDeleteProgram(p);
  }
}

void GlRenderer::UploadMesh(MeshId id, const MeshData& mesh) {
  GpuMesh gpu;
  glGenVertexArrays(1, &gpu.vao);
  glGenBuffers(1, &gpu.vertices);
  glGenBuffers(1, &gpu.indices);
  glBindVertexArray(gpu.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vertices);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)), mesh.vertices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
               mesh.indices.data(), GL_STATIC_DRAW);
  // Instance attributes come from the shared stream; their offsets are set per batch.
  for (GLuint a = 4; a <= 8; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  gpu.index_count = static_cast<GLsizei>(mesh.indices.size());
  gpu.flat = true;
  for (std::size_t i = 0; gpu.flat && i + 2 < mesh.indices.size(); i += 3) {
    const Vec3& n = mesh.vertices[mesh.indices[i]].normal;
    for (std::size_t k = 1; k < 3; ++k) {
      const Vec3 d = mesh.vertices[mesh.indices[i + k]].normal - n;
      if (glm::dot(d, d) > 1e-8f) gpu.flat = false;
    }
  }
  meshes_[id] = gpu;
}

void GlRenderer::ReleaseMesh(MeshId id) {
  const auto it = meshes_.find(id);
  if (it == meshes_.end()) return;
  glDeleteVertexArrays(1, &it->second.vao);
  glDeleteBuffers(1, &it->second.vertices);
  glDeleteBuffers(1, &it->second.indices);
  meshes_.erase(it);
}

void GlRenderer::UploadTexture(TextureId id, const Image& image, bool replace) {
  if (replace) ReleaseTexture(id);
  textures_[id] = MakeTexture(image, false);
}

void GlRenderer::ReleaseTexture(TextureId id) {
  const auto it = textures_.find(id);
  if (it == textures_.end()) return;
  glDeleteTextures(1, &it->second);
  textures_.erase(it);
}

bool GlRenderer::EnsureProgram(LazyProgram& lazy, const char* vertex, const char* fragment, const char* what) {
  if (lazy.program) return true;
  if (lazy.failed) return false;
  std::string error;
  lazy.program = Link(vertex, fragment, &error);
  if (!lazy.program) {
    lazy.failed = true;
    log::Error("render: ", what, " cannot be built: ", error);
  }
  return lazy.program != 0;
}

bool GlRenderer::EnsureTilePrograms() {
  if (overlay_tiles_) return true;
  if (tile_programs_failed_) return false;
  std::string error;
  overlay_tiles_ = Link(kTilesVertex, kOverlayFragment, &error);
  if (!overlay_tiles_) {
    tile_programs_failed_ = true;
    log::Error("render: the scope's tiled passes cannot be built, so it shades the whole lens: ", error);
    return false;
  }
  glGenVertexArrays(1, &tile_vao_);
  glGenBuffers(1, &tile_buffer_);
  glBindVertexArray(tile_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, tile_buffer_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), reinterpret_cast<void*>(0));
  glBindVertexArray(0);
  return true;
}

GlRenderer::LensTiles GlRenderer::CutLens(const ScopeOverlay& scope, int w, int h, bool view_drawn_outside_disc) {
  // Matches the scope shader: pixel centres, the radius on the shorter side, the rim
  // from 0.86 of it, the reticle up to three line widths thick.
  const float radius = std::max(1.0f, scope.radius * static_cast<float>(std::min(w, h)));
  const float cx = scope.centre.x * static_cast<float>(w), cy = scope.centre.y * static_cast<float>(h);
  const float rim_from = 0.86f * radius - 1.0f, disc_to = radius + 1.0f;
  const float line_reach = 1.5f * std::max(1.0f, scope.reticle_width_pixels) + 1.0f;
  constexpr int kTile = 8;
  // The scope shades a few pixels past the lens's square, as the whole-lens pass does.
  constexpr int kBleed = 4;
  const int x0 = std::clamp(static_cast<int>(std::floor(cx - radius)) - kBleed, 0, w);
  const int y0 = std::clamp(static_cast<int>(std::floor(cy - radius)) - kBleed, 0, h);
  const int x1 = std::clamp(static_cast<int>(std::ceil(cx + radius)) + kBleed, 0, w);
  const int y1 = std::clamp(static_cast<int>(std::ceil(cy + radius)) + kBleed, 0, h);
  tile_vertices_.clear();
  LensTiles tiles;
  // Tiles that meet along a row go out as one quad: a software rasteriser sets up every
  // triangle on the thread that submits it, and a lens holds over a thousand tiles.
  std::size_t pass_first = 0;
  int run_y = -1, run_x1 = -1;
  auto add = [&](int tx0, int ty0, int tx1, int ty1) {
    if (tile_vertices_.size() / 2 > pass_first && ty0 == run_y && tx0 == run_x1) {
      float* quad = &tile_vertices_[tile_vertices_.size() - 12];
      for (int corner : {1, 2, 4}) quad[corner * 2] = static_cast<float>(tx1);
      run_x1 = tx1;
      return;
    }
    run_y = ty0;
    run_x1 = tx1;
    const float a[2] = {static_cast<float>(tx0), static_cast<float>(ty0)};
    const float b[2] = {static_cast<float>(tx1), static_cast<float>(ty1)};
    const float corners[6][2] = {{a[0], a[1]}, {b[0], a[1]}, {b[0], b[1]}, {a[0], a[1]}, {b[0], b[1]}, {a[0], b[1]}};
    for (const auto& c : corners) tile_vertices_.insert(tile_vertices_.end(), c, c + 2);
  };
  for (int pass = 0; pass < 2; ++pass) {
    const std::size_t first = tile_vertices_.size() / 2;
    pass_first = first;
    for (int ty = y0; ty < y1; ty += kTile) {
      for (int tx = x0; tx < x1; tx += kTile) {
        const int tx1 = std::min(tx + kTile, x1), ty1 = std::min(ty + kTile, y1);
        // The tile's pixel centres span [tx + 0.5, tx1 - 0.5].
        const float lo_x = static_cast<float>(tx) + 0.5f - cx, hi_x = static_cast<float>(tx1) - 0.5f - cx;
        const float lo_y = static_cast<float>(ty) + 0.5f - cy, hi_y = static_cast<float>(ty1) - 0.5f - cy;
        const float near_x = std::max({lo_x, -hi_x, 0.0f}), near_y = std::max({lo_y, -hi_y, 0.0f});
        const float far_x = std::max(std::abs(lo_x), std::abs(hi_x)), far_y = std::max(std::abs(lo_y), std::abs(hi_y));
        const float nearest = std::sqrt(near_x * near_x + near_y * near_y);
        const float farthest = std::sqrt(far_x * far_x + far_y * far_y);
        const bool touches_disc = nearest < disc_to;
        bool wanted;
        if (pass == 0) {
          wanted = touches_disc;
        } else {
          const bool on_reticle = near_x <= line_reach || near_y <= line_reach;
          wanted = (touches_disc || view_drawn_outside_disc) && (farthest >= rim_from || on_reticle);
        }
        if (wanted) add(tx, ty, tx1, ty1);
      }
    }
    const std::size_t count = tile_vertices_.size() / 2 - first;
    if (pass == 0) tiles.view_first = first, tiles.view_count = count;
    else tiles.scope_first = first, tiles.scope_count = count;
  }
  glBindBuffer(GL_ARRAY_BUFFER, tile_buffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(tile_vertices_.size() * sizeof(float)), tile_vertices_.data(),
               GL_STREAM_DRAW);
  return tiles;
}

void GlRenderer::DrawTiles(GLuint program, std::size_t first, std::size_t count, int w, int h) {
  if (count == 0) return;
  glUniform2f(glGetUniformLocation(program, "u_screen"), static_cast<float>(w), static_cast<float>(h));
  glUniform1f(glGetUniformLocation(program, "u_depth"), 0.0f);
  glBindVertexArray(tile_vao_);
  glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
}

void GlRenderer::Draw(const RenderFrame& frame, std::span<const CameraPass> passes,
                      std::span<const std::uint32_t> quads, std::uint64_t scene_digest, bool* scene_reused) {
  const int w = frame.pixel_width, h = frame.pixel_height;
  const auto output = static_cast<GLuint>(frame.output_framebuffer);
  last_width_ = w;
  last_height_ = h;
  if (!passes.empty() || frame.scope.enabled || frame.bleed.amount > 0) PrepareSurfaces();
  const float scale = std::clamp(SettingsFor(quality()).render_scale, 0.1f, 1.0f);
  const int scene_w = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * scale)));
  const int scene_h = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * scale)));
  const bool scaled = scene_w != w || scene_h != h;
  // A full-size copy of the view only pays while the view holds still: a few frames into
  // a moving view (play) the copy, a window's worth of pixels, goes back to the driver,
  // and a still view makes it again.
  constexpr int kReleaseTargetAfterMovingFrames = 10;
  if (!scaled && target_.framebuffer && scene_digest != last_digest_) {
    if (++moving_frames_ >= kReleaseTargetAfterMovingFrames) {
      ReleaseTarget();
      GiveBackFreedMemory();
    }
  } else {
    moving_frames_ = 0;
  }
  // A reduced view is always drawn off the screen; a full-size one only once it has held
  // still for a frame, so a moving scene pays no copy.
  const bool have_target = (scaled || scene_digest == last_digest_) && EnsureTarget(scene_w, scene_h, scaled);
  // Behind a popup's dimmer a reduced view is redrawn every other frame: it is seen
  // darkened, and the frame between stretches the last picture again. A software
  // rasteriser spends most of a popup's frame on the view beneath it.
  constexpr float kLaggingBehindDimmer = 0.25f;
  const bool may_lag = scaled && frame.view_dimmer.a >= kLaggingBehindDimmer && !lagged_last_frame_;
  const bool reuse = have_target && target_valid_ && (target_digest_ == scene_digest || may_lag);
  lagged_last_frame_ = reuse && target_digest_ != scene_digest;
  const bool draw_into_target = scaled && have_target && !reuse;
  *scene_reused = reuse;
  depth_fresh_ = false;

  // Behind a scope whose surround hides everything around the lens only the lens's
  // square is seen: the cameras draw that square alone and the rest is the surround's
  // colour, so neither the scene nor the scope's shading pays for the hidden pixels.
  const ScopeOverlay& scope = frame.scope;
  PixelRect lens{0, 0, w, h};
  const bool lens_only = scope.enabled && scope.surround.a >= 1.0f;
  if (lens_only) {
    const float radius = std::max(1.0f, scope.radius * static_cast<float>(std::min(w, h)));
    const float cx = scope.centre.x * static_cast<float>(w), cy = scope.centre.y * static_cast<float>(h);
    const int x0 = std::clamp(static_cast<int>(std::floor(cx - radius)), 0, w);
    const int y0 = std::clamp(static_cast<int>(std::floor(cy - radius)), 0, h);
    const int x1 = std::clamp(static_cast<int>(std::ceil(cx + radius)), 0, w);
    const int y1 = std::clamp(static_cast<int>(std::ceil(cy + radius)), 0, h);
    lens = {x0, y0, x1 - x0, y1 - y0};
  }

  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  if (lens_only) glClearColor(scope.surround.r, scope.surround.g, scope.surround.b, 1);
  else glClearColor(0, 0, 0, 1);
  if (!reuse) {
    glBindFramebuffer(GL_FRAMEBUFFER, draw_into_target ? target_.framebuffer : output);
    const int draw_w = draw_into_target ? scene_w : w, draw_h = draw_into_target ? scene_h : h;
    glViewport(0, 0, draw_w, draw_h);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    depth_fresh_ = true;
    surface_w_ = draw_w;
    surface_h_ = draw_h;
    const float sx = static_cast<float>(draw_w) / static_cast<float>(w);
    const float sy = static_cast<float>(draw_h) / static_cast<float>(h);
    for (const CameraPass& pass : passes)
      if (!pass.camera->over_interface) DrawCamera(frame, pass, sx, sy, lens_only ? &lens : nullptr);
    glDisable(GL_SCISSOR_TEST);
    if (draw_into_target) {
      target_valid_ = true;
    } else if (have_target) {
      BlitTarget(output, target_.framebuffer, w, h, w, h, GL_NEAREST);
      target_valid_ = true;
    } else {
      target_valid_ = false;
    }
    target_digest_ = scene_digest;
  }
  // A full-size view needs no stretch, so its tiled form is linked only for a reduced one.
  const bool tiled = lens_only && EnsureTilePrograms() &&
                     (!(scaled && have_target) ||
                      EnsureProgram(upscale_tiles_, kTilesVertex, kUpscaleFragment, "the lens's tiled stretch"));
  bool view_dimmed = false;
  LensTiles tiles;
  if (tiled) tiles = CutLens(scope, w, h, !(scaled && have_target));
  if (scaled && have_target) {
    glBindFramebuffer(GL_FRAMEBUFFER, output);
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, target_.color);
    if (tiled) {
      // Everything off the lens's disc is the surround: a clear, not a stretch.
      glClearColor(scope.surround.r, scope.surround.g, scope.surround.b, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glUseProgram(upscale_tiles_.program);
      glUniform1i(glGetUniformLocation(upscale_tiles_.program, "u_scene"), 0);
      DrawTiles(upscale_tiles_.program, tiles.view_first, tiles.view_count, w, h);
    } else {
      // Nothing else is drawn between the stretch and the interface, so the interface's
      // dimmer can be laid on here rather than by another pass over every pixel.
      const Color& dim = frame.view_dimmer;
      view_dimmed = dim.a > 0 && !frame.scope.enabled && frame.bleed.amount <= 0 && quads.empty() &&
                    EnsureProgram(upscale_dimmed_, kFullscreenVertex, kUpscaleDimmedFragment,
                                  "the dimmed stretch (popups then dim in a pass of their own)");
      const bool stretched_on_cpu = !view_dimmed && StretchOnCpu(output, scene_w, scene_h, w, h);
      const GLuint program =
          stretched_on_cpu ? 0
          : view_dimmed    ? upscale_dimmed_.program
          : EnsureProgram(upscale_, kFullscreenVertex, kUpscaleFragment, "the reduced view's stretch")
              ? upscale_.program
              : 0;
      if (program) {
        glUseProgram(program);
        glUniform1f(glGetUniformLocation(program, "u_depth"), 0.0f);
        glUniform1i(glGetUniformLocation(program, "u_scene"), 0);
        if (view_dimmed) {
          const float a = std::clamp(dim.a, 0.0f, 1.0f);
          glUniform4f(glGetUniformLocation(program, "u_dimmer"), dim.r * a, dim.g * a, dim.b * a, a);
        }
        glBindVertexArray(empty_vao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
      }
    }
  } else if (reuse) {
    BlitTarget(target_.framebuffer, output, scene_w, scene_h, w, h, GL_NEAREST);
  }
  last_digest_ = scene_digest;

  glBindFramebuffer(GL_FRAMEBUFFER, output);
  glViewport(0, 0, w, h);
  glDisable(GL_SCISSOR_TEST);
  DrawOverlays(frame, lens_only ? &lens : nullptr, tiled ? &tiles : nullptr);
  DrawQuads(frame, quads);
  if (frame.after_3d) frame.after_3d(w, h, view_dimmed);
  // Cameras over the interface (portraits in a card) draw last, at full size.
  surface_w_ = w;
  surface_h_ = h;
  depth_fresh_ = false;
  for (const CameraPass& pass : passes)
    if (pass.camera->over_interface) DrawCamera(frame, pass, 1.0f, 1.0f);
  glViewport(0, 0, w, h);
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
}

// A software rasteriser shades the stretch of the reduced view pixel by pixel, as long as
// it takes to draw the view itself. Read back, doubled on the CPU (about a millisecond)
// and copied into the window a band at a time, the same picture costs a fraction of that,
// and only a band of it is ever held. Only a view of exactly half the window's size is
// doubled; any other size is left to the GPU's filter.
bool GlRenderer::StretchOnCpu(GLuint output, int scene_w, int scene_h, int w, int h) {
  if (!software_rasteriser_ || w != 2 * scene_w || h != 2 * scene_h) return false;
  constexpr int kBandRows = 16;  // of the reduced view
  if (stretch_band_.width != w) {
    if (!stretch_band_.framebuffer) {
      glGenFramebuffers(1, &stretch_band_.framebuffer);
      glGenTextures(1, &stretch_band_.color);
    }
    glBindTexture(GL_TEXTURE_2D, stretch_band_.color);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, 2 * kBandRows, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, stretch_band_.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, stretch_band_.color, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, output);
    if (!complete) {
      software_rasteriser_ = false;  // the GPU's stretch from now on
      log::Error("render: no framebuffer for the reduced view's stretch; the driver filters it instead");
      return false;
    }
    stretch_band_.width = w;
  }
  readback_.resize(static_cast<std::size_t>(scene_w) * static_cast<std::size_t>(scene_h) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, scene_w, scene_h, GL_RGBA, GL_UNSIGNED_BYTE, readback_.data());
  stretch_band_.pixels.resize(static_cast<std::size_t>(w) * 2 * kBandRows * 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, stretch_band_.color);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, stretch_band_.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, output);
  for (int row = 0; row < scene_h; row += kBandRows) {
    const int rows = std::min(kBandRows, scene_h - row);
    DoubleRows(readback_.data(), scene_w, scene_h, row, rows, stretch_band_.pixels.data(), &stretch_band_.scratch);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, 2 * rows, GL_RGBA, GL_UNSIGNED_BYTE, stretch_band_.pixels.data());
    glBlitFramebuffer(0, 0, w, 2 * rows, 0, 2 * row, w, 2 * (row + rows), GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, output);
  return true;
}

void GlRenderer::DrawCamera(const RenderFrame& frame, const CameraPass& pass, float scale_x, float scale_y,
                            const PixelRect* clip) {
  const CameraView& camera = *pass.camera;
  const PixelRect& full = pass.viewport;
  const auto at = [](int v, float scale) { return static_cast<int>(std::lround(static_cast<float>(v) * scale)); };
  const int x0 = at(full.x, scale_x), y0 = at(full.y, scale_y);
  const int x1 = std::max(x0 + 1, at(full.x + full.width, scale_x));
  const int y1 = std::max(y0 + 1, at(full.y + full.height, scale_y));
  glViewport(x0, y0, x1 - x0, y1 - y0);
  int sx0 = x0, sy0 = y0, sx1 = x1, sy1 = y1;
  if (clip) {
    // Outward, so the lens's edge pixels are drawn at a reduced scale too.
    sx0 = std::max(sx0, static_cast<int>(std::floor(static_cast<float>(clip->x) * scale_x)));
    sy0 = std::max(sy0, static_cast<int>(std::floor(static_cast<float>(clip->y) * scale_y)));
    sx1 = std::min(sx1, static_cast<int>(std::ceil(static_cast<float>(clip->x + clip->width) * scale_x)));
    sy1 = std::min(sy1, static_cast<int>(std::ceil(static_cast<float>(clip->y + clip->height) * scale_y)));
    if (sx1 <= sx0 || sy1 <= sy0) return;
  }
  // A clear limited by a scissor is drawn as a quad by software rasterisers; one over
  // the whole surface is nearly free, and a depth the frame has just cleared needs none.
  const bool whole = sx0 <= 0 && sy0 <= 0 && sx1 >= surface_w_ && sy1 >= surface_h_;
  glScissor(sx0, sy0, sx1 - sx0, sy1 - sy0);
  if (whole) glDisable(GL_SCISSOR_TEST);
  else glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  const bool depth_clean = depth_fresh_ && whole;
  switch (camera.clear) {
    case ClearMode::Sky:
      // The sky goes in after the scene (DrawSky), so only the pixels left uncovered pay
      // for it: software rasterisers feel every full-screen pass.
      if (!depth_clean) glClear(GL_DEPTH_BUFFER_BIT);
      break;
    case ClearMode::SolidColor:
      glClearColor(camera.clear_color.r, camera.clear_color.g, camera.clear_color.b, camera.clear_color.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case ClearMode::DepthOnly:
      if (!depth_clean) glClear(GL_DEPTH_BUFFER_BIT);
      break;
    case ClearMode::Nothing:
      break;
  }
  glEnable(GL_SCISSOR_TEST);
  depth_fresh_ = false;
  DrawInstances(frame, pass);
  if (camera.clear == ClearMode::Sky) DrawSky(frame, pass);
  DrawParticles(frame, pass);
}

void GlRenderer::DrawSky(const RenderFrame& frame, const CameraPass& pass) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(sky_);
  const Environment& env = frame.environment;
  const Mat4 inverse = glm::inverse(pass.projection * pass.view);
  glUniform1f(glGetUniformLocation(sky_, "u_depth"), 1.0f);
  glUniformMatrix4fv(glGetUniformLocation(sky_, "u_inverse_view_projection"), 1, GL_FALSE, &inverse[0][0]);
  glUniform3fv(glGetUniformLocation(sky_, "u_top"), 1, &Rgb(env.sky_top)[0]);
  glUniform3fv(glGetUniformLocation(sky_, "u_horizon"), 1, &Rgb(env.sky_horizon)[0]);
  glUniform3fv(glGetUniformLocation(sky_, "u_ground"), 1, &Rgb(env.sky_ground)[0]);
  glBindVertexArray(empty_vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
}

void GlRenderer::DrawInstances(const RenderFrame& frame, const CameraPass& pass) {
  if (pass.instances.empty()) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);

  const Environment& env = frame.environment;
  const Vec3 eye = pass.camera->position;
  // Deep enough in the fog that the per-vertex form cannot be told apart at this distance.
  const bool vertex_lit_allowed = SettingsFor(quality()).vertex_lit_distance && env.fog_enabled;
  const float vertex_lit_from = env.fog_start + 0.25f * std::max(0.0f, env.fog_end - env.fog_start);
  entries_.clear();
  for (std::uint32_t i : pass.instances) {
    const MeshInstance& m = frame.instances[i];
    const Vec3 d = Vec3(m.world[3]) - eye;
    const float distance2 = glm::dot(d, d);
    bool vertex_lit = false;
    if (vertex_lit_allowed && !m.material.unlit) {
      const MeshBounds* bounds = Bounds(m.mesh);
      const float scale = std::max({glm::length(Vec3(m.world[0])), glm::length(Vec3(m.world[1])),
                                    glm::length(Vec3(m.world[2]))});
      const float reach = bounds ? glm::length(bounds->centre) * scale + bounds->radius * scale : 0.0f;
      vertex_lit = std::sqrt(distance2) - reach > vertex_lit_from;
    }
    entries_.push_back({m.mesh, static_cast<int>(m.material.texture), static_cast<int>(m.material.mapping),
                        m.material.texture_scale, m.material.unlit, glm::determinant(glm::mat3(m.world)) < 0,
                        vertex_lit, distance2, i});
  }
  // Instances that share mesh and surface draw in one call; the colour travels with
  // each instance so differently coloured boxes still share a batch. Within a batch and
  // across batches the nearest go first, so the depth test rejects hidden pixels before
  // they are shaded.
  std::sort(entries_.begin(), entries_.end(), [](const SortEntry& a, const SortEntry& b) {
    const auto ka = a.Key(), kb = b.Key();
    return ka != kb ? ka < kb : a.distance2 < b.distance2;
  });
  batches_.clear();
  for (std::size_t start = 0; start < entries_.size();) {
    std::size_t end = start + 1;
    while (end < entries_.size() && entries_[end].Key() == entries_[start].Key()) ++end;
    batches_.push_back({start, end, entries_[start].distance2, entries_[start].vertex_lit});
    start = end;
  }
  std::sort(batches_.begin(), batches_.end(), [](const Batch& a, const Batch& b) {
    return a.vertex_lit != b.vertex_lit ? b.vertex_lit : a.nearest2 < b.nearest2;
  });

  instance_data_.resize(entries_.size());
  for (std::size_t n = 0; n < entries_.size(); ++n) {
    const MeshInstance& m = frame.instances[entries_[n].index];
    std::memcpy(instance_data_[n].world, &m.world[0][0], sizeof(float) * 16);
    const Color& c = m.material.color;
    instance_data_[n].color[0] = c.r;
    instance_data_[n].color[1] = c.g;
    instance_data_[n].color[2] = c.b;
    instance_data_[n].color[3] = c.a;
  }
  glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
  // Orphan the old storage so the driver need not wait for the previous camera's draws.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(InstanceData)), nullptr,
               GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(InstanceData)),
                  instance_data_.data());

  const Mat4 view_projection = pass.projection * pass.view;
  const float sun_length = glm::length(env.sun_direction);
  const Vec3 to_sun = sun_length > 0 ? -env.sun_direction / sun_length : Vec3(0, 1, 0);
  const Vec3 sun = Rgb(env.sun_color) * env.sun_intensity;
  const LitProgram* bound = nullptr;
  ++camera_stamp_;
  auto use = [&](LitProgram& lit) {
    if (bound == &lit) return;
    bound = &lit;
    glUseProgram(lit.program);
    if (lit.camera_stamp == camera_stamp_) return;
    lit.camera_stamp = camera_stamp_;
    const Uniforms& u = lit.u;
    glUniformMatrix4fv(u.view_projection, 1, GL_FALSE, &view_projection[0][0]);
    glUniform3fv(u.to_sun, 1, &to_sun[0]);
    glUniform3fv(u.sun_color, 1, &sun[0]);
    glUniform3fv(u.ambient, 1, &Rgb(env.ambient)[0]);
    glUniform3fv(u.camera_position, 1, &eye[0]);
    glUniform3fv(u.fog_color, 1, &Rgb(env.fog_color)[0]);
    glUniform2f(u.fog_range, env.fog_start, env.fog_end);
    glUniform1i(u.texture, 0);
  };
  glActiveTexture(GL_TEXTURE0);

  for (const Batch& batch : batches_) {
    const SortEntry& first = entries_[batch.start];
    const GpuMesh& mesh = meshes_.at(first.mesh);
    const Material& material = frame.instances[first.index].material;
    const unsigned features = FormFor(material, mesh.flat, batch.vertex_lit, env.fog_enabled);
    if (!lit_[features].program && !lit_failed_[features]) LinkFormsFor(frame);
    LitProgram* lit = Lit(features);
    if (!lit) continue;
    use(*lit);
    glUniform1f(lit->u.texture_scale, material.texture_scale != 0 ? material.texture_scale : 1.0f);
    if (features & kTextured) glBindTexture(GL_TEXTURE_2D, material_textures_[static_cast<std::size_t>(material.texture)]);
    glFrontFace(first.mirrored ? GL_CW : GL_CCW);

    glBindVertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
    const std::size_t base = batch.start * sizeof(InstanceData);
    for (GLuint column = 0; column < 4; ++column) {
      glVertexAttribPointer(4 + column, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                            reinterpret_cast<void*>(base + column * 16));
    }
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(base + 64));
    glDrawElementsInstanced(GL_TRIANGLES, mesh.index_count, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(batch.end - batch.start));
  }
  glFrontFace(GL_CCW);
  glDisable(GL_CULL_FACE);
}

void GlRenderer::DrawParticles(const RenderFrame& frame, const CameraPass& pass) {
  if (pass.particles.empty()) return;
  const Vec3 right = pass.camera->rotation * Vec3(1, 0, 0);
  const Vec3 up = pass.camera->rotation * Vec3(0, 1, 0);
  const Vec3 forward = pass.camera->rotation * Vec3(0, 0, 1);
  // Matter (smoke, blood) blends over what is behind it, so it draws far to near; light
  // adds up in any order and goes last.
  sorted_ = pass.particles;
  std::sort(sorted_.begin(), sorted_.end(), [&](std::uint32_t a, std::uint32_t b) {
    const ParticleQuad& pa = frame.particles[a];
    const ParticleQuad& pb = frame.particles[b];
    if (pa.additive != pb.additive) return !pa.additive;
    return glm::dot(pa.position - pass.camera->position, forward) > glm::dot(pb.position - pass.camera->position, forward);
  });
  particle_vertices_.clear();
  std::size_t first_additive = sorted_.size();
  for (std::size_t n = 0; n < sorted_.size(); ++n) {
    const ParticleQuad& p = frame.particles[sorted_[n]];
    if (p.additive && first_additive == sorted_.size()) first_additive = n;
    const Vec3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
    const Vec3 corners[4] = {p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int corner : {0, 1, 2, 0, 2, 3}) {
      ParticleVertex v{};
      std::memcpy(v.position, &corners[corner][0], sizeof v.position);
      v.uv[0] = uvs[corner][0];
      v.uv[1] = uvs[corner][1];
      v.color[0] = p.color.r;
      v.color[1] = p.color.g;
      v.color[2] = p.color.b;
      v.color[3] = p.color.a;
      particle_vertices_.push_back(v);
    }
  }
  glBindVertexArray(particle_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, particle_buffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particle_vertices_.size() * sizeof(ParticleVertex)),
               particle_vertices_.data(), GL_STREAM_DRAW);
  glUseProgram(particle_);
  const Mat4 view_projection = pass.projection * pass.view;
  glUniformMatrix4fv(glGetUniformLocation(particle_, "u_view_projection"), 1, GL_FALSE, &view_projection[0][0]);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  const auto blended = static_cast<GLsizei>(first_additive * 6);
  const auto total = static_cast<GLsizei>(particle_vertices_.size());
  if (blended > 0) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, blended);
  }
  if (total > blended) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDrawArrays(GL_TRIANGLES, blended, total - blended);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void GlRenderer::DrawOverlays(const RenderFrame& frame, const PixelRect* lens, const LensTiles* tiles) {
  const bool scope = frame.scope.enabled;
  const bool bleed = frame.bleed.amount > 0;
  if (!scope && !bleed) return;
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const float w = static_cast<float>(frame.pixel_width), h = static_cast<float>(frame.pixel_height);
  GLuint program = overlay_;
  auto loc = [&](const char* name) { return glGetUniformLocation(program, name); };
  auto use = [&](GLuint p) {
    program = p;
    glUseProgram(p);
    glUniform2f(loc("u_screen"), w, h);
    glUniform1f(loc("u_depth"), 0.0f);
  };
  if (scope) {
    use(tiles ? overlay_tiles_ : overlay_);
    const ScopeOverlay& s = frame.scope;
    glUniform1i(loc("u_mode"), 0);
    glUniform2f(loc("u_centre"), s.centre.x * w, s.centre.y * h);
    glUniform1f(loc("u_radius"), std::max(1.0f, s.radius * std::min(w, h)));
    glUniform1f(loc("u_line"), std::max(1.0f, s.reticle_width_pixels));
    glUniform4f(loc("u_surround"), s.surround.r, s.surround.g, s.surround.b, s.surround.a);
    glUniform4f(loc("u_reticle"), s.reticle.r, s.reticle.g, s.reticle.b, s.reticle.a);
    // Around the lens's square the frame already holds the surround's colour. A few
    // pixels more, where a reduced view's filtering bleeds past the square.
    if (tiles) {
      DrawTiles(program, tiles->scope_first, tiles->scope_count, frame.pixel_width, frame.pixel_height);
    } else {
      if (lens) {
        constexpr int kBleed = 4;
        glScissor(lens->x - kBleed, lens->y - kBleed, lens->width + 2 * kBleed, lens->height + 2 * kBleed);
        glEnable(GL_SCISSOR_TEST);
      }
      glBindVertexArray(empty_vao_);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glDisable(GL_SCISSOR_TEST);
    }
  }
  if (bleed) {
    use(overlay_);
    glBindVertexArray(empty_vao_);
    const ScreenBleed& b = frame.bleed;
    glUniform1i(loc("u_mode"), 1);
    glUniform4f(loc("u_bleed"), b.color.r, b.color.g, b.color.b, 1);
    glUniform1f(loc("u_amount"), std::clamp(b.amount, 0.0f, 1.0f));
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glDisable(GL_BLEND);
}

void GlRenderer::DrawQuads(const RenderFrame& frame, std::span<const std::uint32_t> quads) {
  if (quads.empty() || !EnsureProgram(quad_, kQuadVertex, kQuadFragment, "the screen quads' program")) return;
  quad_vertices_.clear();
  for (std::uint32_t index : quads) {
    const ScreenQuad& q = frame.screen_quads[index];
    const float xs[2] = {q.min.x, q.max.x}, ys[2] = {q.min.y, q.max.y};
    const float us[2] = {q.uv_min.x, q.uv_max.x}, vs[2] = {q.uv_min.y, q.uv_max.y};
    for (const auto& [cx, cy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}) {
      quad_vertices_.push_back(QuadVertex{{xs[cx], ys[cy]}, {us[cx], vs[cy]}, {q.color.r, q.color.g, q.color.b, q.color.a}});
    }
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(quad_.program);
  glUniform2f(glGetUniformLocation(quad_.program, "u_screen"), static_cast<float>(frame.pixel_width),
              static_cast<float>(frame.pixel_height));
  glUniform1i(glGetUniformLocation(quad_.program, "u_texture"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(quad_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, quad_buffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quad_vertices_.size() * sizeof(QuadVertex)),
               quad_vertices_.data(), GL_STREAM_DRAW);
  // One call per run of quads with the same texture, keeping list order.
  std::size_t start = 0;
  while (start < quads.size()) {
    const TextureId texture = frame.screen_quads[quads[start]].texture;
    std::size_t end = start + 1;
    while (end < quads.size() && frame.screen_quads[quads[end]].texture == texture) ++end;
    glBindTexture(GL_TEXTURE_2D, texture ? textures_.at(texture) : white_texture_);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(start * 6), static_cast<GLsizei>((end - start) * 6));
    start = end;
  }
  glDisable(GL_BLEND);
}

bool GlRenderer::ReadPixels(Image* out, std::string* error) {
  if (last_width_ <= 0 || last_height_ <= 0) {
    if (error) *error = "nothing has been drawn yet; call Render first";
    return false;
  }
  out->width = last_width_;
  out->height = last_height_;
  out->rgba.assign(static_cast<std::size_t>(last_width_) * static_cast<std::size_t>(last_height_) * 4, 0);
  std::vector<std::uint8_t> bottom_up(out->rgba.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, last_width_, last_height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  const auto row = static_cast<std::size_t>(last_width_) * 4;
  for (int y = 0; y < last_height_; ++y) {
    std::memcpy(&out->rgba[static_cast<std::size_t>(y) * row],
                &bottom_up[static_cast<std::size_t>(last_height_ - 1 - y) * row], row);
  }
  // The default framebuffer may carry no alpha; a screenshot should be opaque.
  for (std::size_t i = 3; i < out->rgba.size(); i += 4) out->rgba[i] = 255;
  if (glGetError() != GL_NO_ERROR) {
    if (error) *error = "OpenGL could not read the frame's pixels";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Renderer> CreateGlRenderer(std::string* error) {
  auto renderer = std::make_unique<GlRenderer>();
  std::string problem;
  if (!renderer->Init(&problem)) {
    if (error) *error = problem;
    return nullptr;
  }
  return renderer;
}

}  // namespace vantage::render
