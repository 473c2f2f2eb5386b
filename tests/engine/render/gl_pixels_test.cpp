// What the OpenGL renderer puts on screen, read back from a small offscreen frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/render/gl_objects.h"
#include "engine/render/particles.h"
#include "tests/engine/render/gl_test_context.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>
#include <unistd.h>

namespace vantage::render::testing {

GlTestContext& SharedGl() {
  static GlTestContext context = [] {
    GlTestContext c;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WindowOptions options;
    options.width = kTestWidth;
    options.height = kTestHeight;
    options.vsync = false;
    options.frame_cap = 0;
    options.resizable = false;
    c.window = Window::Open(options, &c.error);
    if (c.window) c.renderer = CreateGlRenderer(&c.error);
    if (!c.renderer) c.error = "offscreen OpenGL is not available, so the pixel tests cannot run: " + c.error;
    return c;
  }();
  return context;
}

namespace {

const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 1, 0, 1};
const Color kBlue{0, 0, 1, 1};

struct Blob {
  int count = 0;
  float x = 0, y = 0;  // centroid in pixels, origin top-left as images are
};

bool Near(const std::uint8_t* px, const Color& c) {
  auto close = [](std::uint8_t v, float f) { return std::abs(static_cast<float>(v) - f * 255) < 40; };
  return close(px[0], c.r) && close(px[1], c.g) && close(px[2], c.b);
}

Blob Find(const Image& image, const Color& color) {
  Blob blob;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (Near(&image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                            static_cast<std::size_t>(x)) * 4],
               color)) {
        ++blob.count;
        blob.x += static_cast<float>(x) + 0.5f;
        blob.y += static_cast<float>(y) + 0.5f;
      }
    }
  }
  if (blob.count > 0) {
    blob.x /= static_cast<float>(blob.count);
    blob.y /= static_cast<float>(blob.count);
  }
  return blob;
}

const std::uint8_t* Pixel(const Image& image, int x, int y_from_top) {
  return &image.rgba[(static_cast<std::size_t>(y_from_top) * static_cast<std::size_t>(image.width) +
                      static_cast<std::size_t>(x)) * 4];
}

class GlPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    GlTestContext& gl = SharedGl();
    ASSERT_TRUE(gl.renderer) << gl.error;
    renderer_ = gl.renderer.get();
    if (box_ == 0) box_ = renderer_->CreateMesh(MakeBox());
    ASSERT_NE(box_, 0u);
  }

  // A black background and unlit colours, so every pixel is either the object or not.
  RenderFrame Frame(const CameraView& camera) {
    RenderFrame frame;
    frame.pixel_width = kTestWidth;
    frame.pixel_height = kTestHeight;
    frame.cameras.push_back(camera);
    frame.cameras.back().clear = ClearMode::SolidColor;
    frame.environment.fog_enabled = false;
    return frame;
  }

  MeshInstance Box(const Vec3& position, const Color& color, float size = 1, int layer = 0) {
    MeshInstance instance;
    instance.mesh = box_;
    instance.material.color = color;
    instance.material.unlit = true;
    instance.world = glm::scale(glm::translate(Mat4(1.0f), position), Vec3(size));
    instance.layer = layer;
    return instance;
  }

  Image Draw(const RenderFrame& frame, RenderStats* stats = nullptr) {
    std::string error;
    EXPECT_TRUE(renderer_->Render(frame, stats, &error)) << error;
    Image image;
    EXPECT_TRUE(renderer_->ReadPixels(&image, &error)) << error;
    return image;
  }

  Renderer* renderer_ = nullptr;
  static inline MeshId box_ = 0;
};

TEST_F(GlPixels, ObjectAheadLandsAtCentreWhereTheProjectionSaysItWill) {
  CameraView camera;
  RenderFrame frame = Frame(camera);
  frame.instances.push_back(Box({0, 0, 10}, kRed));
  const Image image = Draw(frame);
  ASSERT_EQ(image.width, kTestWidth);
  ASSERT_EQ(image.height, kTestHeight);
  const Blob blob = Find(image, kRed);
  ASSERT_GT(blob.count, 20);
  EXPECT_NEAR(blob.x, kTestWidth / 2.0f, 1.0f);
  EXPECT_NEAR(blob.y, kTestHeight / 2.0f, 1.0f);

  // The shared projection (used for picking) agrees with the pixels, off-centre too.
  frame.instances[0] = Box({2, 1, 10}, kRed, 0.5f);
  const Blob moved = Find(Draw(frame), kRed);
  Vec3 expected;
  ASSERT_TRUE(WorldToViewport(camera, static_cast<float>(kTestWidth) / kTestHeight, {2, 1, 10}, &expected));
  EXPECT_NEAR(moved.x, expected.x * kTestWidth, 1.5f);
  EXPECT_NEAR(moved.y, (1 - expected.y) * kTestHeight, 1.5f);
}

// Our axes: x right, y up, z forward; positive yaw turns right, positive pitch looks down.
struct AxisCase {
  const char* name;
  Vec3 position;
  Vec3 camera_euler;
  int expect_x;  // -1 left of centre, 0 centre, +1 right
  int expect_y;  // -1 higher in the image, 0 centre, +1 lower
};

