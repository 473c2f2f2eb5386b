// The books every backend keeps, checked on the headless one: the same frame drawn by
// OpenGL gives the same counts and the same errors.
#include <gtest/gtest.h>

#include "engine/render/renderer.h"

namespace vantage::render {
namespace {

// Drives a headless renderer through the public Renderer interface and compares the counts and
// error texts it hands back. SetUp builds a new renderer, one box mesh and a 320 by 240 frame with
// a single default camera before a test body runs. A test then changes frame_, calls Render and
// reads the RenderStats and the error string. At places copies of the box, and it needs the mesh
// id that SetUp stored.
class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer_ = CreateHeadlessRenderer();
    box_ = renderer_->CreateMesh(MakeBox());
    frame_.pixel_width = 320;
    frame_.pixel_height = 240;
    frame_.cameras.emplace_back();
  }
  MeshInstance At(const Vec3& p, int layer = 0) {
    MeshInstance m;
    m.mesh = box_;
    m.world = glm::translate(Mat4(1.0f), p);
    m.layer = layer;
    return m;
  }
  std::unique_ptr<Renderer> renderer_;
  // CreateMesh returns 0 when it refuses a mesh, so 0 here means no mesh yet.
  MeshId box_ = 0;
  RenderFrame frame_;
};

TEST_F(Headless, CullsByViewLayerDistanceAndMaskPerCamera) {
  // Only layer 30 gets its own limit. The boxes at 74.5 and 75.5 stand half a unit either side of
  // it, while the layer 4 box at 10 shows that other layers are not cut at 75.
  frame_.cameras[0].layer_cull_distances[30] = 75;
  frame_.instances = {At({0, 0, 10}), At({0, 0, -10}), At({0, 0, 74.5f}, 30), At({0, 0, 75.5f}, 30),
                      At({0, 0, 2000}), At({0, 0, 10}, 4)};
  CameraView second;
  second.culling_mask = 1u << 4;
  // DepthOnly keeps the first camera's colour. A sky or solid clear over the whole view would hide
  // that camera and spoil the count of two.
  second.clear = ClearMode::DepthOnly;
  frame_.cameras.push_back(second);
  RenderStats stats;
  std::string error;
  ASSERT_TRUE(renderer_->Render(frame_, &stats, &error)) << error;
  EXPECT_EQ(stats.cameras_drawn, 2);
  // First camera: ahead, the layer-30 box inside 75 and the layer-4 box; behind, past
  // 75 and past the far plane are culled. Second camera: the layer-4 box only.
  EXPECT_EQ(stats.instances_drawn, 3 + 1);
  // An instance counts once per camera, and one that the mask shuts out counts as culled: 6
  // instances for 2 cameras make 12, which is 4 drawn plus 8 culled.
  EXPECT_EQ(stats.instances_culled, 3 + 5);
}

TEST_F(Headless, ACameraOverTheViewWithNothingToDrawIsSkipped) {
  frame_.instances = {At({0, 0, 10})};
  CameraView weapon;  // sees only an empty layer, over the main view
  weapon.culling_mask = 1u << 8;
  weapon.depth = 1;
  weapon.clear = ClearMode::DepthOnly;
  frame_.cameras.push_back(weapon);
  RenderStats stats;
  ASSERT_TRUE(renderer_->Render(frame_, &stats));
  EXPECT_EQ(stats.cameras_drawn, 1);

  // Something on its layer, or a later camera that keeps its depth, brings it back.
  frame_.instances.push_back(At({0, 0, 3}, 8));
  ASSERT_TRUE(renderer_->Render(frame_, &stats));
  EXPECT_EQ(stats.cameras_drawn, 2);
  // Empties the weapon's layer again, so the next count can rise only through the camera added
  // below.
  frame_.instances.pop_back();
  CameraView keeps_depth;
  keeps_depth.depth = 2;
  // This camera clears nothing and so builds on the depth left before it. The weapon camera's
  // depth clear now matters even with nothing to draw, which makes three cameras.
  keeps_depth.clear = ClearMode::Nothing;
  frame_.cameras.push_back(keeps_depth);
  ASSERT_TRUE(renderer_->Render(frame_, &stats));
  EXPECT_EQ(stats.cameras_drawn, 3);
}

TEST_F(Headless, ACameraPaintingTheWholeDrawableHidesTheCamerasBeforeIt) {
  frame_.instances = {At({0, 0, 10})};
  CameraView bullet;  // follows the shot over the player's view
  bullet.depth = 10;
  frame_.cameras.push_back(bullet);
  CameraView portrait;  // a live picture on a popup still draws
  portrait.depth = 11;
  portrait.over_interface = true;
  portrait.viewport = {0.1f, 0.1f, 0.2f, 0.2f};
  frame_.cameras.push_back(portrait);
  struct Case {
    const char* name;
    ClearMode clear;
    ViewportRect viewport;
    // Expected count of cameras, portrait included: a sky over the full view drops the main camera
    // and leaves 2, while a corner viewport leaves all 3.
    int drawn;
  };
  const Case cases[] = {
      {"sky over everything", ClearMode::Sky, {}, 2},
      {"solid colour over everything", ClearMode::SolidColor, {}, 2},
      {"keeps the colour under it", ClearMode::DepthOnly, {}, 3},
      {"covers only a corner", ClearMode::Sky, {0.5f, 0.5f, 0.5f, 0.5f}, 3},
  };
  for (const Case& c : cases) {
    // Index 1 is the bullet camera. push_back copied it, so changing the local variable would not
    // reach the frame.
    frame_.cameras[1].clear = c.clear;
    frame_.cameras[1].viewport = c.viewport;
    RenderStats stats;
    ASSERT_TRUE(renderer_->Render(frame_, &stats)) << c.name;
    EXPECT_EQ(stats.cameras_drawn, c.drawn) << c.name;
    // The single box is in view of all three cameras, so a hidden camera must also take its
    // instance out of the count.
    EXPECT_EQ(stats.instances_drawn, c.drawn) << c.name;
  }
}

