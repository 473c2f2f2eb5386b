#include "engine/render/ui_draw.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/log.h"
#include "engine/render/gl_api.h"
#include "engine/render/gl_objects.h"
#include "engine/render/ui_sprites.h"
#include "engine/core/startup_timeline.h"

namespace vantage::render {
namespace {

constexpr const char* kVertexShader = R"(
layout(location = 0) in vec4 a_position_local;  // screen pixels, then pixels inside the rect
layout(location = 1) in vec4 a_size_slice;      // rect size, sliced edge in pixels, in texture
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_fill;            // method, amount, reverse
uniform vec2 u_screen;
out vec2 v_local;
out vec2 v_size;
out vec2 v_slice;
out vec4 v_color;
out vec3 v_fill;
void main() {
  v_local = a_position_local.zw;
  v_size = a_size_slice.xy;
  v_slice = a_size_slice.zw;
  v_color = a_color;
  v_fill = a_fill.xyz;
  gl_Position = vec4(a_position_local.xy / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The fill cut works on the rectangle's own coordinates so it follows rotation, and the
// texture lookup gets explicit gradients because the nine-slice mapping is piecewise
// and would otherwise pick a blurry mip level along the slice seams.
//
// Four forms from one source, because a software rasteriser runs every branch of a shader
// for every pixel: FLAT for plain colour (the full-screen dimmers behind popups), NEAR_SIZE
// for images and text drawn at their size or larger (the finest level is the right one),
// the plain form for images drawn smaller, and FILLED, with the fill cut, for the few items
// that fill.
constexpr const char* kFragmentShader = R"(
in vec2 v_local;
in vec2 v_size;
in vec2 v_slice;
in vec4 v_color;
in vec3 v_fill;
uniform sampler2D u_texture;
// A dimmer blended into the 3D view beneath the interface (premultiplied colour, its
// alpha): what the interface draws beneath that dimmer gets the same darkening, so the
// pair comes out as if the dimmer were drawn over both.
uniform vec4 u_dimmer;
out vec4 out_color;

float Slice(float p, float size, float edge, float tex_edge, out float k) {
  if (tex_edge <= 0.0 || edge <= 0.0) { k = 1.0 / max(size, 1e-4); return p * k; }
  float ke = tex_edge / edge;
  if (p < edge) { k = ke; return p * ke; }
  if (p > size - edge) { k = ke; return 1.0 - (size - p) * ke; }
  k = (1.0 - 2.0 * tex_edge) / max(size - 2.0 * edge, 1e-4);
  return tex_edge + (p - edge) * k;
}

vec4 UnderDimmer(vec4 c) { return vec4(c.rgb * (1.0 - u_dimmer.a) + u_dimmer.rgb * c.a, c.a); }

void main() {
#ifdef FLAT
  out_color = UnderDimmer(vec4(v_color.rgb * v_color.a, v_color.a));
#else
#ifdef FILLED
  vec2 t = v_local / max(v_size, vec2(1e-4));
  int method = int(v_fill.x + 0.5);
  float amount = v_fill.y;
  bool reverse = v_fill.z > 0.5;
  if (method != 0) {
    if (amount <= 0.0) discard;
    float f;
    if (method == 1) {
      f = reverse ? 1.0 - t.x : t.x;
    } else if (method == 2) {
      f = reverse ? 1.0 - t.y : t.y;
    } else {
      vec2 c = t * 2.0 - 1.0;
      f = atan(c.x, c.y) / 6.28318531;  // 0 at the top, growing clockwise
      if (f < 0.0) f += 1.0;
      if (reverse) f = 1.0 - f;
    }
    if (amount < 1.0 && f > amount) discard;
  }
#endif
  vec2 k;
  vec2 uv = vec2(Slice(v_local.x, v_size.x, v_slice.x, v_slice.y, k.x),
                 Slice(v_local.y, v_size.y, v_slice.x, v_slice.y, k.y));
  // Textures are stored top row first.
  uv.y = 1.0 - uv.y;
  vec2 scale = vec2(k.x, -k.y);
#ifdef NEAR_SIZE
  vec4 texel = textureLod(u_texture, uv, 0.0);
#else
  vec4 texel = textureGrad(u_texture, uv, dFdx(v_local) * scale, dFdy(v_local) * scale);
#endif
  out_color = UnderDimmer(texel * vec4(v_color.rgb * v_color.a, v_color.a));
#endif
}
)";

enum class Shading { Flat, NearSize, Sliced, Filled };
constexpr int kShadingCount = 4;

constexpr int kFloatsPerVertex = 16;
// Text textures unused for this many frames are freed: long enough that a label
// flickering on and off keeps its texture, short enough that counters do not pile up.
constexpr std::uint64_t kTextKeepFrames = 180;
constexpr int kMinTextPx = 4;
constexpr int kMaxTextPx = 400;


GLuint UploadTexture(const Image& image, bool mipmaps) { return UploadGlTexture(image, {.mipmaps = mipmaps}); }

struct SpriteTexture {
  GLuint texture = 0;
  int width = 1, height = 1;
  float slice = 0;
  float slice_units = 0;
  // A sliced image whose middle, and the texels filtering reaches from it, is one colour
  // (premultiplied): that middle can be drawn as a plain rectangle.
  bool plain_middle = false;
  float middle[4] = {0, 0, 0, 0};
};

// Whether every texel the middle of a sliced image samples has the same value; its value,
// premultiplied, in `out`.
bool PlainMiddle(const Image& image, float slice, float out[4]) {
  if (slice <= 0 || slice >= 0.5f || image.width < 3 || image.height < 3) return false;
  // One texel more on each side for the bilinear footprint along the slice seams.
  auto span = [&](int size, int* from, int* to) {
    *from = std::max(0, static_cast<int>(std::floor(slice * static_cast<float>(size))) - 1);
    *to = std::min(size, static_cast<int>(std::ceil((1 - slice) * static_cast<float>(size))) + 1);
    return *from < *to;
  };
  int x0, x1, y0, y1;
  if (!span(image.width, &x0, &x1) || !span(image.height, &y0, &y1)) return false;
  auto at = [&](int x, int y) {
    return &image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4];
  };
  const std::uint8_t* first = at(x0, y0);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (std::memcmp(at(x, y), first, 4) != 0) return false;
    }
  }
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(first[c]) / 255.0f;
  return true;
}