void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }

class GlAxes : public GlPixels, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(GlAxes, ObjectLandsOnTheExpectedSideOfCentre) {
  const AxisCase& c = GetParam();
  CameraView camera;
  camera.rotation = EulerToQuat(c.camera_euler);
  RenderFrame frame = Frame(camera);
  frame.instances.push_back(Box(c.position, kRed));
  const Blob blob = Find(Draw(frame), kRed);
  ASSERT_GT(blob.count, 20) << "object not visible";
  auto side = [](float v, float centre) { return v > centre + 3 ? 1 : (v < centre - 3 ? -1 : 0); };
  EXPECT_EQ(side(blob.x, kTestWidth / 2.0f), c.expect_x) << "x " << blob.x;
  EXPECT_EQ(side(blob.y, kTestHeight / 2.0f), c.expect_y) << "y " << blob.y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlAxes,
    ::testing::Values(AxisCase{"right_of_camera", {3, 0, 10}, {0, 0, 0}, 1, 0},
                      AxisCase{"above_camera", {0, 2, 10}, {0, 0, 0}, 0, -1},
                      AxisCase{"pitched_down_10_sees_it_higher", {0, 0, 10}, {10, 0, 0}, 0, -1},
                      AxisCase{"yawed_right_20_sees_it_left", {0, 0, 10}, {0, 20, 0}, -1, 0},
                      AxisCase{"behind_camera_after_half_turn", {0, 0, -10}, {0, 180, 0}, 0, 0}),
    [](const ::testing::TestParamInfo<AxisCase>& test) { return std::string(test.param.name); });

TEST_F(GlPixels, NarrowerFieldOfViewMakesTheObjectBigger) {
  CameraView camera;
  camera.fov_y_degrees = 60;
  RenderFrame frame = Frame(camera);
  frame.instances.push_back(Box({0, 0, 10}, kRed));
  const int wide = Find(Draw(frame), kRed).count;
  frame.cameras[0].fov_y_degrees = 30;
  const int narrow = Find(Draw(frame), kRed).count;
  // Halving the tangent of the half-angle roughly quadruples the area.
  EXPECT_GT(narrow, wide * 3);
}

TEST_F(GlPixels, LayerCullDistanceHidesOnlyBeyondItsDistance) {
  CameraView camera;
  camera.layer_cull_distances[25] = 10;
  RenderFrame frame = Frame(camera);
  frame.instances.push_back(Box({-1, 0, 9.5f}, kRed, 0.5f, 25));
  frame.instances.push_back(Box({1, 0, 10.5f}, kGreen, 0.5f, 25));
  frame.instances.push_back(Box({0, 1, 10.5f}, kBlue, 0.5f, 3));  // other layer: far plane decides
  RenderStats stats;
  const Image image = Draw(frame, &stats);
  EXPECT_GT(Find(image, kRed).count, 0) << "within the distance";
  EXPECT_EQ(Find(image, kGreen).count, 0) << "beyond the distance";
  EXPECT_GT(Find(image, kBlue).count, 0) << "layer without a distance";
  EXPECT_EQ(stats.instances_culled, 1);

  // The mask leaves out a whole layer at any distance.
  frame.cameras[0].culling_mask = ~(1u << 3);
  EXPECT_EQ(Find(Draw(frame), kBlue).count, 0);
}

TEST_F(GlPixels, WeaponCameraDrawsOverTheMainViewAndKeepsIt) {
  constexpr int kWeaponLayer = 8;
  CameraView main;
  main.culling_mask = kAllLayers & ~(1u << kWeaponLayer);
  main.clear_color = kBlue;
  CameraView weapon;
  weapon.culling_mask = 1u << kWeaponLayer;
  weapon.depth = 1;
  weapon.clear = ClearMode::DepthOnly;
  weapon.fov_y_degrees = 30;

  RenderFrame frame = Frame(main);
  frame.cameras[0].clear_color = kBlue;
  // The weapon's box lies farther than the scenery box; only a depth clear lets it show.
  frame.instances.push_back(Box({0, 0, 5}, kRed, 2));
  frame.instances.push_back(Box({0, 0, 20}, kGreen, 1, kWeaponLayer));
  // Listed first but deeper: draw order comes from depth, not from list order.
  frame.cameras.insert(frame.cameras.begin(), weapon);
  const Image image = Draw(frame);
  EXPECT_TRUE(Near(Pixel(image, kTestWidth / 2, kTestHeight / 2), kGreen)) << "weapon box over the view";
  EXPECT_GT(Find(image, kRed).count, 0) << "main view kept around the weapon";
  EXPECT_TRUE(Near(Pixel(image, 2, 2), kBlue)) << "main camera's clear kept";

  frame.cameras[0].enabled = false;
  EXPECT_TRUE(Near(Pixel(Draw(frame), kTestWidth / 2, kTestHeight / 2), kRed)) << "disabled camera draws nothing";
}

