// What the interface renderer puts on screen, read back from a small offscreen frame.
#include <gtest/gtest.h>

#include "engine/render/gl_api.h"

#include <cmath>
#include <cstdlib>
#include <functional>

#include "engine/core/log.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/ui_compositor.h"
#include "engine/render/ui_draw.h"
#include "engine/render/window.h"

namespace vantage::render {
namespace {

constexpr int kW = 320;
constexpr int kH = 180;

// One offscreen context, framebuffer and renderer for the whole program: making a
// context per test would cost more than the tests.
struct Gl {
  std::unique_ptr<Window> window;
  std::unique_ptr<UiRenderer> ui;
  GLuint fbo = 0, color = 0;
  std::string error;
};

Gl& SharedGl() {
  static Gl gl = [] {
    Gl g;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WindowOptions options;
    options.width = kW;
    options.height = kH;
    options.vsync = false;
    options.frame_cap = 0;
    options.resizable = false;
    g.window = Window::Open(options, &g.error);
    if (g.window) g.ui = UiRenderer::Create(&g.error);
    if (!g.ui) {
      g.error = "offscreen OpenGL or the interface renderer is not available, so the pixel tests cannot run: " + g.error;
      return g;
    }
    glGenTextures(1, &g.color);
    glBindTexture(GL_TEXTURE_2D, g.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &g.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.color, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      g.error = "the offscreen framebuffer for the pixel tests is incomplete";
      g.ui.reset();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return g;
  }();
  return gl;
}

// Pixels with y up, as the draw items are placed.
struct Pixels {
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* At(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4];
  }
  bool Lit(int x, int y) const { return At(x, y)[0] > 127; }  // red channel over black
  int Count(int x0, int y0, int x1, int y1) const {            // lit in [x0,x1) x [y0,y1)
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Lit(x, y) ? 1 : 0;
    return n;
  }
  struct Box {
    int count = 0, min_x = kW, max_x = -1, min_y = kH, max_y = -1;
    float centre_x() const { return 0.5f * static_cast<float>(min_x + max_x + 1); }
    float centre_y() const { return 0.5f * static_cast<float>(min_y + max_y + 1); }
  };
  // Bounding box of everything not black.
  Box Ink() const {
    Box b;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const std::uint8_t* p = At(x, y);
        if (p[0] + p[1] + p[2] < 40) continue;
        ++b.count;
        b.min_x = std::min(b.min_x, x);
        b.max_x = std::max(b.max_x, x);
        b.min_y = std::min(b.min_y, y);
        b.max_y = std::max(b.max_y, y);
      }
    }
    return b;
  }
};

class UiDraw : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SharedGl().ui) << SharedGl().error; }

  UiRenderer& ui() { return *SharedGl().ui; }

  Pixels Draw(const std::vector<UiDrawItem>& items, Color clear = {0, 0, 0, 1}) { return DrawWith(ui(), items, clear); }

  Pixels DrawWith(UiRenderer& renderer, const std::vector<UiDrawItem>& items, Color clear = {0, 0, 0, 1}) {
    glBindFramebuffer(GL_FRAMEBUFFER, SharedGl().fbo);
    glViewport(0, 0, kW, kH);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.Draw(items, {kW, kH});
    Pixels p;
    p.rgba.resize(static_cast<std::size_t>(kW) * kH * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return p;
  }

  static UiDrawItem Sprite(Rect rect, std::string sprite = "", Color color = {}) {
    UiDrawItem it;
    it.kind = UiDrawItem::Kind::Image;
    it.rect = rect;
    it.sprite = std::move(sprite);
    it.color = color;
    return it;
  }
  static UiDrawItem Text(Rect rect, std::string text, float px, TextAlign align = TextAlign::Center) {
    UiDrawItem it;
    it.kind = UiDrawItem::Kind::Text;
    it.rect = rect;
    it.text = std::move(text);
    it.font_px = px;
    it.align = align;
    return it;
  }
};

TEST_F(UiDraw, RadialFillSweepsClockwiseFromTheTopByQuarters) {
  const Rect disc{110, 40, 100, 100};  // centre (160, 90)
  auto quadrants = [](const Pixels& p) {
    // Top right, bottom right, bottom left, top left: the clockwise order from the top.
    return std::array<int, 4>{p.Count(160, 90, 210, 140), p.Count(160, 40, 210, 90), p.Count(110, 40, 160, 90),
                              p.Count(110, 90, 160, 140)};
  };
  const std::array<int, 4> full = quadrants(Draw({Sprite(disc, "circle")}));
  for (int n : full) ASSERT_GT(n, 1500);

  struct Case {
    float amount;
    bool reverse;
    std::array<float, 4> covered;  // share of each quadrant
  };
  const Case cases[] = {
      {0.5f, false, {1, 1, 0, 0}},     {0.5f, true, {0, 0, 1, 1}},       {0.25f, false, {1, 0, 0, 0}},
      {0.25f, true, {0, 0, 0, 1}},     {0.75f, false, {1, 1, 1, 0}},     {0.125f, false, {0.5f, 0, 0, 0}},
      {0.0f, false, {0, 0, 0, 0}},     {1.0f, true, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "amount " << c.amount << (c.reverse ? " reversed" : ""));
    UiDrawItem it = Sprite(disc, "circle");
    it.fill_method = FillMethod::Radial;
    it.fill_amount = c.amount;
    it.fill_reverse = c.reverse;
    const std::array<int, 4> got = quadrants(Draw({it}));
    for (std::size_t q = 0; q < 4; ++q) {
      EXPECT_NEAR(static_cast<float>(got[q]) / static_cast<float>(full[q]), c.covered[q], 0.03f) << "quadrant " << q;
    }
  }
}

