// Entities with render components, turned into frames by the RenderSystem.
#include <gtest/gtest.h>

#include "engine/render/render_components.h"
#include "tests/engine/render/gl_test_context.h"

namespace vantage {
namespace {

constexpr float kFrame = 1.0f / 60;

class RenderComponents : public ::testing::Test {
 protected:
  // Component types are registered before the engine is built on the registry. Without an argument
  // the system gets a headless renderer; the OpenGL fixture passes its own.
  void Start(std::unique_ptr<render::Renderer> renderer = nullptr) {
    RegisterRenderComponents(registry_);
    EngineConfig config;
    config.screen_size = Vec2(320, 240);
    engine_ = std::make_unique<Engine>(config, registry_);
    if (!renderer) renderer = render::CreateHeadlessRenderer();
    // The engine takes ownership of the system, so this pointer is only borrowed and dangles once
    // engine_ is reset.
    system_ = &engine_->Install(std::make_unique<RenderSystem>(std::move(renderer)));
  }
  void SetUp() override { Start(); }

  Camera& AddCamera(const Vec3& position, bool main = true) {
    Entity& e = engine_->CreateEntity("camera");
    e.set_position(position);
    Camera* c = e.Add<Camera>();
    c->main = main;
    return *c;
  }

  // Declared before engine_ so that it is destroyed after it.
  Registry registry_;
  std::unique_ptr<Engine> engine_;
  RenderSystem* system_ = nullptr;
};

TEST_F(RenderComponents, FrameFollowsEntitiesTheirLayersAndActivation) {
  Camera& camera = AddCamera({0, 1, -5});
  camera.field_of_view = 40;
  // The array is indexed by layer, and the box below sits on layer 25. Its centre is about 8.1
  // from the camera, inside the limit of 10, so it still counts as drawn.
  camera.layer_cull_distances[25] = 10;
  Entity& box = engine_->CreateEntity("box");
  box.set_position({1, 2, 3});
  box.set_local_scale({2, 2, 2});
  box.set_layer(25);
  MeshRenderer* mesh = box.Add<MeshRenderer>();
  mesh->color = Color{1, 0, 0, 1};
  engine_->Step(kFrame);

  const render::RenderFrame& frame = system_->last_frame();
  EXPECT_EQ(frame.pixel_width, 320);
  ASSERT_EQ(frame.cameras.size(), 1u);
  EXPECT_EQ(frame.cameras[0].position, Vec3(0, 1, -5));
  EXPECT_EQ(frame.cameras[0].fov_y_degrees, 40);
  EXPECT_EQ(frame.cameras[0].layer_cull_distances[25], 10);
  ASSERT_EQ(frame.instances.size(), 1u);
  EXPECT_EQ(frame.instances[0].layer, 25);
  // Column 3 of a glm matrix holds the translation.
  EXPECT_EQ(Vec3(frame.instances[0].world[3]), Vec3(1, 2, 3));
  EXPECT_EQ(frame.instances[0].material.color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(system_->last_stats().instances_drawn, 1);

  // Each change below shows only after another Step, because last_frame() holds what the latest
  // Step gathered.
  mesh->drawn = false;
  engine_->Step(kFrame);
  EXPECT_TRUE(system_->last_frame().instances.empty()) << "hidden";
  mesh->drawn = true;
  box.SetActive(false);
  camera.set_enabled(false);
  engine_->Step(kFrame);
  EXPECT_TRUE(system_->last_frame().instances.empty()) << "inactive entity";
  EXPECT_TRUE(system_->last_frame().cameras.empty()) << "disabled camera";
  box.SetActive(true);
  // With the camera gone the box is still listed: instances are gathered whether or not a camera
  // exists to see them.
  engine_->Destroy(camera.entity());
  engine_->Step(kFrame);
  EXPECT_EQ(system_->last_frame().instances.size(), 1u);
}

TEST_F(RenderComponents, MainCameraViewportAndScreenConversion) {
  EXPECT_EQ(Camera::Main(), nullptr);
  // Created first but not marked main, so Camera::Main() must pass over it.
  AddCamera({0, 0, 0}, false);
  Camera& main = AddCamera({0, 0, 0}, true);
  main.viewport_position = Vec2(0.5f, 0);
  main.viewport_size = Vec2(0.5f, 1);
  EXPECT_EQ(Camera::Main(), &main);
  // The viewport is given in fractions of the 320x240 screen: half the width is 160 pixels and the
  // full height 240. It starts at x = 160, so screen x 160 maps to 0 and 320 to 1, while y 120 of
  // 240 maps to 0.5.
  EXPECT_EQ(main.pixel_width(), 160);
  EXPECT_EQ(main.pixel_height(), 240);
  EXPECT_EQ(main.ScreenToViewport({160, 0}), Vec2(0, 0));
  EXPECT_EQ(main.ScreenToViewport({320, 120}), Vec2(1, 0.5f));
  Vec3 p;
  ASSERT_TRUE(main.WorldToViewport({0, 0, 10}, &p));
  EXPECT_NEAR(p.x, 0.5f, 1e-5f);
  // z carries the distance ahead of the camera in world units, not a depth between 0 and 1. A
  // point behind the camera returns false.
  EXPECT_NEAR(p.z, 10, 1e-4f);
  EXPECT_FALSE(main.WorldToViewport({0, 0, -10}, &p));
  // The other camera is still enabled, but it is not promoted to main.
  main.set_enabled(false);
  EXPECT_EQ(Camera::Main(), nullptr);
}

TEST_F(RenderComponents, CameraLayersBecomeItsMask) {
  Camera& camera = AddCamera({0, 0, 0});
  camera.layers = {3, 8};
  // Layer numbers become bit positions: 3 and 8 give 8 + 256 = 264.
  EXPECT_EQ(camera.view().culling_mask, (1u << 3) | (1u << 8));
  // The list still names layers 3 and 8, yet the mask set here must leave only bit 8.
  camera.culling_mask = 1u << 8;
  EXPECT_EQ(camera.view().culling_mask, 1u << 8);
}

TEST_F(RenderComponents, MergedMeshesAreBuiltOncePerDescription) {
  std::vector<MeshRenderer*> blocks;
  for (int i = 0; i < 3; ++i) {
    MeshRenderer* m = engine_->CreateEntity("block").Add<MeshRenderer>();
    m->parts = {{render::Primitive::Box, {0, 5, 0}, {0, 0, 0}, {4, 10, 4}, Color{}},
                {render::Primitive::Cylinder, {3, 0.5f, 0}, {0, 0, 0}, {0.3f, 1, 0.3f}, Color{0, 1, 0, 1}}};
    // A single differing number makes a different description, so the third block must not share
    // the mesh of the first two.
    if (i == 2) m->parts[0].scale.y = 20;
    blocks.push_back(m);
  }
  AddCamera({0, 10, -50});
  engine_->Step(kFrame);
  const auto& instances = system_->last_frame().instances;
  ASSERT_EQ(instances.size(), 3u);
  EXPECT_EQ(instances[0].mesh, instances[1].mesh);
  EXPECT_NE(instances[0].mesh, instances[2].mesh);
  const render::MeshBounds* bounds = system_->renderer().Bounds(instances[2].mesh);
  ASSERT_NE(bounds, nullptr);
  // The box is centred at y = 5 and 20 high, so its top is at 15. The cylinder ends at 1 and does
  // not matter.
  EXPECT_NEAR(bounds->max.y, 15, 1e-4f);
}

TEST_F(RenderComponents, EmittersFollowTheirEntityAndFreezeWithTime) {
  Entity& muzzle = engine_->CreateEntity("muzzle");
  muzzle.set_position({0, 0, 5});
  muzzle.set_layer(9);
  ParticleEmitter* emitter = muzzle.Add<ParticleEmitter>();
  // The message reaches the component by method name, and the particles are alive at once, before
  // any Step.
  EXPECT_TRUE(muzzle.SendMessage("Emit", Value(5)));
  EXPECT_EQ(emitter->live_particles(), 5);
  engine_->Step(kFrame);
  ASSERT_EQ(system_->last_frame().particles.size(), 5u);
  EXPECT_EQ(system_->last_frame().particles[0].layer, 9);
  // Accepts distances from 0 to 0.2: after one frame the particles must still be near the muzzle,
  // not the world origin.
  EXPECT_NEAR(glm::length(system_->last_frame().particles[0].position - Vec3(0, 0, 5)), 0.1f, 0.1f);

  engine_->set_time_scale(0);
  for (int i = 0; i < 30; ++i) engine_->Step(kFrame);
  EXPECT_EQ(emitter->live_particles(), 5) << "no game time passed";
  engine_->set_time_scale(1);
  // Half a second of game time is enough for the whole burst to die, which shows that the frozen
  // frames did not merely stop the count from updating.
  for (int i = 0; i < 30; ++i) engine_->Step(kFrame);
  EXPECT_EQ(emitter->live_particles(), 0);

  // A burst copy (blood at a hit point) bursts when it appears.
  Entity& blood = engine_->CreateEntity("blood");
  // Deactivated before the component is added, so the preset and burst size are in place by the
  // time activation triggers the burst.
  blood.SetActive(false);
  ParticleEmitter* burst = blood.Add<ParticleEmitter>();
  burst->preset = render::ParticlePreset::BloodBurst;
  burst->burst_on_enable = 8;
  EXPECT_EQ(burst->live_particles(), 0);
  blood.SetActive(true);
  EXPECT_EQ(burst->live_particles(), 8);
  EXPECT_FALSE(system_->particles().HasEmitter(0));
}

TEST_F(RenderComponents, BleedFadesInRealTimeAndScopeShowsWhileActive) {
  Entity& hud = engine_->CreateEntity("hud");
  ScreenBleed* bleed = hud.Add<ScreenBleed>();
  bleed->fade_per_second = 0.6f;
  Entity& scope = engine_->CreateEntity("scope");
  ScopeOverlay* overlay = scope.Add<ScopeOverlay>();
  overlay->radius = 0.3f;
  scope.SetActive(false);
  engine_->Step(kFrame);
  EXPECT_EQ(system_->last_frame().bleed.amount, 0);
  EXPECT_FALSE(system_->last_frame().scope.enabled);

  bleed->blood_amount = 0.6f;
  scope.SetActive(true);
  engine_->set_time_scale(0);  // a paused game still lets the vignette go
  for (int i = 0; i < 30; ++i) engine_->Step(kFrame);
  // 30 frames are 0.5 s, and at 0.6 per second that takes 0.3 from 0.6. One frame is worth 0.01,
  // so the tolerance allows two frames either way.
  EXPECT_NEAR(system_->last_frame().bleed.amount, 0.3f, 0.02f);
  EXPECT_TRUE(system_->last_frame().scope.enabled);
  EXPECT_EQ(system_->last_frame().scope.radius, 0.3f);
  for (int i = 0; i < 40; ++i) engine_->Step(kFrame);
  // 40 more frames would remove 0.4 from the remaining 0.3, so the exact 0 shows that the amount
  // is clamped and does not go negative.
  EXPECT_EQ(bleed->blood_amount, 0);
}

TEST_F(RenderComponents, TheLightOfHighestPriorityLightsTheFrameWhateverItsOrder) {
  AddCamera({0, 0, 0});
  Entity& level = engine_->CreateEntity("level dusk");
  Light* dusk = level.Add<Light>();
  dusk->color = Color{1, 0.5f, 0.3f, 1};
  // The sun below keeps its default priority, which has to be under 1 for the dusk light to win
  // although it was enabled earlier.
  dusk->priority = 1;
  Entity& scene = engine_->CreateEntity("scene sun");  // enabled after the level's light
  Light* sun = scene.Add<Light>();
  sun->color = Color{1, 1, 1, 1};
  engine_->Step(kFrame);
  EXPECT_EQ(system_->last_frame().environment.sun_color, dusk->color);

  level.SetActive(false);  // the level's content goes: the scene's sun again
  engine_->Step(kFrame);
  EXPECT_EQ(system_->last_frame().environment.sun_color, sun->color);
}

TEST_F(RenderComponents, ContentLoadsTheFieldsByName) {
  const ClassInfo* info = registry_.Find("Camera");
  ASSERT_NE(info, nullptr);
  // These strings are the names the fields are registered under, so renaming one there breaks
  // whatever looks it up by the old name.
  for (const char* field : {"field_of_view", "near", "far", "depth", "main", "layer_cull_distances", "layers", "clear"}) {
    EXPECT_NE(info->FindField(field), nullptr) << field;
  }
  // The same name that SendMessage uses to start a burst in the emitter test above.
  EXPECT_NE(registry_.Find("ParticleEmitter")->FindMethod("Emit"), nullptr);
  for (const char* name : {"MeshRenderer", "Light", "ScreenBleed", "ScopeOverlay"}) {
    EXPECT_NE(registry_.Find(name), nullptr) << name;
  }
}

// The whole road from entity to pixel, on the OpenGL renderer.
class RenderComponentsOnGl : public RenderComponents {
 protected:
  // Skips the headless start, so that Start runs once, in the test body, after the shared context
  // exists.
  void SetUp() override {}
};

TEST_F(RenderComponentsOnGl, ABoxEntityAheadOfTheMainCameraLandsAtTheCentre) {
  // Must come first: it creates the context that the second renderer works in.
  auto& gl = render::testing::SharedGl();
  ASSERT_TRUE(gl.renderer) << gl.error;
  // The system owns its renderer; this one borrows the shared context.
  std::string error;
  auto renderer = render::CreateGlRenderer(&error);
  ASSERT_TRUE(renderer) << error;
  Start(std::move(renderer));
  // Start configured 320x240, so the size is brought in line with the 160x120 test window before
  // the frame is drawn.
  engine_->set_screen_size(Vec2(render::testing::kTestWidth, render::testing::kTestHeight));
  Camera& camera = AddCamera({0, 0, 0});
  camera.clear = render::ClearMode::SolidColor;
  camera.entity().set_euler({10, 0, 0});  // looking down a little
  Entity& box = engine_->CreateEntity("box");
  // At a distance of 10, a view tilted down by 10 degrees passes through y = -10 * tan(10°), about
  // -1.76. The box therefore sits exactly on the view axis.
  box.set_position({0, -10 * std::tan(10 * kDegToRad), 10});
  MeshRenderer* mesh = box.Add<MeshRenderer>();
  mesh->color = Color{0, 1, 0, 1};
  // Lighting would darken the green and could push it below the threshold checked at the end.
  mesh->unlit = true;
  engine_->Step(kFrame);
  render::Image image;
  ASSERT_TRUE(system_->renderer().ReadPixels(&image, &error)) << error;
  // Four bytes per pixel in RGBA order. At 160x120 this is (60 * 160 + 80) * 4 = 38720, so
  // centre[1] is green and centre[0] red.
  const std::uint8_t* centre = &image.rgba[(static_cast<std::size_t>(image.height / 2) * image.width + image.width / 2) * 4];
  EXPECT_GT(centre[1], 200);
  EXPECT_LT(centre[0], 50);
  engine_.reset();  // GL objects go while the shared context is still current
}

}  // namespace
}  // namespace vantage