TEST_F(GlPixels, AnUnchangedViewIsShownAgainAndAnyChangeRedrawsIt) {
  CameraView camera;
  RenderFrame frame = Frame(camera);
  frame.cameras[0].clear_color = kBlue;
  frame.instances.push_back(Box({0, 0, 5}, kRed, 1));
  ScreenQuad quad;  // the interface is drawn every frame, over a kept view too
  quad.min = Vec2(0, 0);
  quad.max = Vec2(8, 8);
  quad.color = kGreen;
  RenderStats stats;
  Draw(frame, &stats);
  Draw(frame, &stats);  // the first unchanged frame is drawn and kept
  EXPECT_FALSE(stats.scene_reused);
  frame.screen_quads.push_back(quad);
  Image image = Draw(frame, &stats);
  EXPECT_TRUE(stats.scene_reused);
  EXPECT_TRUE(Near(Pixel(image, kTestWidth / 2, kTestHeight / 2), kRed));
  EXPECT_TRUE(Near(Pixel(image, 2, kTestHeight - 3), kGreen)) << "quads over the kept view";
  EXPECT_TRUE(Near(Pixel(image, kTestWidth - 3, 2), kBlue));

  frame.instances[0].material.color = kGreen;
  image = Draw(frame, &stats);
  EXPECT_FALSE(stats.scene_reused);
  EXPECT_TRUE(Near(Pixel(image, kTestWidth / 2, kTestHeight / 2), kGreen)) << "a changed colour is drawn";
  frame.cameras[0].position.x = 0.25f;
  Draw(frame, &stats);
  EXPECT_FALSE(stats.scene_reused) << "a moved camera is drawn";

  // Seconds of moving view (play) and then a still one: the view is kept and shown again
  // as before, whatever became of the copy meanwhile.
  for (int i = 0; i < 150; ++i) {
    frame.cameras[0].position.x = 0.001f * static_cast<float>(i);
    Draw(frame, &stats);
    ASSERT_FALSE(stats.scene_reused);
  }
  Draw(frame, &stats);  // unchanged: drawn and kept
  image = Draw(frame, &stats);
  EXPECT_TRUE(stats.scene_reused);
  EXPECT_TRUE(Near(Pixel(image, kTestWidth / 2, kTestHeight / 2), kGreen)) << "the view kept after play";
  EXPECT_TRUE(Near(Pixel(image, kTestWidth - 3, 2), kBlue));
}

// Behind a popup's dimmer the reduced view is redrawn every other frame; a faint dimmer,
// or none, and the full-size view redraw every frame that moves.
TEST_F(GlPixels, AReducedViewBehindADimmerIsRedrawnEveryOtherFrame) {
  CameraView camera;
  RenderFrame frame = Frame(camera);
  frame.cameras[0].clear_color = kBlue;
  frame.instances.push_back(Box({0, 0, 5}, kRed, 1));
  struct Case {
    RenderQuality quality;
    float dimmer;
    std::vector<bool> reused;  // over five frames of a view that moves every frame
  };
  const Case cases[] = {
      {RenderQuality::Low, 0.6f, {false, true, false, true, false}},
      {RenderQuality::Low, 0.1f, {false, false, false, false, false}},
      {RenderQuality::Low, 0.0f, {false, false, false, false, false}},
      {RenderQuality::Default, 0.6f, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    renderer_->SetQuality(c.quality);
    frame.view_dimmer = Color{0, 0, 0, c.dimmer};
    std::vector<bool> reused;
    Image image;
    for (int n = 0; n < 5; ++n) {
      frame.instances[0].world = glm::translate(Mat4(1.0f), Vec3(0.02f * static_cast<float>(n + 10 * c.dimmer), 0, 5));
      RenderStats stats;
      image = Draw(frame, &stats);
      reused.push_back(stats.scene_reused);
    }
    EXPECT_EQ(reused, c.reused) << QualityName(c.quality) << " behind a dimmer of " << c.dimmer;
    const std::uint8_t* centre = Pixel(image, kTestWidth / 2, kTestHeight / 2);
    EXPECT_GT(centre[0], 2 * centre[2] + 20) << "the box, dimmed or not, shows on every frame";
  }
  renderer_->SetQuality(RenderQuality::Default);
}

TEST_F(GlPixels, LowQualityDrawsTheViewSmallerAndTheInterfaceAtFullSize) {
  CameraView camera;
  RenderFrame frame = Frame(camera);
  frame.cameras[0].clear_color = kBlue;
  frame.instances.push_back(Box({0, 0, 5}, kRed, 1));
  ScreenQuad quad;  // one pixel wide: lost if the interface were scaled too
  quad.min = Vec2(5, 0);
  quad.max = Vec2(6, static_cast<float>(kTestHeight));
  quad.color = kGreen;
  frame.screen_quads.push_back(quad);
  const Image full = Draw(frame);
  renderer_->SetQuality(RenderQuality::Low);
  const Image low = Draw(frame);
  renderer_->SetQuality(RenderQuality::Default);
  const Blob full_box = Find(full, kRed), low_box = Find(low, kRed);
  ASSERT_GT(full_box.count, 0);
  // The same box in the same place, give or take the coarser pixels of its edges.
  EXPECT_NEAR(low_box.count, full_box.count, full_box.count * 0.2);
  EXPECT_NEAR(low_box.x, full_box.x, 1.5);
  EXPECT_NEAR(low_box.y, full_box.y, 1.5);
  // Scaled up, the box's edges blend into the background; at full size they are sharp.
  auto blended_pixels = [](const Image& image) {
    int n = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 8; x < image.width; ++x) {
        const std::uint8_t* p = Pixel(image, x, y);
        if (p[0] > 20 && p[0] < 235 && p[2] > 20 && p[2] < 235) ++n;
      }
    }
    return n;
  };
  EXPECT_EQ(blended_pixels(full), 0);
  EXPECT_GT(blended_pixels(low), 10);
  EXPECT_TRUE(Near(Pixel(low, 5, kTestHeight / 2), kGreen));
  EXPECT_FALSE(Near(Pixel(low, 4, kTestHeight / 2), kGreen));
  EXPECT_FALSE(Near(Pixel(low, 6, kTestHeight / 2), kGreen));
}