TEST_F(UiDraw, LinearFillsCoverTheirShareFromTheChosenEdge) {
  const Rect r{40, 40, 200, 100};
  struct Case {
    FillMethod method;
    bool reverse;
    int x0, y0, x1, y1;  // the band that should be lit
  };
  const Case cases[] = {
      {FillMethod::Horizontal, false, 40, 40, 90, 140},
      {FillMethod::Horizontal, true, 190, 40, 240, 140},
      {FillMethod::Vertical, false, 40, 40, 240, 65},
      {FillMethod::Vertical, true, 40, 115, 240, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(c.method) << (c.reverse ? " reversed" : ""));
    UiDrawItem it = Sprite(r);
    it.fill_method = c.method;
    it.fill_amount = 0.25f;
    it.fill_reverse = c.reverse;
    const Pixels p = Draw({it});
    const int band = (c.x1 - c.x0) * (c.y1 - c.y0);
    EXPECT_EQ(p.Count(c.x0, c.y0, c.x1, c.y1), band);
    EXPECT_EQ(p.Count(0, 0, kW, kH), band) << "pixels lit outside the filled share";
  }
}

TEST_F(UiDraw, ColourMultipliesTheSpriteAndAlphaBlendsOverTheFrame) {
  struct Case {
    const char* what;
    UiDrawItem item;
    Color clear;
    std::array<int, 3> expect;
  };
  UiDrawItem pressed = Sprite({100, 50, 120, 80});
  pressed.pressed = true;
  pressed.pressed_tint = {0.5f, 0.5f, 0.5f, 1};
  const Case cases[] = {
      {"tinted plain", Sprite({100, 50, 120, 80}, "", {1, 0.5f, 0.25f, 1}), {0, 0, 0, 1}, {255, 128, 64}},
      {"tinted disc", Sprite({100, 30, 120, 120}, "circle", {0, 1, 0, 1}), {0, 0, 0, 1}, {0, 255, 0}},
      {"half red over blue", Sprite({100, 50, 120, 80}, "", {1, 0, 0, 0.5f}), {0, 0, 1, 1}, {128, 0, 128}},
      {"pressed button", pressed, {0, 0, 0, 1}, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Pixels p = Draw({c.item}, c.clear);
    const std::uint8_t* px = p.At(160, 90);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], c.expect[static_cast<std::size_t>(k)], 2) << "channel " << k;
    const std::uint8_t* outside = p.At(10, 10);
    EXPECT_NEAR(outside[2], c.clear.b * 255, 1);
  }
}

TEST_F(UiDraw, LaterItemsDrawOverEarlierOnes) {
  const Pixels p = Draw({Sprite({60, 40, 200, 100}, "", {1, 0, 0, 1}), Sprite({140, 70, 40, 40}, "", {0, 0, 1, 1})});
  EXPECT_EQ(p.At(160, 90)[2], 255);
  EXPECT_EQ(p.At(160, 90)[0], 0);
  EXPECT_EQ(p.At(80, 60)[0], 255);
}

// Popups stack their dimmers over the whole screen; however they are drawn, the result is
// each blended over the one before.
TEST_F(UiDraw, StackedPlainRectanglesBlendAsIfDrawnOneAfterAnother) {
  const Rect screen{0, 0, static_cast<float>(kW), static_cast<float>(kH)};
  const Pixels p = Draw({Sprite(screen, "", {1, 0, 0, 0.5f}), Sprite(screen, "", {0, 1, 0, 0.5f}),
                         Sprite(screen, "", {0, 0, 0, 0.25f}), Sprite({100, 50, 120, 80}, "", {0, 0, 1, 0.5f})},
                        {0, 0, 1, 1});
  // Blue, then half red: (0.5, 0, 0.5); half green: (0.25, 0.5, 0.25); a quarter black: x0.75.
  const std::array<float, 3> outside = {0.1875f, 0.375f, 0.1875f};
  const std::array<float, 3> inside = {0.09375f, 0.1875f, 0.59375f};  // and half blue over that
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(p.At(10, 10)[k], outside[static_cast<std::size_t>(k)] * 255, 3) << "channel " << k;
    EXPECT_NEAR(p.At(160, 90)[k], inside[static_cast<std::size_t>(k)] * 255, 3) << "channel " << k;
  }
}