struct TextTexture {
  GLuint texture = 0;
  int width = 0, height = 0;  // pixels at the rendered size
  int rendered_px = 0;
  int lines = 1;
  // For text of several lines taller than its rect: the size it is set at instead (0: not
  // looked for yet).
  int fit_px = 0;
  float fit_box_h = 0;
  std::uint64_t last_used = 0;
};

struct Batch {
  Shading shading = Shading::Sliced;
  GLuint texture = 0;
  GLint first = 0;
  GLsizei count = 0;
  bool clipped = false;  // drawn through a scissor of `clip` (a scroll view's viewport)
  Rect clip;
  Vec2 low{1e30f}, high{-1e30f};  // the screen box of its quads
  bool under_dimmer = false;      // beneath a dimmer already laid over the view
};

bool SameClip(const Batch& b, bool clipped, const Rect& clip) {
  if (b.clipped != clipped) return false;
  return !clipped || (b.clip.x == clip.x && b.clip.y == clip.y && b.clip.w == clip.w && b.clip.h == clip.h);
}

Vec2 Rotate(Vec2 p, Vec2 centre, float cos_a, float sin_a) {
  const Vec2 d = p - centre;
  return centre + Vec2(d.x * cos_a - d.y * sin_a, d.x * sin_a + d.y * cos_a);
}

}  // namespace

bool FindUiFonts(std::string* regular, std::string* bold, std::string* error) {
  static const std::array<const char*, 5> kFolders = {
      "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF",
      "/usr/share/fonts/dejavu-sans-fonts", "/usr/local/share/fonts/dejavu"};
  for (const char* folder : kFolders) {
    const std::filesystem::path dir(folder);
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir / "DejaVuSans.ttf", ec) &&
        std::filesystem::is_regular_file(dir / "DejaVuSans-Bold.ttf", ec)) {
      *regular = (dir / "DejaVuSans.ttf").string();
      *bold = (dir / "DejaVuSans-Bold.ttf").string();
      return true;
    }
  }
  if (error) {
    *error = "the interface fonts DejaVuSans.ttf and DejaVuSans-Bold.ttf are not in "
             "/usr/share/fonts/truetype/dejavu; install them with: apt-get install fonts-dejavu-core";
  }
  return false;
}

struct UiRenderer::Impl {
  std::array<GLuint, kShadingCount> programs{};
  std::array<GLint, kShadingCount> u_screen{};
  std::array<GLint, kShadingCount> u_dimmer{};
  GLuint vao = 0;
  GLuint vbo = 0;
  GLuint plain_texture = 0;  // the white sprite, which flat colour needs no lookup of
  std::unordered_map<std::string, SpriteTexture> sprites;
  // Sprites read or painted but not yet handed to the driver: each goes up when first
  // drawn, the rest once the first frame is shown (WarmUp), so the first frame uploads only
  // what it shows.
  std::unordered_map<std::string, UiSprite> waiting;
  std::unordered_set<std::string> reported_unknown;
  TTF_Font* regular = nullptr;
  TTF_Font* bold = nullptr;
  int regular_px = 0, bold_px = 0;  // the size each font is set to now
  std::unordered_map<std::string, TextTexture> texts;
  std::uint64_t frame = 0;
  std::vector<float> vertices;
  std::vector<Batch> batches;
  bool clipped = false;  // the clip of the item being added
  bool under_dimmer = false;  // and whether it lies beneath a dimmer drawn elsewhere
  Rect clip;
  std::vector<std::uint8_t> scratch;