// At low quality the interface's full-screen dimmer goes into the stretch of the reduced
// view, and the interface is told so; with anything drawn between the two (the scope, the
// bleed, screen quads) or at full size, the interface draws it itself.
TEST_F(GlPixels, TheReducedViewsStretchLaysOnTheInterfacesDimmerOnlyWhenNothingLiesBetween) {
  CameraView camera;
  RenderFrame frame = Frame(camera);
  frame.cameras[0].clear_color = kBlue;
  frame.instances.push_back(Box({0, 0, 5}, kRed, 1));
  const Color dimmer{0.2f, 0.4f, 0.0f, 0.5f};
  frame.view_dimmer = dimmer;
  bool told = false;
  frame.after_3d = [&](int, int, bool view_dimmed) { told = view_dimmed; };
  renderer_->SetQuality(RenderQuality::Low);
  const Image dimmed = Draw(frame);
  const bool told_plain = told;
  frame.view_dimmer = Color{0, 0, 0, 0};
  const Image plain = Draw(frame);
  const bool told_without = told;
  frame.view_dimmer = dimmer;
  frame.bleed.amount = 0.5f;
  Draw(frame);
  const bool told_with_bleed = told;
  frame.bleed.amount = 0;
  renderer_->SetQuality(RenderQuality::Default);
  Draw(frame);
  const bool told_at_full_size = told;

  EXPECT_TRUE(told_plain);
  EXPECT_FALSE(told_without);
  EXPECT_FALSE(told_with_bleed) << "the bleed lies between the view and the interface";
  EXPECT_FALSE(told_at_full_size) << "no stretch to lay it on";
  int worst = 0;
  for (int y = 0; y < plain.height; ++y) {
    for (int x = 0; x < plain.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const float under = Pixel(plain, x, y)[c] / 255.0f;
        const float want = (under * (1 - dimmer.a) + (&dimmer.r)[c] * dimmer.a) * 255.0f;
        worst = std::max(worst, static_cast<int>(std::lround(std::abs(Pixel(dimmed, x, y)[c] - want))));
      }
    }
  }
  EXPECT_LE(worst, 1);
  EXPECT_GT(Find(plain, kRed).count, 0) << "the view under the dimmer has something to darken";
}

TEST_F(GlPixels, SunLightsTheFaceItShinesOnAndFogFadesDistance) {
  CameraView camera;
  RenderFrame frame = Frame(camera);
  frame.environment.sun_direction = Vec3(0, 0, 1);  // shining along the view
  frame.environment.ambient = Color{0.1f, 0.1f, 0.1f, 1};
  MeshInstance box = Box({0, 0, 5}, Color{1, 1, 1, 1});
  box.material.unlit = false;
  frame.instances.push_back(box);
  const int lit = Pixel(Draw(frame), kTestWidth / 2, kTestHeight / 2)[0];
  frame.environment.sun_direction = Vec3(0, 0, -1);  // shining at the camera: we see its shadow side
  const int shadow = Pixel(Draw(frame), kTestWidth / 2, kTestHeight / 2)[0];
  EXPECT_GT(lit, 200);
  EXPECT_LT(shadow, 60);

  // A mirrored box must still show its outside, lit the same way.
  frame.environment.sun_direction = Vec3(0, 0, 1);
  frame.instances[0].world = glm::scale(frame.instances[0].world, Vec3(1, -1, 1));
  EXPECT_GT(Pixel(Draw(frame), kTestWidth / 2, kTestHeight / 2)[0], 200) << "mirrored";
  frame.instances[0].world = glm::scale(frame.instances[0].world, Vec3(1, -1, 1));

  frame.environment.fog_enabled = true;
  frame.environment.fog_color = kGreen;
  frame.environment.fog_start = 1;
  frame.environment.fog_end = 4;
  EXPECT_TRUE(Near(Pixel(Draw(frame), kTestWidth / 2, kTestHeight / 2), kGreen)) << "past the fog's end";
}