// A view the dimmer was already blended over, with the interface drawn over it by
// DrawOverDimmedView, looks like the interface drawn whole over the plain view: what lies
// beneath the dimmer is darkened with it, what lies above it is not.
TEST_F(UiDraw, AViewDimmedBeforehandLooksAsIfTheDimmerWereDrawnWithTheInterface) {
  const Rect screen{0, 0, static_cast<float>(kW), static_cast<float>(kH)};
  const Color dim{0.05f, 0.1f, 0.2f, 0.6f};
  const std::vector<UiDrawItem> items = {
      Sprite({10, 10, 120, 70}, "panel", {0.9f, 0.6f, 0.2f, 0.9f}),  // beneath
      Text({10, 100, 150, 40}, "Mission", 24),
      Sprite({-5, -5, kW + 10.0f, kH + 10.0f}, "", dim),  // the dimmer, a little past the edges
      Sprite({150, 40, 140, 90}, "button", {1, 1, 1, 1}),  // above
  };
  const std::optional<ScreenDimmer> dimmer = ui().FindScreenDimmer(items, {kW, kH});
  ASSERT_TRUE(dimmer.has_value());
  EXPECT_EQ(dimmer->index, 2u);

  const Color view{0.3f, 0.7f, 0.5f, 1};
  const Pixels whole = Draw(items, view);
  const Color view_dimmed{view.r * (1 - dim.a) + dim.r * dim.a, view.g * (1 - dim.a) + dim.g * dim.a,
                          view.b * (1 - dim.a) + dim.b * dim.a, 1};
  glBindFramebuffer(GL_FRAMEBUFFER, SharedGl().fbo);
  glViewport(0, 0, kW, kH);
  glClearColor(view_dimmed.r, view_dimmed.g, view_dimmed.b, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ui().DrawOverDimmedView(items, {kW, kH}, *dimmer);
  Pixels folded;
  folded.rgba.resize(static_cast<std::size_t>(kW) * kH * 4);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, folded.rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  int worst = 0, worst_x = 0, worst_y = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(whole.At(x, y)[c]) - int(folded.At(x, y)[c]));
        if (d > worst) worst = d, worst_x = x, worst_y = y;
      }
    }
  }
  EXPECT_LE(worst, 2) << "at pixel " << worst_x << "," << worst_y;

  // Nothing else counts as a dimmer over the whole screen.
  UiDrawItem clipped = Sprite(screen, "", dim);
  clipped.clipped = true;
  clipped.clip = screen;
  UiDrawItem turned = Sprite(screen, "", dim);
  turned.rotation_degrees = 1;
  const std::vector<std::vector<UiDrawItem>> none = {
      {Sprite(screen, "panel", dim)},                   // art, not a plain colour
      {Sprite({0, 0, kW - 1.0f, kH}, "", dim)},         // one column short
      {Sprite(screen, "", {0, 0, 0, 0})},               // invisible
      {clipped},
      {turned},
  };
  for (std::size_t i = 0; i < none.size(); ++i) EXPECT_FALSE(ui().FindScreenDimmer(none[i], {kW, kH})) << "case " << i;
}

// A scroll view's items draw only inside its viewport; items after them are not clipped.
TEST_F(UiDraw, ClippedItemsDrawOnlyInsideTheirClip) {
  UiDrawItem inside = Sprite({40, 40, 200, 100}, "", {1, 0, 0, 1});
  inside.clipped = true;
  inside.clip = {100, 60, 50, 30};
  const UiDrawItem after = Sprite({10, 10, 20, 20}, "", {1, 0, 0, 1});
  const Pixels p = Draw({inside, after});
  EXPECT_EQ(p.Count(100, 60, 150, 90), 50 * 30);
  EXPECT_EQ(p.Count(0, 0, kW, kH), 50 * 30 + 20 * 20) << "pixels lit outside the clip";
}

// A stretched corner would grow with the panel; a sliced one stays the same size in
// pixels, so the clear run along the bottom row from the corner does not change.
TEST_F(UiDraw, NineSliceKeepsCornerRadiusAtAnySize) {
  auto corner_run = [&](Rect r, const char* sprite) {
    UiDrawItem it = Sprite(r, sprite);
    const Pixels p = Draw({it});
    int run = 0;
    // A few rows up from the bottom edge, clear of its anti-aliased fringe.
    const int row = static_cast<int>(r.y) + 3;
    while (run < static_cast<int>(r.w) && !p.Lit(static_cast<int>(r.x) + run, row)) ++run;
    EXPECT_TRUE(p.Lit(static_cast<int>(r.x) + 1, static_cast<int>(r.y + r.h * 0.5f))) << "middle of the left edge";
    return run;
  };
  const int small = corner_run({20, 20, 80, 80}, "panel");
  const int wide = corner_run({20, 20, 280, 80}, "panel");
  const int tall = corner_run({20, 10, 80, 160}, "panel");
  EXPECT_GT(small, 3);
  EXPECT_NEAR(wide, small, 1);
  EXPECT_NEAR(tall, small, 1);
  // A capsule's ends are half circles whatever its length.
  EXPECT_NEAR(corner_run({20, 60, 280, 40}, "bar"), corner_run({20, 60, 120, 40}, "bar"), 1);
  EXPECT_GT(corner_run({20, 60, 280, 40}, "bar"), 6);
}