  ~Impl() {
    for (auto& [name, s] : sprites) glDeleteTextures(1, &s.texture);
    for (auto& [key, t] : texts) glDeleteTextures(1, &t.texture);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    for (GLuint program : programs) {
      if (program) glDeleteProgram(program);
    }
    if (regular) TTF_CloseFont(regular);
    if (bold) TTF_CloseFont(bold);
    if (regular || bold) TTF_Quit();
  }

  bool Init(std::string* error, std::vector<UiSprite> ready) {
    if (CurrentGlVersion() < kRequiredGlVersion) {
      *error = std::string("no ") + kRequiredGlName + " context is current; open a Window before the interface renderer";
      return false;
    }
    std::string regular_path, bold_path;
    if (!FindUiFonts(&regular_path, &bold_path, error)) return false;
    if (TTF_Init() != 0) {
      *error = std::string("SDL2_ttf cannot start: ") + TTF_GetError();
      return false;
    }
    regular = TTF_OpenFont(regular_path.c_str(), 32);
    bold = TTF_OpenFont(bold_path.c_str(), 32);
    if (!regular || !bold) {
      *error = "cannot open the interface font " + (regular ? bold_path : regular_path) + ": " + TTF_GetError() +
               "; reinstall fonts-dejavu-core";
      if (!regular && !bold) TTF_Quit();
      return false;
    }
    regular_px = bold_px = 32;
    startup::MarkPhase("interface fonts opened");
    TTF_SetFontHinting(regular, TTF_HINTING_LIGHT);
    TTF_SetFontHinting(bold, TTF_HINTING_LIGHT);

    for (int n = 0; n < kShadingCount; ++n) {
      const Shading shading = static_cast<Shading>(n);
      const char* defines = shading == Shading::Flat       ? "#define FLAT\n"
                            : shading == Shading::NearSize ? "#define NEAR_SIZE\n"
                            : shading == Shading::Filled   ? "#define FILLED\n"
                                                           : "";
      GLuint& program = programs[static_cast<std::size_t>(n)];
      program = BuildGlProgram(GlslSource(kVertexShader, defines).c_str(),
                               GlslSource(kFragmentShader, defines).c_str(), "interface shader", error);
      if (!program) return false;
      u_screen[static_cast<std::size_t>(n)] = glGetUniformLocation(program, "u_screen");
      u_dimmer[static_cast<std::size_t>(n)] = glGetUniformLocation(program, "u_dimmer");
      glUseProgram(program);
      glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
    }
    glUseProgram(0);
    startup::MarkPhase("interface programs built");

    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    for (GLuint a = 0; a < 4; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, kFloatsPerVertex * sizeof(float),
                            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a * 4 * sizeof(float))));
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Made ahead (while the window opened) or here.
    const std::vector<std::string>& names = UiSpriteNames();
    std::vector<UiSprite> made = std::move(ready);
    if (made.size() != names.size()) {
      made = MakeUiSprites();
      startup::MarkPhase("interface sprites read or painted");
    }
    for (std::size_t i = 0; i < names.size(); ++i) waiting.emplace(names[i], std::move(made[i]));
    plain_texture = Upload(waiting.find(""))->texture;
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
      *error = "OpenGL refused the interface buffers or textures";
      return false;
    }
    return true;
  }

  // Hands a waiting sprite to the driver; returns its texture.
  const SpriteTexture* Upload(std::unordered_map<std::string, UiSprite>::iterator it) {
    const UiSprite& sprite = it->second;
    SpriteTexture t;
    t.texture = UploadTexture(sprite.image, true);
    t.width = sprite.image.width;
    t.height = sprite.image.height;
    t.slice = sprite.slice;
    t.slice_units = sprite.slice_units;
    t.plain_middle = PlainMiddle(sprite.image, sprite.slice, t.middle);
    const SpriteTexture* uploaded = &(sprites[it->first] = t);
    waiting.erase(it);
    return uploaded;
  }

  void UploadWaiting() {
    while (!waiting.empty()) Upload(waiting.begin());
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  const SpriteTexture& SpriteFor(const std::string& name) {
    const auto it = sprites.find(name);
    if (it != sprites.end()) return it->second;
    if (const auto later = waiting.find(name); later != waiting.end()) return *Upload(later);
    if (reported_unknown.insert(name).second)
      log::Warning("interface sprite '", name, "' is not one the game draws; showing a plain rectangle");
    return sprites.at("");
  }

  // Appends one quad: `rect` on screen (mirrored when its size is negative), turned about
  // `pivot`, with coordinates inside the rect for slicing and filling.
  // `texels_per_pixel` is the most texture any screen pixel of the quad covers.
  void AddQuad(GLuint texture, const Rect& rect, float degrees, Vec2 pivot, float edge_px, float tex_edge,
               const Color& color, FillMethod fill, float amount, bool reverse, float texels_per_pixel) {
    const Shading shading = ShadingFor(texture, fill, amount, texels_per_pixel);
    if (shading == Shading::Flat && degrees == 0 && MergeFlat(rect, color)) return;
    AddPart(texture, rect, degrees, pivot, edge_px, tex_edge, color, fill, amount, reverse, shading, Vec2(0),
            Vec2(std::abs(rect.w), std::abs(rect.h)));
  }

  Shading ShadingFor(GLuint texture, FillMethod fill, float amount, float texels_per_pixel) const {
    return fill != FillMethod::None && amount < 1 ? Shading::Filled
           : texture == plain_texture             ? Shading::Flat
           : texels_per_pixel <= 1.01f            ? Shading::NearSize
                                                  : Shading::Sliced;
  }

  // The part of `rect` between `low` and `high` in the rect's own pixels (0 to its size),
  // laid exactly where and as the whole quad would put it: parts of one image that meet
  // along an edge cover each screen pixel once.
  void AddPart(GLuint texture, const Rect& rect, float degrees, Vec2 pivot, float edge_px, float tex_edge,
               const Color& color, FillMethod fill, float amount, bool reverse, Shading shading, Vec2 low,
               Vec2 high) {
    if (batches.empty() || batches.back().texture != texture || batches.back().shading != shading ||
        !SameClip(batches.back(), clipped, clip) || batches.back().under_dimmer != under_dimmer) {
      batches.push_back({shading, texture, static_cast<GLint>(vertices.size() / kFloatsPerVertex), 0, clipped, clip});
      batches.back().under_dimmer = under_dimmer;
    }
    const float w = std::abs(rect.w), h = std::abs(rect.h);
    const float cos_a = std::cos(degrees * kDegToRad), sin_a = std::sin(degrees * kDegToRad);
    const std::array<Vec2, 4> corners = {Vec2(low.x, low.y), Vec2(high.x, low.y), Vec2(high.x, high.y),
                                         Vec2(low.x, high.y)};
    const std::array<int, 6> order = {0, 1, 2, 0, 2, 3};
    for (int i : order) {
      const Vec2 local = corners[static_cast<std::size_t>(i)];
      // The fraction of the rect: exactly 0 and 1 at its own corners.
      const Vec2 c{w > 0 ? local.x / w : 0.0f, h > 0 ? local.y / h : 0.0f};
      const Vec2 screen = Rotate({rect.x + c.x * rect.w, rect.y + c.y * rect.h}, pivot, cos_a, sin_a);
      const float v[kFloatsPerVertex] = {screen.x, screen.y, local.x, local.y, w, h, edge_px, tex_edge,
                                         color.r, color.g, color.b, color.a,
                                         static_cast<float>(static_cast<int>(fill)), amount, reverse ? 1.0f : 0.0f, 0};
      vertices.insert(vertices.end(), v, v + kFloatsPerVertex);
      batches.back().low = glm::min(batches.back().low, screen);
      batches.back().high = glm::max(batches.back().high, screen);
    }
    batches.back().count += 6;
  }

  // A plain rectangle exactly over the plain rectangle just added (popups stacking their
  // dimmers over the whole screen) blends into it: premultiplied "over" of two colours is
  // one colour, and the screen pays for one full-screen blend instead of two.
  bool MergeFlat(const Rect& rect, const Color& color) {
    if (batches.empty() || batches.back().shading != Shading::Flat || !SameClip(batches.back(), clipped, clip) ||
        batches.back().under_dimmer != under_dimmer || vertices.size() < 6 * kFloatsPerVertex) {
      return false;
    }
    float* last = &vertices[vertices.size() - 6 * kFloatsPerVertex];
    const Vec2 corners[2] = {{rect.x, rect.y}, {rect.x + rect.w, rect.y + rect.h}};
    // Vertices 0 and 2 of the quad are its (0, 0) and (1, 1) corners.
    for (int i = 0; i < 2; ++i) {
      const float* v = last + (i == 0 ? 0 : 2) * kFloatsPerVertex;
      if (v[0] != corners[i].x || v[1] != corners[i].y) return false;
    }
    const float under_a = last[11];
    const float a = color.a + under_a * (1 - color.a);
    if (a <= 0) return true;
    const float over[3] = {color.r, color.g, color.b};
    float rgb[3];
    for (int c = 0; c < 3; ++c) {
      const float premultiplied = over[c] * color.a + last[8 + c] * under_a * (1 - color.a);
      rgb[c] = premultiplied / a;
    }
    for (int n = 0; n < 6; ++n) {
      float* v = last + n * kFloatsPerVertex;
      v[8] = rgb[0], v[9] = rgb[1], v[10] = rgb[2], v[11] = a;
    }
    return true;
  }

  void AddImage(const UiDrawItem& item) {
    const SpriteTexture& sprite = SpriteFor(item.sprite);
    Rect rect = item.rect;
    if (item.preserve_aspect && sprite.slice <= 0 && rect.w != 0 && rect.h != 0) {
      const float aspect = static_cast<float>(sprite.width) / static_cast<float>(sprite.height);
      const float w = std::abs(rect.w), h = std::abs(rect.h);
      if (w / h > aspect) {
        const float fit = h * aspect * (rect.w < 0 ? -1.0f : 1.0f);
        rect.x += (rect.w - fit) * 0.5f;
        rect.w = fit;
      } else {
        const float fit = w / aspect * (rect.h < 0 ? -1.0f : 1.0f);
        rect.y += (rect.h - fit) * 0.5f;
        rect.h = fit;
      }
    }
    float edge = 0;
    if (sprite.slice > 0) {
      const float half_short = 0.5f * std::min(std::abs(rect.w), std::abs(rect.h));
      const float scale = std::min(std::abs(item.scale.x), std::abs(item.scale.y));
      edge = sprite.slice_units > 0 ? std::min(sprite.slice_units * scale, half_short) : half_short;
    }
    Color color = item.color;
    if (item.pressed) {
      color.r *= item.pressed_tint.r;
      color.g *= item.pressed_tint.g;
      color.b *= item.pressed_tint.b;
      color.a *= item.pressed_tint.a;
    }
    // Texture pixels per screen pixel, in the corners of a sliced image and across the rest.
    const float w = std::max(std::abs(rect.w), 1e-4f), h = std::max(std::abs(rect.h), 1e-4f);
    const float tw = static_cast<float>(sprite.width), th = static_cast<float>(sprite.height);
    float texels = std::max(tw / w, th / h), centre_texels = texels;
    if (edge > 0 && sprite.slice > 0) {
      centre_texels = std::max((1 - 2 * sprite.slice) * tw / std::max(w - 2 * edge, 1e-4f),
                               (1 - 2 * sprite.slice) * th / std::max(h - 2 * edge, 1e-4f));
      texels = std::max(sprite.slice * std::max(tw, th) / edge, centre_texels);
    }
    const Shading shading = ShadingFor(sprite.texture, item.fill_method, item.fill_amount, texels);
    const Shading centre = ShadingFor(sprite.texture, item.fill_method, item.fill_amount, centre_texels);
    // Unturned only: the parts meet along straight rows and columns of pixels.
    if (shading == Shading::Sliced && centre == Shading::NearSize && item.rotation_degrees == 0 && w > 2 * edge &&
        h > 2 * edge) {
      // A panel's corners are drawn smaller than their art and need the filtered lookup;
      // its middle is stretched art, which the finest level draws the same for much less.
      const Vec2 pivot = item.rect.center();
      auto part = [&](Shading form, Vec2 low, Vec2 high) {
        AddPart(sprite.texture, rect, item.rotation_degrees, pivot, edge, sprite.slice, color, item.fill_method,
                item.fill_amount, item.fill_reverse, form, low, high);
      };
      part(shading, Vec2(0, 0), Vec2(w, edge));
      part(shading, Vec2(0, h - edge), Vec2(w, h));
      part(shading, Vec2(0, edge), Vec2(edge, h - edge));
      part(shading, Vec2(w - edge, edge), Vec2(w, h - edge));
      const float* m = sprite.middle;
      if (sprite.plain_middle && m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 0) {
        // An outline's empty middle would blend nothing over what is there.
      } else if (sprite.plain_middle && m[3] > 0) {
        // The plain form takes a straight colour and premultiplies it: the texel times
        // the tint, as the textured forms multiply them.
        const float a = m[3] * color.a;
        const Color plain{m[0] / m[3] * color.r, m[1] / m[3] * color.g, m[2] / m[3] * color.b, a};
        AddPart(plain_texture, rect, 0, pivot, edge, sprite.slice, plain, FillMethod::None, 1, false, Shading::Flat,
                Vec2(edge, edge), Vec2(w - edge, h - edge));
      } else {
        part(centre, Vec2(edge, edge), Vec2(w - edge, h - edge));
      }
      return;
    }
    AddQuad(sprite.texture, rect, item.rotation_degrees, item.rect.center(), edge, sprite.slice, color,
            item.fill_method, item.fill_amount, item.fill_reverse, texels);
  }

  TTF_Font* FontAt(bool want_bold, int px) {
    TTF_Font* font = want_bold ? bold : regular;
    int& current = want_bold ? bold_px : regular_px;
    if (current != px && TTF_SetFontSize(font, px) == 0) current = px;
    return font;
  }

  // The texture of `item`'s text at a whole pixel size near font_px, made on first use.
  TextTexture* TextFor(const UiDrawItem& item, int px, float draw_scale) {
    // Only text that can break into lines depends on the rect's width, so only its key
    // carries the width: a label whose rect animates stays one texture.
    const bool has_newline = item.text.find('\n') != std::string::npos;
    const bool can_wrap = has_newline || item.text.find(' ') != std::string::npos;
    const float rect_w = std::abs(item.rect.w);
    std::string key;
    key.reserve(item.text.size() + 24);
    key += item.bold ? 'b' : 'r';
    key += std::to_string(px);
    key += ',';
    key += can_wrap ? std::to_string(std::lround(rect_w)) : std::string("-");
    key += ',';
    key += static_cast<char>('0' + static_cast<int>(item.align));
    key += '|';
    key += item.text;
    if (auto it = texts.find(key); it != texts.end()) {
      it->second.last_used = frame;
      return &it->second;
    }
    TTF_Font* font = FontAt(item.bold, px);
    // Long lines wrap at the rect's width; a single word is left to overflow rather
    // than be broken mid-word, and so is text in a rect too narrow for any line.
    // Explicit line breaks are kept, and a line longer than the rect still wraps.
    int wrap = has_newline ? 0 : -1;
    if (can_wrap && rect_w >= 2 * static_cast<float>(px) * draw_scale) {
      bool too_wide = false;
      std::size_t begin = 0;
      while (!too_wide && begin <= item.text.size()) {
        const std::size_t end = std::min(item.text.find('\n', begin), item.text.size());
        const std::string line = item.text.substr(begin, end - begin);
        int line_w = 0, line_h = 0;
        too_wide = !line.empty() && TTF_SizeUTF8(font, line.c_str(), &line_w, &line_h) == 0 &&
                   static_cast<float>(line_w) * draw_scale > rect_w + 0.5f;
        begin = end + 1;
      }
      if (too_wide) wrap = std::max(1, static_cast<int>(std::floor(rect_w / draw_scale)));
    }
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surface = nullptr;
    if (wrap >= 0) {
      TTF_SetFontWrappedAlign(font, item.align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                    : item.align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                     : TTF_WRAPPED_ALIGN_CENTER);
      surface = TTF_RenderUTF8_Blended_Wrapped(font, item.text.c_str(), white, static_cast<Uint32>(wrap));
    } else {
      surface = TTF_RenderUTF8_Blended(font, item.text.c_str(), white);
    }
    if (!surface) {
      if (reported_unknown.insert("text:" + item.text).second)
        log::Warning("interface text '", item.text, "' cannot be set: ", TTF_GetError());
      return nullptr;
    }
    // SDL2_ttf hands back ARGB8888 words; converting to byte-ordered RGBA keeps the
    // channels right on either endianness.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (!rgba) return nullptr;
    Image image;
    image.width = rgba->w;
    image.height = rgba->h;
    image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < image.height; ++y) {
      const auto* src = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
      std::uint8_t* dst = &image.rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 4];
      for (int x = 0; x < image.width; ++x) {
        const unsigned a = src[x * 4 + 3];
        for (int c = 0; c < 3; ++c) dst[x * 4 + c] = static_cast<std::uint8_t>((src[x * 4 + c] * a + 127) / 255);
        dst[x * 4 + 3] = static_cast<std::uint8_t>(a);
      }
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    TextTexture t;
    t.texture = UploadTexture(image, false);
    t.width = image.width;
    t.height = image.height;
    t.rendered_px = px;
    t.lines = std::max(1, (image.height + TTF_FontLineSkip(font) / 2) / std::max(1, TTF_FontLineSkip(font)));
    t.last_used = frame;
    return &(texts[key] = t);
  }

  // A text of several lines that runs below its rect (a long mission text in a small panel)
  // is set a little smaller, down to 60 % of its size, rather than spill over what is under it.
  const TextTexture* FitToHeight(const UiDrawItem& item, TextTexture* t, int px, float& draw_scale) {
    const float box_h = std::abs(item.rect.h);
    if (t->lines < 2 || static_cast<float>(t->height) * draw_scale <= box_h + 0.5f) return t;
    if (t->fit_px == 0 || std::abs(t->fit_box_h - box_h) > 0.5f) {
      const int smallest = std::max(kMinTextPx, static_cast<int>(std::ceil(static_cast<float>(px) * draw_scale * 0.6f)));
      int chosen = smallest;
      for (int p = static_cast<int>(std::floor(static_cast<float>(px) * draw_scale)) - 1; p > smallest; --p) {
        const TextTexture* smaller = TextFor(item, p, 1.0f);
        if (smaller && static_cast<float>(smaller->height) <= box_h + 0.5f) {
          chosen = p;
          break;
        }
      }
      t->fit_px = chosen;
      t->fit_box_h = box_h;
    }
    draw_scale = 1.0f;
    return TextFor(item, t->fit_px, 1.0f);
  }

  bool AddText(const UiDrawItem& item) {
    if (item.font_px < 1 || item.color.a <= 0) return false;
    const int px = std::clamp(static_cast<int>(std::lround(item.font_px)), kMinTextPx, kMaxTextPx);
    float draw_scale = item.font_px / static_cast<float>(px);
    TextTexture* t = TextFor(item, px, draw_scale);
    if (!t) return false;
    const TextTexture* shown = FitToHeight(item, t, px, draw_scale);
    if (!shown) return false;
    const float w = static_cast<float>(shown->width) * draw_scale;
    const float h = static_cast<float>(shown->height) * draw_scale;
    const Rect& r = item.rect;
    const float left = std::min(r.x, r.x + r.w), right = std::max(r.x, r.x + r.w);
    const float bottom = std::min(r.y, r.y + r.h), top = std::max(r.y, r.y + r.h);
    float x = item.align == TextAlign::Left    ? left
              : item.align == TextAlign::Right ? right - w
                                               : (left + right - w) * 0.5f;
    float y = (bottom + top - h) * 0.5f;
    // Unturned text at its own size lands on whole pixels so glyphs stay sharp.
    if (item.rotation_degrees == 0 && draw_scale == 1) {
      x = std::round(x);
      y = std::round(y);
    }
    // Text textures have one level: the finest is the only one.
    AddQuad(shown->texture, {x, y, w, h}, item.rotation_degrees, r.center(), 0, 0, item.color, FillMethod::None, 1, false,
            0.0f);
    return true;
  }

  // One item's quads, or none for text that cannot be set; `counts` tallies it.
  void AddItem(const UiDrawItem& item, UiDrawStats* counts);

  void EvictUnusedTexts() {
    for (auto it = texts.begin(); it != texts.end();) {
      if (frame - it->second.last_used > kTextKeepFrames) {
        glDeleteTextures(1, &it->second.texture);
        it = texts.erase(it);
      } else {
        ++it;
      }
    }
  }
};