// Flat faces are lit from their corners and curved ones per pixel. A box whose normals
// are nudged off flat takes the per-pixel path, so the two must draw the same picture for
// every kind of surface.
TEST_F(GlPixels, FlatFacesLitFromTheirCornersMatchThePerPixelPicture) {
  MeshData nudged = MakeBox();
  nudged.vertices[0].normal = glm::normalize(nudged.vertices[0].normal + Vec3(0.001f, 0.001f, 0));
  std::string error;
  const MeshId curved = renderer_->CreateMesh(nudged, &error);
  ASSERT_NE(curved, 0u) << error;
  struct Case {
    const char* name;
    TextureKind texture;
    TextureMapping mapping;
    bool unlit;
  };
  const Case cases[] = {
      {"plain", TextureKind::None, TextureMapping::MeshUv, false},
      {"mesh uv", TextureKind::Brick, TextureMapping::MeshUv, false},
      {"world mapped", TextureKind::BuildingWindows, TextureMapping::World, false},
      {"unlit world mapped", TextureKind::BuildingWindows, TextureMapping::World, true},
  };
  CameraView camera;
  camera.position = Vec3(1.5f, 2.0f, -1.0f);
  camera.rotation = EulerToQuat({25, -20, 0});  // three faces in view, each lit differently
  for (const Case& c : cases) {
    RenderFrame frame = Frame(camera);
    frame.environment.fog_enabled = true;
    frame.environment.fog_start = 2;
    frame.environment.fog_end = 12;
    MeshInstance box = Box({0, 0, 4}, Color{0.9f, 0.8f, 0.7f, 1}, 3);
    box.material = {Color{0.9f, 0.8f, 0.7f, 1}, c.texture, c.mapping, 0.5f, c.unlit};
    frame.instances = {box};
    const Image flat = Draw(frame);
    frame.instances[0].mesh = curved;
    const Image per_pixel = Draw(frame);
    int worst = 0, textured_levels = 0;
    for (std::size_t i = 0; i < flat.rgba.size(); ++i) {
      worst = std::max(worst, std::abs(int(flat.rgba[i]) - int(per_pixel.rgba[i])));
    }
    for (int x = 0; x + 1 < kTestWidth; ++x) {
      if (std::abs(int(Pixel(flat, x, kTestHeight / 2)[0]) - int(Pixel(flat, x + 1, kTestHeight / 2)[0])) > 8) {
        ++textured_levels;
      }
    }
    EXPECT_LE(worst, 6) << c.name;
    if (c.texture != TextureKind::None) {
      EXPECT_GT(textured_levels, 3) << c.name << ": the texture shows";
    }
  }
  renderer_->DestroyMesh(curved);
}

// Fog goes by each pixel's distance even on one huge face: a ground plane whose corners lie
// far past the fog's end is still clear under the camera.
TEST_F(GlPixels, FogOnAHugeFlatFaceFollowsEachPixelsDistance) {
  const MeshId plane = renderer_->CreateMesh(MakePlane());
  ASSERT_NE(plane, 0u);
  CameraView camera;
  camera.position = Vec3(0, 2, 0);
  camera.rotation = EulerToQuat({10, 0, 0});  // the horizon a little above the middle
  RenderFrame frame = Frame(camera);
  frame.environment.fog_enabled = true;
  frame.environment.fog_color = kGreen;
  frame.environment.fog_start = 10;
  frame.environment.fog_end = 40;
  frame.environment.sun_direction = Vec3(0, -1, 0);
  frame.environment.ambient = Color{0.2f, 0.2f, 0.2f, 1};
  MeshInstance ground = Box({0, 0, 0}, kRed);
  ground.mesh = plane;
  ground.material.unlit = false;
  ground.world = glm::scale(Mat4(1.0f), Vec3(2000, 1, 2000));
  frame.instances = {ground};
  for (RenderQuality quality : {RenderQuality::Default, RenderQuality::Low}) {
    renderer_->SetQuality(quality);
    const Image image = Draw(frame);
    EXPECT_TRUE(Near(Pixel(image, kTestWidth / 2, kTestHeight - 2), kRed)) << QualityName(quality) << ": near ground";
    EXPECT_TRUE(Near(Pixel(image, kTestWidth / 2, 44), kGreen)) << QualityName(quality) << ": far ground";
  }
  renderer_->SetQuality(RenderQuality::Default);
  renderer_->DestroyMesh(plane);
}

TEST_F(GlPixels, SkyShowsItsTopOverheadAndGroundBelowTheHorizonBehindTheScene) {
  CameraView camera;
  camera.clear = ClearMode::Sky;
  RenderFrame frame;
  frame.pixel_width = kTestWidth;
  frame.pixel_height = kTestHeight;
  frame.environment.sky_top = kBlue;
  frame.environment.sky_ground = kGreen;
  frame.environment.fog_enabled = false;
  camera.rotation = EulerToQuat({-89, 0, 0});  // straight up
  frame.cameras = {camera};
  frame.instances.push_back(Box({0, 10, 0}, kRed, 2));
  Image image = Draw(frame);
  EXPECT_TRUE(Near(Pixel(image, 2, 2), kBlue));
  EXPECT_TRUE(Near(Pixel(image, kTestWidth / 2, kTestHeight / 2), kRed)) << "the scene covers the sky";
  frame.cameras[0].rotation = EulerToQuat({89, 0, 0});  // straight down
  image = Draw(frame);
  EXPECT_TRUE(Near(Pixel(image, kTestWidth / 2, kTestHeight / 2), kGreen));
}

