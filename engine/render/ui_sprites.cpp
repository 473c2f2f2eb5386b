#include "engine/render/ui_sprites.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <unordered_map>

#include "engine/core/math.h"
#include "engine/render/generated_image_cache.h"

namespace vantage::render {
namespace {

// Shapes live in a square from -1 to 1 with y up; a negative distance is inside.
using Sdf = std::function<float(Vec2)>;

constexpr float kPi = 3.14159265358979f;

// Part of every cached sprite's inputs: raise it with any change to what the makers
// paint or to their slices, so copies cached by an older build are rebuilt.
constexpr std::uint64_t kSpriteGeneratorVersion = 1;

float Circle(Vec2 p, Vec2 c, float r) { return glm::length(p - c) - r; }

float RoundBox(Vec2 p, Vec2 c, Vec2 half, float r) {
  const Vec2 q = glm::abs(p - c) - half + Vec2(r);
  return glm::length(glm::max(q, Vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

float Segment(Vec2 p, Vec2 a, Vec2 b, float r) {
  const Vec2 pa = p - a, ba = b - a;
  const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - r;
}

// Any simple polygon, convex or not, by crossing count for the sign.
float Polygon(Vec2 p, const std::vector<Vec2>& v) {
  float d = glm::dot(p - v[0], p - v[0]);
  float s = 1;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const Vec2 e = v[j] - v[i];
    const Vec2 w = p - v[i];
    const Vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    d = std::min(d, glm::dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// A stroke of half width `w` along a circle of radius `r`, kept where the standard
// angle (counter-clockwise from +x, degrees) lies between `from` and `to`, with round ends.
float Arc(Vec2 p, Vec2 c, float r, float w, float from, float to) {
  const Vec2 q = p - c;
  float a = std::atan2(q.y, q.x) * kRadToDeg;
  while (a < from) a += 360;
  if (a <= to) return std::abs(glm::length(q) - r) - w;
  const Vec2 e1 = c + r * Vec2(std::cos(from * kDegToRad), std::sin(from * kDegToRad));
  const Vec2 e2 = c + r * Vec2(std::cos(to * kDegToRad), std::sin(to * kDegToRad));
  return std::min(glm::length(p - e1), glm::length(p - e2)) - w;
}

float Star(Vec2 p, Vec2 c, float outer, float inner, float round) {
  std::vector<Vec2> v;
  for (int i = 0; i < 10; ++i) {
    const float a = (90.0f + 36.0f * static_cast<float>(i)) * kDegToRad;
    const float r = (i % 2 == 0 ? outer : inner) - round;
    v.push_back(c + r * Vec2(std::cos(a), std::sin(a)));
  }
  return Polygon(p, v) - round;
}

float Union(float a, float b) { return std::min(a, b); }
float Cut(float a, float b) { return std::max(a, -b); }

// Premultiplied float pixels painted with the "over" rule.
class Canvas {
 public:
  explicit Canvas(int size) : size_(size), px_(static_cast<std::size_t>(size * size) * 4, 0.0f) {}

  void Paint(const Sdf& shape, const std::function<Color(Vec2)>& color) {
    const float texel = 2.0f / static_cast<float>(size_);
    for (int y = 0; y < size_; ++y) {
      for (int x = 0; x < size_; ++x) {
        const Vec2 p{(static_cast<float>(x) + 0.5f) * texel - 1.0f, 1.0f - (static_cast<float>(y) + 0.5f) * texel};
        const float coverage = std::clamp(0.5f - shape(p) / texel, 0.0f, 1.0f);
        if (coverage <= 0) continue;
        const Color c = color(p);
        const float a = c.a * coverage;
        float* d = &px_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) + static_cast<std::size_t>(x)) * 4];
        d[0] = c.r * a + d[0] * (1 - a);
        d[1] = c.g * a + d[1] * (1 - a);
        d[2] = c.b * a + d[2] * (1 - a);
        d[3] = a + d[3] * (1 - a);
      }
    }
  }
  void Paint(const Sdf& shape, Color color = {}) {
    Paint(shape, [color](Vec2) { return color; });
  }

  Image ToImage() const {
    Image image;
    image.width = image.height = size_;
    image.rgba.resize(px_.size());
    for (std::size_t i = 0; i < px_.size(); ++i)
      image.rgba[i] = static_cast<std::uint8_t>(std::lround(std::clamp(px_[i], 0.0f, 1.0f) * 255.0f));
    return image;
  }

 private:
  int size_;
  std::vector<float> px_;
};

constexpr int kIconSize = 128;

Color Grey(float v, float a = 1) { return {v, v, v, a}; }

// Rounded rectangle filling the image, with its corner inside the sliced edge.
constexpr float kPanelRadius = 0.62f;  // of the half side: 40 texels of 128
constexpr float kPanelSlice = 0.34f;

float PanelShape(Vec2 p) { return RoundBox(p, {0, 0}, {0.98f, 0.98f}, kPanelRadius); }

float SkullShape(Vec2 p) {
  float d = Union(Circle(p, {0, 0.14f}, 0.62f), RoundBox(p, {0, -0.44f}, {0.36f, 0.28f}, 0.12f));
  d = Cut(d, Circle(p, {-0.25f, 0.06f}, 0.17f));
  d = Cut(d, Circle(p, {0.25f, 0.06f}, 0.17f));
  d = Cut(d, Polygon(p, {{0, -0.1f}, {-0.09f, -0.27f}, {0.09f, -0.27f}}) - 0.015f);
  for (float x : {-0.13f, 0.0f, 0.13f}) d = Cut(d, Segment(p, {x, -0.5f}, {x, -0.9f}, 0.035f));
  return d;
}

float SpeakerShape(Vec2 p) {
  const float box = RoundBox(p, {-0.5f, 0}, {0.16f, 0.22f}, 0.05f);
  const float cone = Polygon(p, {{-0.42f, 0.22f}, {-0.08f, 0.56f}, {-0.08f, -0.56f}, {-0.42f, -0.22f}}) - 0.04f;
  return Union(box, cone);
}

float CrossTicks(Vec2 p, float from, float to, float half_width) {
  float d = 1e9f;
  for (Vec2 axis : {Vec2(1, 0), Vec2(-1, 0), Vec2(0, 1), Vec2(0, -1)})
    d = Union(d, Segment(p, axis * from, axis * to, half_width));
  return d;
}

using Maker = std::function<UiSprite()>;

UiSprite Icon(const Sdf& shape) {
  Canvas c(kIconSize);
  c.Paint(shape);
  return {c.ToImage(), 0, 0};
}

const std::vector<std::pair<std::string, Maker>>& Makers() {
  static const std::vector<std::pair<std::string, Maker>> makers = {
      {"",
       [] {
         UiSprite s;
         s.image.width = s.image.height = 4;
         s.image.rgba.assign(4 * 4 * 4, 255);
         return s;
       }},
      {"panel",
       [] {
         Canvas c(kIconSize);
         c.Paint(PanelShape);
         return UiSprite{c.ToImage(), kPanelSlice, 24};
       }},
      {"panel_outline",
       [] {
         Canvas c(kIconSize);
         c.Paint([](Vec2 p) { return std::abs(PanelShape(p) + 0.05f) - 0.05f; });
         return UiSprite{c.ToImage(), kPanelSlice, 24};
       }},
      {"circle", [] { return Icon([](Vec2 p) { return Circle(p, {0, 0}, 0.98f); }); }},
      {"ring", [] { return Icon([](Vec2 p) { return std::abs(Circle(p, {0, 0}, 0.88f)) - 0.1f; }); }},
      {"button",
       [] {
         // A soft top-to-bottom shade and a darker lip along the bottom edge give the
         // raised look of a pressable key while staying white enough to tint.
         Canvas c(kIconSize);
         c.Paint(PanelShape, [](Vec2 p) { return Grey(p.y < -0.84f ? 0.66f : 0.86f + 0.14f * (p.y + 1) * 0.5f); });
         return UiSprite{c.ToImage(), kPanelSlice, 20};
       }},
      {"bar",
       [] {
         Canvas c(kIconSize);
         c.Paint([](Vec2 p) { return Circle(p, {0, 0}, 0.98f); });
         return UiSprite{c.ToImage(), 0.5f, 0};
       }},
      {"gradient_vertical",
       [] {
         // Opaque at the bottom, clear at the top: a shade behind screen-edge text.
         UiSprite s;
         s.image.width = 4;
         s.image.height = 128;
         for (int y = 0; y < 128; ++y) {
           const float t = 1.0f - (static_cast<float>(y) + 0.5f) / 128.0f;  // 0 bottom
           const float a = 1.0f - t * t * (3 - 2 * t);
           const auto v = static_cast<std::uint8_t>(std::lround(a * 255.0f));
           for (int x = 0; x < 4; ++x)
             for (int k = 0; k < 4; ++k) s.image.rgba.push_back(v);
         }
         return s;
       }},
      {"vignette",
       [] {
         Canvas c(256);
         c.Paint([](Vec2) { return -1.0f; },
                 [](Vec2 p) {
                   const float t = std::clamp((glm::length(p) - 0.55f) / 0.85f, 0.0f, 1.0f);
                   return Grey(1, 0.92f * t * t * (3 - 2 * t));
                 });
         return UiSprite{c.ToImage(), 0, 0};
       }},
      {"icon_pause",
       [] {
         return Icon([](Vec2 p) {
           return Union(RoundBox(p, {-0.3f, 0}, {0.15f, 0.6f}, 0.08f), RoundBox(p, {0.3f, 0}, {0.15f, 0.6f}, 0.08f));
         });
       }},
      {"icon_play",
       [] { return Icon([](Vec2 p) { return Polygon(p, {{-0.34f, 0.58f}, {-0.34f, -0.58f}, {0.64f, 0}}) - 0.08f; }); }},
      {"icon_home",
       [] {
         return Icon([](Vec2 p) {
           float d = Polygon(p, {{-0.74f, 0.02f}, {0.74f, 0.02f}, {0, 0.74f}}) - 0.06f;
           d = Union(d, RoundBox(p, {0.42f, 0.5f}, {0.09f, 0.2f}, 0.03f));
           d = Union(d, RoundBox(p, {0, -0.32f}, {0.52f, 0.44f}, 0.07f));
           return Cut(d, RoundBox(p, {0, -0.5f}, {0.15f, 0.3f}, 0.05f));
         });
       }},
      {"icon_retry",
       [] {
         return Icon([](Vec2 p) {
           const float arc = Arc(p, {0, -0.04f}, 0.56f, 0.11f, 90, 390 - 20);
           const float head = Polygon(p, {{-0.06f, 0.84f}, {0.3f, 0.52f}, {-0.06f, 0.2f}}) - 0.03f;
           return Union(arc, head);
         });
       }},
      {"icon_sound_on",
       [] {
         return Icon([](Vec2 p) {
           float d = SpeakerShape(p);
           d = Union(d, Arc(p, {-0.08f, 0}, 0.3f, 0.07f, -45, 45));
           return Union(d, Arc(p, {-0.08f, 0}, 0.6f, 0.07f, -48, 48));
         });
       }},
      {"icon_sound_off",
       [] {
         return Icon([](Vec2 p) {
           float d = SpeakerShape(p);
           d = Union(d, Segment(p, {0.22f, 0.24f}, {0.7f, -0.24f}, 0.075f));
           return Union(d, Segment(p, {0.22f, -0.24f}, {0.7f, 0.24f}, 0.075f));
         });
       }},
      {"icon_close",
       [] {
         return Icon([](Vec2 p) {
           return Union(Segment(p, {-0.5f, -0.5f}, {0.5f, 0.5f}, 0.13f), Segment(p, {-0.5f, 0.5f}, {0.5f, -0.5f}, 0.13f));
         });
       }},
      {"icon_next",
       [] {
         return Icon([](Vec2 p) {
           const float shaft = Segment(p, {-0.62f, 0}, {0.1f, 0}, 0.13f);
           return Union(shaft, Polygon(p, {{0.0f, 0.52f}, {0.66f, 0}, {0.0f, -0.52f}}) - 0.06f);
         });
       }},
      {"icon_fire",
       [] {
         return Icon([](Vec2 p) {
           float d = std::abs(Circle(p, {0, 0}, 0.55f)) - 0.075f;
           d = Union(d, CrossTicks(p, 0.3f, 0.86f, 0.075f));
           return Union(d, Circle(p, {0, 0}, 0.1f));
         });
       }},
      {"icon_coin",
       [] {
         Canvas c(kIconSize);
         c.Paint([](Vec2 p) { return Circle(p, {0, 0}, 0.92f); }, [](Vec2 p) {
           // Lit from the top left: a warmer top and a deeper rim at the bottom.
           const float t = std::clamp(0.5f + 0.5f * (p.y - p.x) * 0.7f, 0.0f, 1.0f);
           return Color{0.78f + 0.12f * t, 0.50f + 0.12f * t, 0.08f, 1};
         });
         c.Paint([](Vec2 p) { return Circle(p, {0, 0}, 0.74f); }, Color{1.0f, 0.82f, 0.24f, 1});
         c.Paint([](Vec2 p) { return std::abs(Circle(p, {0, 0}, 0.64f)) - 0.03f; }, Color{0.9f, 0.64f, 0.12f, 1});
         c.Paint([](Vec2 p) { return Star(p, {0, -0.02f}, 0.42f, 0.19f, 0.03f); }, Color{0.93f, 0.62f, 0.1f, 1});
         return UiSprite{c.ToImage(), 0, 0};
       }},
      {"icon_star", [] { return Icon([](Vec2 p) { return Star(p, {0, -0.06f}, 0.92f, 0.42f, 0.06f); }); }},
      {"icon_lock",
       [] {
         return Icon([](Vec2 p) {
           float d = Arc(p, {0, 0.2f}, 0.34f, 0.1f, 0, 180);
           d = Union(d, Segment(p, {-0.34f, 0.2f}, {-0.34f, -0.1f}, 0.1f));
           d = Union(d, Segment(p, {0.34f, 0.2f}, {0.34f, -0.1f}, 0.1f));
           float body = RoundBox(p, {0, -0.36f}, {0.6f, 0.44f}, 0.12f);
           body = Cut(body, Union(Circle(p, {0, -0.28f}, 0.12f), Segment(p, {0, -0.28f}, {0, -0.56f}, 0.055f)));
           return Union(d, body);
         });
       }},
      {"icon_gift",
       [] {
         return Icon([](Vec2 p) {
           float box = Union(RoundBox(p, {0, -0.4f}, {0.6f, 0.42f}, 0.06f), RoundBox(p, {0, 0.2f}, {0.72f, 0.13f}, 0.05f));
           box = Cut(box, RoundBox(p, {0, -0.1f}, {0.06f, 0.8f}, 0.0f));
           float bow = Union(std::abs(Circle(p, {-0.22f, 0.54f}, 0.17f)) - 0.065f,
                             std::abs(Circle(p, {0.22f, 0.54f}, 0.17f)) - 0.065f);
           bow = Cut(bow, RoundBox(p, {0, 0.2f}, {0.8f, 0.19f}, 0.0f));
           return Union(box, bow);
         });
       }},
      {"icon_bullet",
       [] {
         return Icon([](Vec2 p) {
           const float tip = std::max({Circle(p, {-0.64f, 0.08f}, 0.88f), Circle(p, {0.64f, 0.08f}, 0.88f), 0.1f - p.y});
           float d = Union(tip, RoundBox(p, {0, -0.36f}, {0.24f, 0.46f}, 0.04f));
           d = Cut(d, RoundBox(p, {0, 0.07f}, {0.4f, 0.035f}, 0));
           return Cut(d, RoundBox(p, {0, -0.66f}, {0.4f, 0.025f}, 0));
         });
       }},
      {"icon_skull", [] { return Icon(SkullShape); }},
      {"icon_headshot",
       [] {
         return Icon([](Vec2 p) {
           float d = std::abs(Circle(p, {0, 0}, 0.78f)) - 0.06f;
           d = Union(d, CrossTicks(p, 0.62f, 0.98f, 0.06f));
           return Union(d, SkullShape(p / 0.52f) * 0.52f);
         });
       }},
      // The menu's buttons.
      {"icon_gear",
       [] {
         return Icon([](Vec2 p) {
           float d = Circle(p, {0, 0}, 0.6f);
           for (int i = 0; i < 8; ++i) {
             const float a = static_cast<float>(i) * 45.0f * kDegToRad;
             const Vec2 dir{std::cos(a), std::sin(a)};
             d = Union(d, Segment(p, dir * 0.5f, dir * 0.8f, 0.13f));
           }
           return Cut(d, Circle(p, {0, 0}, 0.26f));
         });
       }},
      {"icon_diamond",
       [] {
         return Icon([](Vec2 p) {
           const float gem = Polygon(p, {{-0.46f, 0.5f}, {0.46f, 0.5f}, {0.86f, 0.1f}, {0, -0.8f}, {-0.86f, 0.1f}}) - 0.03f;
           // Facet lines cut into the stone catch the tint as light does.
           float facets = Segment(p, {-0.84f, 0.1f}, {0.84f, 0.1f}, 0.035f);
           facets = Union(facets, Segment(p, {-0.22f, 0.1f}, {0, -0.72f}, 0.03f));
           facets = Union(facets, Segment(p, {0.22f, 0.1f}, {0, -0.72f}, 0.03f));
           return Cut(gem, facets);
         });
       }},
      {"icon_grid",
       [] {
         return Icon([](Vec2 p) {
           float d = 1e9f;
           for (float x : {-0.36f, 0.36f})
             for (float y : {-0.36f, 0.36f}) d = Union(d, RoundBox(p, {x, y}, {0.28f, 0.28f}, 0.09f));
           return d;
         });
       }},
      {"icon_back",
       [] {
         return Icon([](Vec2 p) {
           const float shaft = Segment(p, {0.62f, 0}, {-0.1f, 0}, 0.13f);
           return Union(shaft, Polygon(p, {{0.0f, 0.52f}, {0.0f, -0.52f}, {-0.66f, 0}}) - 0.06f);
         });
       }},
      {"icon_user",
       [] {
         return Icon([](Vec2 p) {
           const float head = Circle(p, {0, 0.36f}, 0.3f);
           const float body = std::max(RoundBox(p, {0, -0.52f}, {0.62f, 0.4f}, 0.36f), -0.78f - p.y);
           return Union(head, body);
         });
       }},
      {"icon_video",
       [] {
         return Icon([](Vec2 p) {
           const float screen = RoundBox(p, {0, 0}, {0.84f, 0.6f}, 0.2f);
           return Cut(screen, Polygon(p, {{-0.22f, 0.32f}, {-0.22f, -0.32f}, {0.34f, 0}}) - 0.02f);
         });
       }},
      {"crosshair",
       [] {
         return Icon([](Vec2 p) { return Union(CrossTicks(p, 0.22f, 0.9f, 0.045f), Circle(p, {0, 0}, 0.06f)); });
       }},
      {"hit_marker",
       [] {
         // The cross-hairs' ticks turned a quarter right: the mark of a shot that struck.
         return Icon([](Vec2 p) { return CrossTicks({(p.x + p.y) * 0.7071f, (p.y - p.x) * 0.7071f}, 0.34f, 0.95f, 0.08f); });
       }},
      {"scope_reticle",
       [] {
         // Thin lines need more texels than icons to stay sharp across a whole screen.
         Canvas c(512);
         c.Paint([](Vec2 p) {
           float d = Union(Segment(p, {-0.97f, 0}, {0.97f, 0}, 0.0045f), Segment(p, {0, -0.97f}, {0, 0.97f}, 0.0045f));
           d = Union(d, CrossTicks(p, 0.58f, 0.97f, 0.02f));
           for (int i = 1; i <= 4; ++i) {
             const float s = 0.11f * static_cast<float>(i);
             for (Vec2 axis : {Vec2(1, 0), Vec2(-1, 0), Vec2(0, 1), Vec2(0, -1)}) d = Union(d, Circle(p, axis * s, 0.013f));
           }
           return Union(d, std::abs(Circle(p, {0, 0}, 0.975f)) - 0.008f);
         });
         return UiSprite{c.ToImage(), 0, 0};
       }},
  };
  return makers;
}

}  // namespace

const std::vector<std::string>& UiSpriteNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& [name, maker] : Makers()) out.push_back(name);
    return out;
  }();
  return names;
}