// A large panel's middle is drawn apart from its corners and edges, more cheaply; the
// picture is the one the panel makes drawn whole (a fill that cuts nothing draws it whole
// the filtered way), with no seam of missing or twice-blended pixels, translucent or not.
TEST_F(UiDraw, LargeSlicedPanelsLookTheSameDrawnInParts) {
  struct Case {
    Rect rect;
    const char* sprite;
    Color color;
  };
  const Case cases[] = {
      {{20, 20, 280, 140}, "panel", {0.2f, 0.25f, 0.35f, 0.94f}},
      {{10.5f, 30.25f, 250.5f, 90.75f}, "panel", {1, 1, 1, 0.5f}},
      {{300, 20, -260, 120}, "button", {0.9f, 0.6f, 0.2f, 1}},  // mirrored
      {{40, 30, 240, 120}, "panel_outline", {1, 1, 1, 0.8f}},
  };
  for (const Case& c : cases) {
    UiDrawItem parts = Sprite(c.rect, c.sprite, c.color);
    UiDrawItem whole = parts;
    whole.fill_method = FillMethod::Horizontal;
    whole.fill_amount = 0.99999f;
    const Color backdrop{0.5f, 0.1f, 0.7f, 1};
    const Pixels a = Draw({parts}, backdrop), b = Draw({whole}, backdrop);
    int worst = 0, worst_x = 0, worst_y = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          const int d = std::abs(int(a.At(x, y)[ch]) - int(b.At(x, y)[ch]));
          if (d > worst) worst = d, worst_x = x, worst_y = y;
        }
      }
    }
    EXPECT_LE(worst, 1) << c.sprite << " at " << c.rect.x << "," << c.rect.y << ": pixel " << worst_x << ","
                        << worst_y;
  }
}

TEST_F(UiDraw, RotationTurnsTheQuadAboutItsCentre) {
  UiDrawItem it = Sprite({100, 80, 120, 20});
  it.rotation_degrees = 90;
  const Pixels::Box box = Draw({it}).Ink();
  EXPECT_NEAR(box.max_x - box.min_x + 1, 20, 1);
  EXPECT_NEAR(box.max_y - box.min_y + 1, 120, 1);
  EXPECT_NEAR(box.centre_x(), 160, 1);
  EXPECT_NEAR(box.centre_y(), 90, 1);
}

TEST_F(UiDraw, UnknownSpriteDrawsPlainAndIsReportedOnce) {
  int warnings = 0;
  log::SetSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Warning && text.find("icon_no_such_thing") != std::string_view::npos) ++warnings;
  });
  const Rect r{50, 50, 60, 40};
  const Pixels first = Draw({Sprite(r, "icon_no_such_thing")});
  Draw({Sprite(r, "icon_no_such_thing")});
  log::SetSink({});
  EXPECT_EQ(first.Count(0, 0, kW, kH), 60 * 40);
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(ui().HasSprite("icon_pause"));
  EXPECT_FALSE(ui().HasSprite("icon_no_such_thing"));
}

TEST_F(UiDraw, SpritesLookTheSameUploadedWhenFirstDrawnOrAfterWarmUp) {
  // A renderer of its own, so no earlier test has drawn (and so uploaded) its sprites.
  std::string error;
  std::unique_ptr<UiRenderer> fresh = UiRenderer::Create(&error);
  ASSERT_TRUE(fresh) << error;
  EXPECT_TRUE(fresh->HasSprite("icon_pause")) << "a sprite not uploaded yet is still known";
  const std::vector<UiDrawItem> pause = {Sprite({40, 30, 90, 90}, "icon_pause", {1, 1, 1, 1})};
  const std::vector<UiDrawItem> gear = {Sprite({150, 30, 90, 90}, "icon_home", {1, 1, 1, 1})};
  const Pixels pause_on_first_draw = DrawWith(*fresh, pause);
  fresh->WarmUp();
  const Pixels gear_after_warm_up = DrawWith(*fresh, gear);
  EXPECT_GT(pause_on_first_draw.Ink().count, 500);
  EXPECT_GT(gear_after_warm_up.Ink().count, 500);
  EXPECT_EQ(pause_on_first_draw.rgba, Draw(pause).rgba);
  EXPECT_EQ(gear_after_warm_up.rgba, Draw(gear).rgba);
  EXPECT_EQ(DrawWith(*fresh, pause).rgba, pause_on_first_draw.rgba);
}