TEST_F(GlPixels, ScopeDarkensAroundItsCircleAndBleedReddensTheEdges) {
  CameraView camera;
  camera.clear_color = Color{1, 1, 1, 1};
  RenderFrame frame = Frame(camera);
  frame.cameras[0].clear_color = Color{1, 1, 1, 1};
  frame.scope.enabled = true;
  frame.scope.radius = 0.4f;
  Image image = Draw(frame);
  EXPECT_TRUE(Near(Pixel(image, 2, 2), Color{0, 0, 0, 1})) << "surround";
  // Inside the circle, off the reticle lines, the scene shows.
  EXPECT_TRUE(Near(Pixel(image, kTestWidth / 2 + 10, kTestHeight / 2 + 10), Color{1, 1, 1, 1})) << "lens";
  EXPECT_LT(Pixel(image, kTestWidth / 2, kTestHeight / 2 + 10)[0], 100) << "vertical reticle line";

  // Only the lens's square of the view is drawn behind an opaque surround; a see-through
  // surround shows the view around the lens, darkened.
  frame.scope.surround = Color{0, 0, 0.5f, 1};
  image = Draw(frame);
  EXPECT_TRUE(Near(Pixel(image, 2, 2), Color{0, 0, 0.5f, 1})) << "opaque surround colour";
  EXPECT_TRUE(Near(Pixel(image, kTestWidth / 2 + 10, kTestHeight / 2 + 10), Color{1, 1, 1, 1})) << "lens";
  frame.scope.surround = Color{0, 0, 0, 0.5f};
  image = Draw(frame);
  EXPECT_TRUE(Near(Pixel(image, 2, 2), Color{0.5f, 0.5f, 0.5f, 1})) << "see-through surround";
  for (RenderQuality quality : {RenderQuality::Default, RenderQuality::Low}) {
    renderer_->SetQuality(quality);
    frame.scope.surround = Color{0, 0, 0, 1};
    frame.scope.centre = Vec2(0.25f, 0.5f);  // the lens moved left: its old place is surround
    image = Draw(frame);
    EXPECT_TRUE(Near(Pixel(image, kTestWidth / 4 + 10, kTestHeight / 2 + 10), Color{1, 1, 1, 1})) << QualityName(quality);
    EXPECT_TRUE(Near(Pixel(image, kTestWidth * 3 / 4, kTestHeight / 2 + 10), Color{0, 0, 0, 1})) << QualityName(quality);
    // Just past the lens's square (radius 48 around x = 40): no seam of the view there.
    for (int x : {88, 89, 90}) {
      EXPECT_LT(Pixel(image, x, kTestHeight / 2 + 10)[0], 8) << QualityName(quality) << " x " << x;
    }
    frame.scope.enabled = false;  // the same view without the scope shows whole again
    image = Draw(frame);
    EXPECT_TRUE(Near(Pixel(image, 2, 2), Color{1, 1, 1, 1})) << QualityName(quality);
    frame.scope.enabled = true;
    frame.scope.centre = Vec2(0.5f, 0.5f);
  }
  renderer_->SetQuality(RenderQuality::Default);

  frame.scope.enabled = false;
  frame.bleed.amount = 1;
  image = Draw(frame);
  const std::uint8_t* corner = Pixel(image, 1, 1);
  const std::uint8_t* centre = Pixel(image, kTestWidth / 2, kTestHeight / 2);
  EXPECT_GT(corner[0], corner[1] + 60) << "red at the edge";
  EXPECT_GT(centre[1], corner[1] + 60) << "the middle stays clearer";
}