TEST(RenderQualityNames, RoundTripAndRefuseOthers) {
  for (RenderQuality q : {RenderQuality::Default, RenderQuality::Low}) {
    // Starts at the other quality, so a parser that returns true without writing its result fails
    // the next check.
    RenderQuality parsed = q == RenderQuality::Low ? RenderQuality::Default : RenderQuality::Low;
    EXPECT_TRUE(ParseQuality(QualityName(q), &parsed));
    EXPECT_EQ(parsed, q);
  }
  RenderQuality untouched = RenderQuality::Low;
  // Names must match exactly: empty text, a capital, an unknown word and a trailing space are
  // refused, and the output keeps its old value.
  for (const char* bad : {"", "Low", "high", "low "}) EXPECT_FALSE(ParseQuality(bad, &untouched)) << bad;
  EXPECT_EQ(untouched, RenderQuality::Low);
  EXPECT_LT(SettingsFor(RenderQuality::Low).render_scale, 0.6f);
  EXPECT_EQ(SettingsFor(RenderQuality::Default).render_scale, 1.0f);
}

TEST_F(Headless, BadInstancesAreLeftOutAndNamed) {
  // Creating and destroying a mesh gives an id that was once valid, a stricter case than an
  // invented number.
  const MeshId gone = renderer_->CreateMesh(MakeSphere());
  renderer_->DestroyMesh(gone);
  EXPECT_FALSE(renderer_->HasMesh(gone));
  struct Case {
    MeshInstance instance;
    const char* expect;
  };
  MeshInstance unknown = At({0, 0, 5});
  unknown.mesh = gone;
  const Case cases[] = {{unknown, "does not exist"}, {At({0, 0, 5}, 32), "layers are 0..31"}, {At({0, 0, 5}, -1), "layer -1"}};
  for (const Case& c : cases) {
    frame_.instances = {At({0, 0, 5}), c.instance};
    RenderStats stats;
    std::string error;
    // False here means that something was left out, not that the frame was dropped: the good box
    // beside the bad one is still drawn. Bad cameras, tested below, stop the whole frame.
    EXPECT_FALSE(renderer_->Render(frame_, &stats, &error));
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    EXPECT_EQ(stats.instances_rejected, 1);
    EXPECT_EQ(stats.instances_drawn, 1) << "the good one still draws";
  }
}

TEST_F(Headless, BadCamerasOrSizeRefuseTheFrame) {
  struct Case {
    std::function<void(RenderFrame&)> spoil;
    const char* expect;
  };
  const Case cases[] = {
      {[](RenderFrame& f) { f.cameras[0].fov_y_degrees = 0; }, "field of view"},
      {[](RenderFrame& f) { f.cameras[0].fov_y_degrees = 180; }, "field of view"},
      {[](RenderFrame& f) { f.cameras[0].near_plane = 0; }, "near plane"},
      {[](RenderFrame& f) { f.cameras[0].far_plane = 0.1f; }, "far plane"},
      {[](RenderFrame& f) { f.cameras[0].layer_cull_distances[7] = -1; }, "layer 7"},
      {[](RenderFrame& f) { f.cameras[0].viewport.width = 0; }, "viewport"},
      {[](RenderFrame& f) { f.pixel_width = 0; }, "pixel_width"},
  };
  // A box in plain view, so that zero drawn instances proves the refusal and not an empty scene.
  frame_.instances = {At({0, 0, 5})};
  for (const Case& c : cases) {
    // Works on a copy, so one case's damage does not carry into the next.
    RenderFrame frame = frame_;
    c.spoil(frame);
    RenderStats stats;
    std::string error;
    EXPECT_FALSE(renderer_->Render(frame, &stats, &error));
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    EXPECT_EQ(stats.instances_drawn, 0);
  }
}

TEST_F(Headless, MeshesAndTexturesAreCheckedAndScreenshotsExplainThemselves) {
  std::string error;
  EXPECT_EQ(renderer_->CreateMesh(MeshData{}, &error), 0u);
  EXPECT_NE(error.find("no triangles"), std::string::npos);
  // Cleared between checks, or an old message could satisfy the next search.
  error.clear();
  // A 2 by 2 image at four bytes a pixel needs 16 bytes, and this one has 3.
  EXPECT_EQ(renderer_->CreateTexture(Image{2, 2, {1, 2, 3}}, &error), 0u);
  EXPECT_NE(error.find("holds 3 bytes"), std::string::npos) << error;
  error.clear();
  // The image is well formed, one pixel in four bytes, so the unknown id is the only thing to
  // complain about.
  EXPECT_FALSE(renderer_->UpdateTexture(42, Image{1, 1, {0, 0, 0, 0}}, &error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(renderer_->SaveScreenshot("shot.png", &error));
  EXPECT_NE(error.find("SDL_VIDEODRIVER=offscreen"), std::string::npos) << error;
  EXPECT_STREQ(renderer_->BackendName(), "headless");
}

}  // namespace
}  // namespace vantage::render