UiRenderer::UiRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UiRenderer::~UiRenderer() = default;

std::unique_ptr<UiRenderer> UiRenderer::Create(std::string* error, std::vector<UiSprite> sprites) {
  auto impl = std::make_unique<Impl>();
  std::string problem;
  if (!impl->Init(&problem, std::move(sprites))) {
    if (error) *error = problem;
    return nullptr;
  }
  return std::unique_ptr<UiRenderer>(new UiRenderer(std::move(impl)));
}

bool UiRenderer::HasSprite(const std::string& name) const {
  return impl_->sprites.count(name) != 0 || impl_->waiting.count(name) != 0;
}

void UiRenderer::WarmUp() { impl_->UploadWaiting(); }

namespace {

// A pixel box around everything between `low` and `high`, grown by a pixel each way for
// the filtering and anti-aliasing that reach past a quad's exact edge.
PixelBox BoxAround(Vec2 low, Vec2 high) {
  if (!(low.x <= high.x && low.y <= high.y)) return {};
  const int x0 = static_cast<int>(std::floor(low.x)) - 1, y0 = static_cast<int>(std::floor(low.y)) - 1;
  const int x1 = static_cast<int>(std::ceil(high.x)) + 1, y1 = static_cast<int>(std::ceil(high.y)) + 1;
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelBox Intersect(const PixelBox& a, const PixelBox& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The scissor a clipped batch draws through, exactly as the whole-screen path sets it.
PixelBox ClipBox(const Rect& clip) {
  return {static_cast<int>(std::floor(clip.x)), static_cast<int>(std::floor(clip.y)),
          static_cast<int>(std::ceil(std::max(0.0f, clip.w))), static_cast<int>(std::ceil(std::max(0.0f, clip.h)))};
}

}  // namespace

void UiRenderer::Impl::AddItem(const UiDrawItem& item, UiDrawStats* counts) {
  clipped = item.clipped;
  clip = item.clip;
  if (item.kind == UiDrawItem::Kind::Image) {
    AddImage(item);
    if (counts) ++counts->images;
  } else if (AddText(item) && counts) {
    ++counts->texts;
  }
}

void UiRenderer::DrawnBounds(const std::vector<UiDrawItem>& items, std::vector<PixelBox>* out) {
  Impl& m = *impl_;
  out->clear();
  for (const UiDrawItem& item : items) {
    m.vertices.clear();
    m.batches.clear();
    if (item.color.a > 0) m.AddItem(item, nullptr);
    PixelBox box;
    if (!m.batches.empty()) {
      box = BoxAround(m.batches.front().low, m.batches.front().high);
      if (item.clipped) box = Intersect(box, ClipBox(item.clip));
    }
    out->push_back(box);
  }
  m.vertices.clear();
  m.batches.clear();
}

void UiRenderer::Draw(const std::vector<UiDrawItem>& items, Vec2 screen_px) {
  const PixelBox whole{0, 0, static_cast<int>(screen_px.x), static_cast<int>(screen_px.y)};
  DrawItems(items, screen_px, std::span<const PixelBox>(&whole, 1), nullptr);
}

void UiRenderer::Draw(std::span<const UiDrawItem> items, Vec2 screen_px, std::span<const PixelBox> regions) {
  DrawItems(items, screen_px, regions, nullptr);
}

void UiRenderer::DrawOverDimmedView(const std::vector<UiDrawItem>& items, Vec2 screen_px,
                                    const ScreenDimmer& dimmer) {
  const PixelBox whole{0, 0, static_cast<int>(screen_px.x), static_cast<int>(screen_px.y)};
  DrawItems(items, screen_px, std::span<const PixelBox>(&whole, 1), &dimmer);
}

std::optional<ScreenDimmer> UiRenderer::FindScreenDimmer(std::span<const UiDrawItem> items, Vec2 screen_px) {
  Impl& m = *impl_;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const UiDrawItem& item = items[i];
    if (item.kind != UiDrawItem::Kind::Image || item.color.a <= 0 || item.clipped || item.rotation_degrees != 0 ||
        item.pressed || (item.fill_method != FillMethod::None && item.fill_amount < 1)) {
      continue;
    }
    const Rect& r = item.rect;
    const bool covers = std::min(r.x, r.x + r.w) <= 0 && std::min(r.y, r.y + r.h) <= 0 &&
                        std::max(r.x, r.x + r.w) >= screen_px.x && std::max(r.y, r.y + r.h) >= screen_px.y;
    if (covers && m.SpriteFor(item.sprite).texture == m.plain_texture) return ScreenDimmer{i, item.color};
  }
  return std::nullopt;
}

void UiRenderer::DrawItems(std::span<const UiDrawItem> items, Vec2 screen_px, std::span<const PixelBox> regions,
                           const ScreenDimmer* dimmed_view) {
  Impl& m = *impl_;
  ++m.frame;
  stats_ = {};
  m.vertices.clear();
  m.batches.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const UiDrawItem& item = items[i];
    if (item.color.a <= 0) continue;
    if (dimmed_view && i == dimmed_view->index) continue;
    m.under_dimmer = dimmed_view && i < dimmed_view->index;
    m.AddItem(item, &stats_);
  }
  m.under_dimmer = false;
  m.EvictUnusedTexts();
  stats_.cached_texts = static_cast<int>(m.texts.size());
  if (m.vertices.empty() || screen_px.x <= 0 || screen_px.y <= 0 || regions.empty()) return;