// Behind an opaque surround the scope's picture, pixel by pixel: the view untouched
// inside the rim, darkening toward the edge, the surround's colour past it. Lenses in a
// corner, off the screen's edge and at two sizes, at both qualities.
TEST_F(GlPixels, ScopeLensShowsTheViewInsideItsRimAndTheSurroundPastIt) {
  CameraView camera;
  RenderFrame frame = Frame(camera);
  frame.cameras[0].clear_color = Color{0.9f, 0.9f, 0.9f, 1};
  frame.instances.push_back(Box({-0.6f, 0.2f, 4}, kRed, 1.2f));
  frame.instances.push_back(Box({0.7f, -0.3f, 5}, kGreen, 1.5f));
  frame.instances.push_back(Box({0.1f, 0.9f, 6}, kBlue, 1.0f));
  const Color surround{0.1f, 0.05f, 0.2f, 1};
  struct Lens {
    Vec2 centre;
    float radius;
  };
  const Lens lenses[] = {{{0.5f, 0.5f}, 0.4f}, {{0.2f, 0.3f}, 0.25f}, {{0.95f, 0.9f}, 0.3f}};
  auto smoothstep = [](float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
  };
  for (RenderQuality quality : {RenderQuality::Default, RenderQuality::Low}) {
    renderer_->SetQuality(quality);
    for (const Lens& lens : lenses) {
      frame.scope.enabled = false;
      const Image plain = Draw(frame);
      frame.scope.enabled = true;
      frame.scope.centre = lens.centre;
      frame.scope.radius = lens.radius;
      frame.scope.surround = surround;
      frame.scope.reticle_width_pixels = 2;
      const Image scoped = Draw(frame);
      const float radius = lens.radius * static_cast<float>(kTestHeight);
      const float cx = lens.centre.x * kTestWidth, cy = lens.centre.y * kTestHeight;
      int wrong = 0, inside = 0, rim = 0, outside = 0;
      for (int row = 0; row < kTestHeight; ++row) {
        for (int x = 0; x < kTestWidth; ++x) {
          const float dx = static_cast<float>(x) + 0.5f - cx;
          const float dy = static_cast<float>(kTestHeight - 1 - row) + 0.5f - cy;
          if (std::abs(dx) <= 4 || std::abs(dy) <= 4) continue;  // the reticle
          const float r = std::sqrt(dx * dx + dy * dy) / radius;
          const std::uint8_t* got = Pixel(scoped, x, row);
          const std::uint8_t* view = Pixel(plain, x, row);
          float expected[3];
          int tolerance = 1;
          if (r < 0.85f) {
            ++inside;
            for (int c = 0; c < 3; ++c) expected[c] = view[c];
          } else if (r > 1 + 1.5f / radius) {
            ++outside;
            const float s[3] = {surround.r, surround.g, surround.b};
            for (int c = 0; c < 3; ++c) expected[c] = s[c] * 255;
          } else if (r > 0.87f && r < 0.99f) {
            ++rim;
            tolerance = 4;  // the rim's curve against the pixel's exact distance
            const float k = smoothstep(0.86f, 1.0f, r);
            const float s[3] = {surround.r, surround.g, surround.b};
            for (int c = 0; c < 3; ++c) expected[c] = view[c] * (1 - k) + s[c] * 255 * k;
          } else {
            continue;
          }
          for (int c = 0; c < 3; ++c) {
            if (std::abs(static_cast<float>(got[c]) - expected[c]) > static_cast<float>(tolerance) + 0.5f) {
              if (++wrong <= 5)
                ADD_FAILURE() << QualityName(quality) << " lens at " << lens.centre.x << "," << lens.centre.y
                              << ": pixel " << x << "," << row << " (r " << r << ") channel " << c << " is "
                              << int(got[c]) << ", not " << expected[c];
              break;
            }
          }
        }
      }
      EXPECT_EQ(wrong, 0) << QualityName(quality);
      EXPECT_GT(inside, 100);
      EXPECT_GT(rim, 20);
      EXPECT_GT(outside, 100);
    }
  }
  renderer_->SetQuality(RenderQuality::Default);
}

// Behind an opaque surround only the lens's square is seen, so what lies in the view but
// outside that square is not drawn at all; a see-through surround shows it.
TEST_F(GlPixels, AnOpaqueScopeSurroundCullsWhatOnlyItWouldCover) {
  CameraView camera;
  RenderFrame frame = Frame(camera);
  frame.instances.push_back(Box({0, 0, 10}, kRed, 1));   // in the middle of the lens
  frame.instances.push_back(Box({-7, 0, 10}, kGreen, 1));  // in the view, left of the lens
  frame.scope.enabled = true;
  frame.scope.radius = 0.3f;
  const auto drawn = [&](Color surround) {
    frame.scope.surround = surround;
    RenderStats stats;
    std::string error;
    EXPECT_TRUE(renderer_->Render(frame, &stats, &error)) << error;
    return stats.instances_drawn;
  };
  frame.scope.enabled = false;
  EXPECT_EQ(drawn({0, 0, 0, 1}), 2) << "both boxes are in the view";
  frame.scope.enabled = true;
  EXPECT_EQ(drawn({0, 0, 0, 1}), 1);
  EXPECT_EQ(drawn({0, 0, 0, 0.5f}), 2);
  frame.scope.centre = Vec2(0.1f, 0.5f);  // the lens moved over the green box
  EXPECT_EQ(drawn({0, 0, 0, 1}), 1);
}