TEST_F(UiDraw, TextInksInsideItsRectAtTheChosenAlignment) {
  const Rect r{40, 60, 240, 60};
  struct Case {
    TextAlign align;
    std::function<void(const Pixels::Box&)> check;
  };
  const Case cases[] = {
      {TextAlign::Center, [&](const Pixels::Box& b) { EXPECT_NEAR(b.centre_x(), 160, 2); }},
      {TextAlign::Left, [&](const Pixels::Box& b) { EXPECT_NEAR(b.min_x, 40, 4); }},
      {TextAlign::Right, [&](const Pixels::Box& b) { EXPECT_NEAR(b.max_x + 1, 280, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "align " << static_cast<int>(c.align));
    const Pixels::Box b = Draw({Text(r, "HEADSHOT", 28, c.align)}).Ink();
    ASSERT_GT(b.count, 300);
    EXPECT_GE(b.min_x, 40);
    EXPECT_LE(b.max_x, 279);
    EXPECT_GE(b.min_y, 60);
    EXPECT_LE(b.max_y, 119);
    // Capitals sit in the middle of the line box, so they look centred in the rect.
    EXPECT_NEAR(b.centre_y(), 90, 3);
    EXPECT_NEAR(b.max_y - b.min_y + 1, 20, 3) << "cap height of 28 px DejaVu Sans";
    c.check(b);
  }
}

TEST_F(UiDraw, TextTakesItsColourWeightAndUtf8) {
  UiDrawItem green = Text({0, 40, kW, 100}, "Coins 250", 32);
  green.color = {0, 1, 0, 1};
  const Pixels p = Draw({green});
  int green_px = 0, other_px = 0;
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    if (p.rgba[i + 1] > 200) ++green_px;
    if (p.rgba[i] > 8 || p.rgba[i + 2] > 8) ++other_px;
  }
  EXPECT_GT(green_px, 200);
  EXPECT_EQ(other_px, 0);

  auto width_of = [&](const char* text, bool bold) {
    UiDrawItem it = Text({0, 40, kW, 100}, text, 32);
    it.bold = bold;
    const Pixels::Box b = Draw({it}).Ink();
    return b.max_x - b.min_x + 1;
  };
  EXPECT_GT(width_of("Mission", true), width_of("Mission", false) + 4);
  // Read as bytes, each umlaut would set two glyphs and nearly double the width.
  EXPECT_NEAR(width_of("\xc3\xb6\xc3\xb6\xc3\xb6", false), width_of("ooo", false), 3);
}

TEST_F(UiDraw, LongTextWrapsInsideANarrowRect) {
  const Rect r{100, 20, 120, 140};
  for (const char* text : {"Kill the target before he escapes", "Kill\nthe target before he escapes"}) {
    SCOPED_TRACE(text);
    const Pixels::Box b = Draw({Text(r, text, 20)}).Ink();
    EXPECT_GE(b.min_x, 100);
    EXPECT_LE(b.max_x, 219);
    EXPECT_GT(b.max_y - b.min_y, 40) << "several lines";
    EXPECT_NEAR(b.centre_y(), 90, 6);
  }
}

TEST_F(UiDraw, TextOfSeveralLinesTallerThanItsRectIsSetSmallerToFit) {
  // A long objective in a small panel: at 15 px it needs five lines, the rect holds four.
  const char* text =
      "Two partners meet in the north-west corner of the square: one in a hat, one with a "
      "shoulder bag. Both must fall before they part; a wound raises the alarm.";
  const Rect panel{20, 40, 276, 72};
  const Pixels::Box fitted = Draw({Text(panel, text, 15, TextAlign::Left)}).Ink();
  EXPECT_GE(fitted.min_y, 40);
  EXPECT_LE(fitted.max_y, 111);
  EXPECT_GE(fitted.min_x, 20);
  EXPECT_LE(fitted.max_x, 295);
  // Given room, the same text keeps its size (taller than the panel allows).
  const Pixels::Box roomy = Draw({Text({20, 20, 276, 200}, text, 15, TextAlign::Left)}).Ink();
  EXPECT_GT(roomy.max_y - roomy.min_y, 72);
  // One line taller than its rect is left alone: labels may overhang their rect on purpose.
  const Pixels::Box label = Draw({Text({40, 100, 240, 12}, "HEADSHOT", 28)}).Ink();
  EXPECT_NEAR(label.max_y - label.min_y + 1, 20, 3);
}

TEST_F(UiDraw, ChangingTextsDoNotPileUpTextures) {
  for (int frame = 0; frame < 400; ++frame) Draw({Text({0, 0, kW, kH}, std::to_string(frame), 24)});
  EXPECT_LE(ui().stats().cached_texts, 200);
  // Once the counters stop changing only the text still on screen keeps a texture.
  for (int frame = 0; frame < 200; ++frame) Draw({Text({0, 0, kW, kH}, "steady", 24)});
  EXPECT_EQ(ui().stats().cached_texts, 1);
  EXPECT_EQ(ui().stats().texts, 1);
}

// The model end to end: BuildUiDrawList's opacity reaches the pixels.
class UiModelDraw : public UiDraw {
 protected:
  UiModelDraw() : registry_(MakeRegistry()), engine_(EngineConfig{VANTAGE_TEST_ASSET_DIR}, registry_) {
    engine_.set_screen_size({kW, kH});
  }
  static Registry MakeRegistry() {
    Registry r;
    RegisterUiComponents(r);
    return r;
  }
  Registry registry_;
  Engine engine_;
};

TEST_F(UiModelDraw, OpacityGroupsMultiplyDownTheTree) {
  Entity& canvas = engine_.CreateEntity("canvas");
  canvas.Add<UICanvas>();
  Entity& outer = engine_.CreateEntity("outer", &canvas);
  auto* outer_group = outer.Add<UIOpacityGroup>();
  Entity& inner = engine_.CreateEntity("inner", &outer);
  auto* inner_group = inner.Add<UIOpacityGroup>();
  Entity& picture = engine_.CreateEntity("picture", &inner);
  picture.Add<UIRect>()->size = {400, 400};  // 100 pixels at a quarter of the reference size
  picture.Add<UIImage>()->color = {1, 0, 0, 1};
  engine_.Step(1.0f / 60);

  struct Case {
    float outer, inner;
    int red;
  };
  for (const Case& c : {Case{1, 1, 255}, Case{0.5f, 1, 128}, Case{0.5f, 0.5f, 64}, Case{0, 1, 0}, Case{1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "groups " << c.outer << " and " << c.inner);
    outer_group->alpha = c.outer;
    inner_group->alpha = c.inner;
    const Pixels p = Draw(BuildUiDrawList(engine_));
    EXPECT_NEAR(p.At(160, 90)[0], c.red, 2);
    EXPECT_EQ(p.Count(0, 0, kW, kH) > 0, c.red > 127);
    if (c.red == 0) {
      EXPECT_EQ(p.Ink().count, 0) << "a hidden group must draw nothing at all";
    }
  }
}

// In the game the interface draws through the renderer's after-3D hook; it must land
// over the cameras, be in the screenshot and leave the next frame's 3D unharmed.
TEST_F(UiDraw, DrawsOverTheThreeDimensionalFrameThroughTheAfterHook) {
  std::string error;
  auto renderer = CreateGlRenderer(&error);
  ASSERT_TRUE(renderer) << error;
  RenderFrame frame;
  frame.pixel_width = kW;
  frame.pixel_height = kH;
  CameraView camera;
  camera.clear = ClearMode::SolidColor;
  camera.clear_color = {0, 0, 1, 1};
  frame.cameras.push_back(camera);
  const std::vector<UiDrawItem> items = {Sprite({140, 70, 40, 40}, "", {1, 0, 0, 1})};
  frame.after_3d = [&](int w, int h, bool) { ui().Draw(items, {static_cast<float>(w), static_cast<float>(h)}); };
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_TRUE(renderer->Render(frame, nullptr, &error)) << error;
    Image shot;
    ASSERT_TRUE(renderer->ReadPixels(&shot, &error)) << error;
    auto at = [&](int x, int y_up) {
      return &shot.rgba[(static_cast<std::size_t>(kH - 1 - y_up) * kW + static_cast<std::size_t>(x)) * 4];
    };
    EXPECT_EQ(at(160, 90)[0], 255);
    EXPECT_EQ(at(160, 90)[2], 0);
    EXPECT_EQ(at(20, 20)[2], 255);
    EXPECT_EQ(at(20, 20)[0], 0);
  }
}

// A kept picture repainted only where items changed must match the picture composed
// afresh, pixel for pixel, or an idle menu would slowly collect smears.
class UiComposite : public UiDraw {
 protected:
  // A backdrop with detail everywhere, so a box copied back from it in the wrong place shows.
  void PaintBackdrop(UiCompositor& c) {
    glBindFramebuffer(GL_FRAMEBUFFER, c.backdrop_framebuffer());
    glViewport(0, 0, kW, kH);
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<UiDrawItem> stripes;
    for (int x = 0; x < kW; x += 16) stripes.push_back(Sprite({static_cast<float>(x), 0, 7, kH}, "", {0.9f, 0.5f, 0.1f, 1}));
    ui().Draw(stripes, {kW, kH});
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  std::vector<std::uint8_t> Composed(const UiCompositor& c) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kW) * kH * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, c.composed_framebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return rgba;
  }
  static std::vector<UiDrawItem> Screen() {
    std::vector<UiDrawItem> items;
    items.push_back(Sprite({0, 0, kW, kH}, "", {0, 0, 0, 0.5f}));  // a popup's dimmer
    items.push_back(Sprite({40, 30, 240, 120}, "panel", {0.2f, 0.25f, 0.35f, 1}));
    items.push_back(Sprite({120, 40, 80, 30}, "button", {0.9f, 0.7f, 0.2f, 1}));
    items.push_back(Text({120, 40, 80, 30}, "CLAIM", 16));
    items.push_back(Text({60, 100, 200, 30}, "02:45:29", 20));
    items.push_back(Sprite({260, 130, 40, 40}, "icon_gear"));
    return items;
  }
};