  const PixelBox screen{0, 0, static_cast<int>(screen_px.x), static_cast<int>(screen_px.y)};
  glViewport(0, 0, static_cast<GLsizei>(screen_px.x), static_cast<GLsizei>(screen_px.y));
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  // Premultiplied colour: filtered edges of tinted sprites and glyphs stay free of dark fringes.
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Premultiplied, as the shader blends it.
  const Color dim = dimmed_view ? dimmed_view->color : Color{0, 0, 0, 0};
  const std::array<float, 4> dimmer{dim.r * dim.a, dim.g * dim.a, dim.b * dim.a, dim.a};
  std::array<bool, kShadingCount> darkening{};  // what each program's u_dimmer holds
  for (int n = 0; n < kShadingCount; ++n) {
    glUseProgram(m.programs[static_cast<std::size_t>(n)]);
    glUniform2f(m.u_screen[static_cast<std::size_t>(n)], screen_px.x, screen_px.y);
    glUniform4f(m.u_dimmer[static_cast<std::size_t>(n)], 0, 0, 0, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(float)), m.vertices.data(),
               GL_STREAM_DRAW);
  GLuint bound = 0;
  for (const PixelBox& region : regions) {
    const bool whole_screen = Intersect(region, screen) == screen;
    for (const Batch& b : m.batches) {
      PixelBox scissor = whole_screen ? screen : Intersect(region, BoxAround(b.low, b.high));
      if (b.clipped) scissor = Intersect(scissor, ClipBox(b.clip));
      if (!whole_screen && scissor.empty()) continue;
      const auto form = static_cast<std::size_t>(b.shading);
      const GLuint program = m.programs[form];
      if (program != bound) glUseProgram(bound = program);
      if (darkening[form] != b.under_dimmer) {
        darkening[form] = b.under_dimmer;
        if (b.under_dimmer) glUniform4fv(m.u_dimmer[form], 1, dimmer.data());
        else glUniform4f(m.u_dimmer[form], 0, 0, 0, 0);
      }
      if (b.clipped || !whole_screen) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor.x, scissor.y, std::max(0, scissor.width), std::max(0, scissor.height));
      } else {
        glDisable(GL_SCISSOR_TEST);
      }
      glBindTexture(GL_TEXTURE_2D, b.texture);
      glDrawArrays(GL_TRIANGLES, b.first, b.count);
      ++stats_.draw_calls;
    }
  }
  glDisable(GL_SCISSOR_TEST);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace vantage::render