bool GenerateUiSprite(const std::string& name, UiSprite* out) {
  for (const auto& [known, maker] : Makers()) {
    if (known == name) {
      *out = maker();
      return true;
    }
  }
  return false;
}

bool GeneratedUiSprite(const std::string& name, UiSprite* out) {
  const GeneratedImageCache* cache = GeneratedImages();
  if (!cache) return GenerateUiSprite(name, out);
  const auto known = std::find(UiSpriteNames().begin(), UiSpriteNames().end(), name);
  if (known == UiSpriteNames().end()) return false;
  const std::uint64_t inputs = ImageInputs().Add("sprite").Add(kSpriteGeneratorVersion).Add(name).digest();
  GeneratedImage got = cache->Get("sprite_" + (name.empty() ? std::string("plain") : name), inputs, [&] {
    UiSprite sprite;
    GenerateUiSprite(name, &sprite);
    return GeneratedImage{std::move(sprite.image), {sprite.slice, sprite.slice_units}};
  });
  if (got.values.size() != 2) return GenerateUiSprite(name, out);
  *out = UiSprite{std::move(got.image), got.values[0], got.values[1]};
  return true;
}

std::vector<UiSprite> MakeUiSprites() {
  // Each sprite is its own image: the names are shared out and only the results meet.
  const std::vector<std::string>& names = UiSpriteNames();
  std::vector<UiSprite> made(names.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < names.size(); i = next++) GeneratedUiSprite(names[i], &made[i]);
  };
#if defined(__EMSCRIPTEN__)
  const unsigned helpers = 0;  // the browser build has no threads
#else
  const unsigned helpers = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()) - 1, 7);
#endif
  std::vector<std::thread> threads;
  for (unsigned n = 0; n < helpers; ++n) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  return made;
}

}  // namespace vantage::render