TEST_F(UiComposite, RepaintingOnlyTheChangesGivesTheWholePicture) {
  std::unique_ptr<UiCompositor> kept = UiCompositor::Create(&ui());
  std::unique_ptr<UiCompositor> fresh = UiCompositor::Create(&ui());
  ASSERT_TRUE(kept && fresh);
  ASSERT_TRUE(kept->Resize(kW, kH));
  ASSERT_TRUE(fresh->Resize(kW, kH));
  PaintBackdrop(*kept);
  PaintBackdrop(*fresh);

  struct Case {
    const char* what;
    std::function<void(std::vector<UiDrawItem>&)> change;
  };
  const Case cases[] = {
      {"a pulse grows the button", [](auto& v) { v[2].rect = {116, 38, 88, 34}; v[3].scale = {1.1f, 1.1f}; }},
      {"the countdown ticks", [](auto& v) { v[4].text = "02:45:28"; }},
      {"a press tints the button", [](auto& v) { v[2].pressed = true; v[2].pressed_tint = {0.7f, 0.7f, 0.7f, 1}; }},
      {"the gear turns", [](auto& v) { v[5].rotation_degrees = 30; }},
      {"an item moves far", [](auto& v) { v[5].rect = {10, 10, 40, 40}; }},
      {"an item fades out", [](auto& v) { v[5].color.a = 0; }},
      {"an item goes", [](auto& v) { v.pop_back(); }},
      {"an item comes", [](auto& v) { v.push_back(Sprite({250, 20, 50, 50}, "circle", {0.3f, 0.9f, 0.3f, 1})); }},
      {"a clipped item scrolls", [](auto& v) { v[1].clipped = true; v[1].clip = {50, 40, 100, 60}; }},
      {"a text grows past its rect", [](auto& v) { v[4].font_px = 40; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UiDrawItem> before = Screen(), after = Screen();
    c.change(after);
    kept->ComposeAll(before, 1);
    ASSERT_TRUE(kept->ComposeChanges(after));
    long long area = 0;
    for (const PixelBox& b : kept->last_changes()) area += static_cast<long long>(b.width) * b.height;
    EXPECT_LT(area, static_cast<long long>(kW) * kH) << "repainted the whole screen";
    fresh->ComposeAll(after, 1);
    EXPECT_TRUE(Composed(*kept) == Composed(*fresh));
    EXPECT_FALSE(kept->ComposeChanges(after)) << "a second, unchanged frame repainted";
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Pulses under and over other items, beside a stacked pair of plain rectangles, while
// items beneath them change now and then: the kept places beneath the pulses must never
// show a stale item, and each frame must still be the picture composed afresh.
// The backdrop holds a depth buffer only while the 3D view is drawn into it: a still screen
// kept for minutes should not hold one, and the next view drawn into it must get it back.
TEST_F(UiComposite, TheBackdropHasDepthWhileTheViewIsDrawnAndNoneOnceComposed) {
  std::unique_ptr<UiCompositor> c = UiCompositor::Create(&ui());
  ASSERT_TRUE(c && c->Resize(kW, kH));
  auto depth_attached = [](GLuint framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_TRUE(complete);
    return type != GL_NONE;
  };
  // The depth buffer takes a clear and gives the value back (WebGL cannot read depth).
#if defined(__EMSCRIPTEN__)
  auto depth_works = [](GLuint) { return true; };
#else
  auto depth_works = [](GLuint framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, kW, kH);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    float depth = -1;
    glReadPixels(kW / 2, kH / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glClearDepth(1.0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return std::abs(depth - 0.25f) < 1e-3f;
  };
#endif
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first view" : "the view drawn again after composing");
    const GLuint backdrop = c->backdrop_framebuffer();
    ASSERT_NE(backdrop, 0u);
    EXPECT_TRUE(depth_attached(backdrop));
    EXPECT_TRUE(depth_works(backdrop));
    PaintBackdrop(*c);
    c->ComposeAll(Screen(), 1 + round);
    EXPECT_FALSE(depth_attached(backdrop));
  }
  // Composing without depth must not change the picture.
  std::unique_ptr<UiCompositor> fresh = UiCompositor::Create(&ui());
  ASSERT_TRUE(fresh && fresh->Resize(kW, kH));
  PaintBackdrop(*fresh);
  fresh->ComposeAll(Screen(), 2);
  EXPECT_TRUE(Composed(*c) == Composed(*fresh));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(UiComposite, PulsesRunningOnKeepThePictureExactWhileWhatIsBeneathThemChanges) {
  std::unique_ptr<UiCompositor> kept = UiCompositor::Create(&ui());
  std::unique_ptr<UiCompositor> fresh = UiCompositor::Create(&ui());
  ASSERT_TRUE(kept && fresh && kept->Resize(kW, kH) && fresh->Resize(kW, kH));
  PaintBackdrop(*kept);
  PaintBackdrop(*fresh);
  auto frame = [](int f) {
    std::vector<UiDrawItem> v;
    v.push_back(Sprite({20, 20, 280, 140}, "panel", {0.2f, 0.25f, 0.35f, 0.9f}));       // 0
    v.push_back(Sprite({60, 50, 100, 60}, "", {0.1f, 0.6f, 0.2f, 0.5f}));               // 1
    v.push_back(Sprite({60, 50, 100, 60}, "", {0.8f, 0.1f, 0.1f, 0.4f}));               // 2 stacked on 1
    v.push_back(Sprite({60, 50, 100, 60}, "", {0.1f, 0.1f, 0.9f, 0.3f + 0.04f * (f % 5)}));  // 3 pulses
    const float grow = static_cast<float>(f % 4) * 2;
    v.push_back(Sprite({180 - grow, 60 - grow, 80 + 2 * grow, 30 + 2 * grow}, "button", {0.9f, 0.7f, 0.2f, 1}));  // 4
    v.push_back(Text({180, 60, 80, 30}, "CLAIM", 16));                                  // 5 over the pulse
    v.push_back(Text({60, 120, 200, 30}, f < 7 ? "02:45:29" : "02:45:28", 20));        // 6 ticks once
    v.push_back(Sprite({0, 0, kW, kH}, "", {0, 0, 0, 0.4f}));                          // 7 a dimmer over all
    UiDrawItem gear = Sprite({270, 135, 40, 40}, "icon_gear");
    gear.rotation_degrees = static_cast<float>(f) * 10;                                 // 8 turns over the dimmer
    v.push_back(gear);
    if (f >= 5) v[0].color.r = 0.3f;                                                    // beneath every pulse
    if (f >= 9) v[4].sprite = "circle";                                                 // the pulse itself changes look
    return v;
  };
  kept->ComposeAll(frame(0), 1);
  bool drew_less = false;
  for (int f = 1; f < 14; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const std::vector<UiDrawItem> items = frame(f);
    ASSERT_TRUE(kept->ComposeChanges(items));
    // The last place drawn is the gear's, over the dimmer: only it needs drawing there.
    drew_less = drew_less || ui().stats().images + ui().stats().texts == 1;
    fresh->ComposeAll(items, 1);
    ASSERT_TRUE(Composed(*kept) == Composed(*fresh));
  }
  EXPECT_TRUE(drew_less) << "the gear's repaints drew the items beneath it again";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(UiComposite, ChangesSeenThroughWholeScreenDimmersShowAtTheirShare) {
  std::unique_ptr<UiCompositor> c = UiCompositor::Create(&ui());
  ASSERT_TRUE(c && c->Resize(kW, kH));
  auto dimmer = [](float a) { return Sprite({0, 0, kW, kH}, "", {0, 0, 0, a}); };
  struct Case {
    const char* what;
    std::vector<UiDrawItem> items;
    std::size_t changed;
    float share;
  };
  const UiDrawItem button = Sprite({120, 40, 80, 30}, "button");
  const Case cases[] = {
      {"in the open", {button}, 0, 1},
      {"behind a popup's dimmer", {button, dimmer(0.72f)}, 0, 0.28f},
      {"behind two dimmers", {button, dimmer(0.5f), dimmer(0.5f)}, 0, 0.25f},
      {"over the dimmer", {dimmer(0.72f), button}, 1, 1},
      {"behind a dimmer of part of the screen", {button, Sprite({0, 0, kW / 2, kH}, "", {0, 0, 0, 0.9f})}, 0, 1},
      {"behind a textured panel", {button, Sprite({0, 0, kW, kH}, "panel", {0, 0, 0, 0.9f})}, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c->ComposeAll(k.items, 1);
    std::vector<UiDrawItem> now = k.items;
    now[k.changed].rect.w += 4;
    EXPECT_NEAR(c->ChangeVisibility(now), k.share, 1e-5f);
  }
  // One faint and one open change: the open one sets the pace.
  std::vector<UiDrawItem> both = {button, dimmer(0.72f), Sprite({260, 130, 40, 40}, "icon_gear")};
  c->ComposeAll(both, 1);
  both[0].rect.w += 4;
  both[2].rotation_degrees = 10;
  EXPECT_FLOAT_EQ(c->ChangeVisibility(both), 1);
}

TEST_F(UiComposite, OnlyAnAnimationRunningOnMayWait) {
  std::unique_ptr<UiCompositor> c = UiCompositor::Create(&ui());
  ASSERT_TRUE(c && c->Resize(kW, kH));
  std::vector<UiDrawItem> items = Screen();
  c->ComposeAll(items, 1);
  items[2].rect.w += 2;
  EXPECT_FALSE(c->OnlyAnimationsContinue(items)) << "the first change of a pulse is new";
  c->ComposeChanges(items);
  items[2].rect.w += 2;
  EXPECT_TRUE(c->OnlyAnimationsContinue(items));
  items[4].text = "02:45:28";
  EXPECT_FALSE(c->OnlyAnimationsContinue(items)) << "the countdown's tick rode on the pulse";
  c->ComposeChanges(items);
  EXPECT_FALSE(c->OnlyAnimationsContinue(items)) << "nothing changed";
}

}  // namespace
}  // namespace vantage::render