TEST_F(GlPixels, ParticlesShowAsQuadsFacingTheCamera) {
  ParticleSystem particles(3);
  EmitterSettings settings = PresetSettings(ParticlePreset::MuzzleFlash);
  settings.speed_min = settings.speed_max = 0;
  settings.size_start = settings.size_end = 1;
  settings.color_start = settings.color_end = kGreen;
  const auto emitter = particles.CreateEmitter(settings);
  // Seen from the side: a quad that did not face the camera would be a line.
  particles.SetPose(emitter, Vec3(0, 0, 0), EulerToQuat({0, 90, 0}));
  particles.Emit(emitter, 1);
  particles.Step(1.0f / 60);

  CameraView camera;
  camera.position = Vec3(0, 0, -5);
  RenderFrame frame = Frame(camera);
  particles.AppendQuads(frame.particles);
  RenderStats stats;
  const Image image = Draw(frame, &stats);
  EXPECT_EQ(stats.particles_drawn, 1);
  const Blob blob = Find(image, kGreen);
  EXPECT_GT(blob.count, 30);
  EXPECT_NEAR(blob.x, kTestWidth / 2.0f, 2.0f);
}

TEST_F(GlPixels, ScreenQuadsUsePixelsFromTheBottomLeftAndTheirTexture) {
  RenderFrame frame = Frame(CameraView{});
  Image two_rows{1, 2, {255, 0, 0, 255, 0, 0, 255, 255}};  // red on top, blue below
  std::string error;
  const TextureId texture = renderer_->CreateTexture(two_rows, &error);
  ASSERT_NE(texture, 0u) << error;
  ScreenQuad quad;
  quad.min = Vec2(0, 0);
  quad.max = Vec2(20, 20);
  quad.texture = texture;
  frame.screen_quads.push_back(quad);
  bool called = false;
  frame.after_3d = [&](int w, int h, bool) { called = w == kTestWidth && h == kTestHeight; };
  const Image image = Draw(frame);
  EXPECT_TRUE(called);
  EXPECT_TRUE(Near(Pixel(image, 10, kTestHeight - 3), kBlue)) << "image's bottom row at the quad's bottom";
  EXPECT_TRUE(Near(Pixel(image, 10, kTestHeight - 18), kRed)) << "image's top row at the quad's top";
  EXPECT_TRUE(Near(Pixel(image, 30, kTestHeight - 10), Color{0, 0, 0, 1})) << "nothing right of the quad";
  renderer_->DestroyTexture(texture);
  EXPECT_FALSE(renderer_->Render(frame, nullptr, &error));
  EXPECT_NE(error.find("texture"), std::string::npos) << error;
}

TEST_F(GlPixels, ScreenshotIsAPngOfTheFrameTopRowFirst) {
  CameraView camera;
  RenderFrame frame = Frame(camera);
  frame.instances.push_back(Box({0, 2.5f, 10}, kRed));  // in the upper part of the view
  std::string error;
  ASSERT_TRUE(renderer_->Render(frame, nullptr, &error)) << error;
  const auto path = std::filesystem::temp_directory_path() / ("vantage_render_test_shot_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(renderer_->SaveScreenshot(path.string(), &error)) << error;
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path.string().c_str(), &w, &h, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  Image loaded{w, h, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(w) * h * 4)};
  stbi_image_free(pixels);
  std::filesystem::remove(path);
  EXPECT_EQ(w, kTestWidth);
  EXPECT_EQ(h, kTestHeight);
  EXPECT_LT(Find(loaded, kRed).y, kTestHeight / 2.0f);

  EXPECT_FALSE(renderer_->SaveScreenshot("/nonexistent-folder/shot.png", &error));
  EXPECT_NE(error.find("/nonexistent-folder/shot.png"), std::string::npos) << error;
}

TEST_F(GlPixels, ProgramsBuiltAfterTheShaderCompilerWasGivenBackStillDraw) {
  constexpr const char* kVertex =
      "void main() { gl_Position = vec4(vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0), 0.0, 1.0); }\n";
  constexpr const char* kFragment = "out vec4 out_color;\nvoid main() { out_color = vec4(0.0, 1.0, 0.0, 1.0); }\n";
  std::string error;
  // The first program built keeps the compiler; a frame later it is given back.
  const GLuint first = BuildGlProgram(GlslSource(kVertex).c_str(), GlslSource(kFragment).c_str(), "test shader", &error);
  ASSERT_NE(first, 0u) << error;
  glDeleteProgram(first);
  ReleaseShaderCompilerWhenIdle(1);

  // A program the driver has not seen (so its compiler must run again) builds and draws.
  const GLuint program = BuildGlProgram(GlslSource(kVertex, "#define AFTER_RELEASE\n").c_str(),
                                        GlslSource(kFragment, "#define AFTER_RELEASE\n").c_str(), "test shader", &error);
  ASSERT_NE(program, 0u) << error;
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, kTestWidth, kTestHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program);
  glBindVertexArray(vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  std::uint8_t px[4] = {};
  glReadPixels(kTestWidth / 2, kTestHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glBindVertexArray(0);
  glUseProgram(0);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
  EXPECT_TRUE(Near(px, kGreen)) << int{px[0]} << "," << int{px[1]} << "," << int{px[2]};

  // And the renderer's own forms, linked when first drawn, still come out right.
  RenderFrame frame = Frame(CameraView{});
  frame.instances.push_back(Box({0, 0, 10}, kRed));
  EXPECT_GT(Find(Draw(frame), kRed).count, 0);
}

}  // namespace
}  // namespace vantage::render::testing
