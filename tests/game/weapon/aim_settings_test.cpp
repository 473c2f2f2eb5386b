// The player's aim options on the range: sensitivity, the zoom-scaled scope, inverted
// look, view smoothing, the controller's stick and aim assist.
#include "tests/game/weapon/weapon_range.h"

#include "engine/physics/physics_components.h"
#include "game/characters/ai_handler.h"
#include "game/characters/police_controller.h"
#include "game/settings/game_settings.h"

namespace vantage::testing {
namespace {

using game::CameraController;
using game::GameVar;
using game::SettingId;
using game::Settings;

class AimSettingsTest : public WeaponRange {
 protected:
  CameraController& controller() { return *CameraController::myScript; }
  void Mouse(ScriptedEvent::Type type, Vec2 at) {
    ScriptedEvent e;
    e.type = type;
    e.frame = engine().time().frame + 1;
    e.position = at;
    app_->scripted_input().Add(e);
    Frames(1);
  }
  // A mouse drag of `by` pixels from the middle of the screen; returns the change of the
  // (yaw, pitch) goals it made.
  Vec2 Drag(Vec2 by) {
    const Vec2 from(640, 360);
    const Vec2 before(controller().rotationX, controller().rotationY);
    Mouse(ScriptedEvent::Type::PointerDown, from);
    Mouse(ScriptedEvent::Type::PointerMove, from + by);
    const Vec2 after(controller().rotationX, controller().rotationY);
    Mouse(ScriptedEvent::Type::PointerUp, from + by);
    return after - before;
  }
  // Waits until the main camera's field of view has reached the rifle's aim.
  void SettleFieldOfView() {
    ASSERT_TRUE(FramesUntil([&] { return std::abs(main_camera().field_of_view - rifle().aimFOV) < 0.01f; }, 1200));
  }
  Entity& Part(const std::string& name, const Vec3& local, const Vec3& scale, const std::string& tag, Entity& parent) {
    Entity& e = engine().CreateEntity(name, &parent);
    e.set_tag(tag);
    e.set_local_position(local);
    e.set_local_scale(scale);
    e.Add<BoxCollider>();
    return e;
  }
  // Someone standing at `at`, every part tagged `tag`; an officer carries the police
  // controller instead of a person's behaviour.
  Entity& Someone(const Vec3& at, const std::string& tag, bool officer) {
    Entity& body = engine().CreateEntity(officer ? "Officer" : "Walker");
    body.set_tag(tag);
    body.set_position(at);
    Part("Head", Vec3(0, 1.7f, 0), Vec3(0.3f), tag, body);
    Part("Torso", Vec3(0, 1.1f, 0), Vec3(0.5f, 0.8f, 0.3f), tag, body);
    if (officer) body.Add<game::PoliceController>();
    else body.Add<game::AIHandler>();
    return body;
  }
};

TEST_F(AimSettingsTest, WithTheScaledScopeOneDragMovesTheSameShareOfTheViewAtEveryZoom) {
  StartRange();
  GameVar::GameControlles = 1;
  auto shares = [&] {
    std::vector<float> out;
    for (float zoom : {2.0f, 5.0f, 8.0f}) {
      ZoomIn(zoom);
      SettleFieldOfView();
      controller().rotationX = 0;
      out.push_back(Drag(Vec2(64, 0)).x / main_camera().field_of_view);
    }
    return out;
  };
  Settings().Set(SettingId::ScopeFovScaling, 1);
  const std::vector<float> scaled = shares();
  ASSERT_GT(scaled[0], 0);
  EXPECT_NEAR(scaled[1] / scaled[0], 1, 0.01);
  EXPECT_NEAR(scaled[2] / scaled[0], 1, 0.01);
  // The game's own rule turns by degrees, so the deeper zoom sweeps more of its view.
  Settings().Set(SettingId::ScopeFovScaling, 0);
  const std::vector<float> plain = shares();
  EXPECT_GT(plain[2] / plain[0], 1.2f);
}

TEST_F(AimSettingsTest, SensitivityScalesTheDragAndInvertFlipsItsPitch) {
  StartRange();
  GameVar::GameControlles = 1;
  Frames(2);
  ASSERT_FALSE(rifle().isCameraZoomed);
  // Open view, mouse: 20 px across turns 20 * 180 / 1280 * 60 / 20 degrees.
  const float base = 20.0f * 180 / 1280 * 3;
  EXPECT_NEAR(Drag(Vec2(20, 0)).x, base, 1e-3);
  Settings().Set(SettingId::LookSensitivity, 200);
  EXPECT_NEAR(Drag(Vec2(20, 0)).x, 2 * base, 1e-3);
  Settings().Set(SettingId::LookSensitivity, 100);
  controller().rotationY = 0;
  EXPECT_GT(Drag(Vec2(0, 10)).y, 0);
  Settings().Set(SettingId::InvertVertical, 1);
  controller().rotationY = 0;
  EXPECT_LT(Drag(Vec2(0, 10)).y, 0);
}

TEST_F(AimSettingsTest, SmoothingFollowsAtTheChosenRate) {
  StartRange();
  GameVar::GameControlles = 1;
  Frames(2);
  auto gap_after_a_frame = [&](int smoothing) {
    Settings().Set(SettingId::ViewSmoothing, smoothing);
    controller().rotationX += 20;
    Frames(1);
    const float gap = controller().rotationX - controller().smoothed_rotation().x;
    Frames(600);  // settle for the next row
    return gap;
  };
  const float standard = gap_after_a_frame(0), fast = gap_after_a_frame(1), off = gap_after_a_frame(2);
  EXPECT_GT(standard, fast);
  EXPECT_GT(fast, 0);
  EXPECT_NEAR(off, 0, 1e-4);
}

TEST_F(AimSettingsTest, TheStickTurnsTheViewAtASteadyRate) {
  StartRange();
  GameVar::GameControlles = 1;
  Frames(2);
  const float before = controller().rotationX;
  ScriptedEvent push;
  push.type = ScriptedEvent::Type::Stick;
  push.frame = engine().time().frame + 1;
  push.key = "right";
  push.position = Vec2(1, 0);
  app_->scripted_input().Add(push);
  Frames(10);
  // Half a screen a second: 0.5 * 180 * 3 degrees a second, for 10 frames of 1/60 s (the
  // first frame reads the push).
  EXPECT_NEAR(controller().rotationX - before, 0.5f * 180 * 3 * 10 / 60, 0.5f * 180 * 3 / 60 + 1e-3);
}

TEST_F(AimSettingsTest, AimAssistSlowsTheTurnOnlyOverATargetsHeadOrNeck) {
  StartRange();
  GameVar::GameControlles = 1;
  Settings().Set(SettingId::AimAssist, 2);  // high
  struct Row {
    const char* who;
    const char* tag;
    bool officer;
    float aim_height;  // above the feet
    bool slowed;
  };
  const Row rows[] = {
      {"a target's head", "target", false, 1.7f, true},
      {"a target's body", "target", false, 1.1f, false},
      {"a civilian's head", "civilians", false, 1.7f, false},
      {"an officer's head", "civilians", true, 1.7f, false},
  };
  const Vec3 at(6, 8.5f, 30);
  const float full = 20.0f * 180 / 1280 * 3;  // open view, mouse
  for (const Row& row : rows) {
    SCOPED_TRACE(row.who);
    Entity& someone = Someone(at, row.tag, row.officer);
    Frames(2);
    AimAt(at + Vec3(0, row.aim_height, 0));
    ASSERT_EQ(controller().CentreRayOnTargetHead(), row.slowed);
    const float turned = Drag(Vec2(20, 0)).x;
    EXPECT_NEAR(turned, row.slowed ? full * 0.35f : full, 1e-3);
    engine().Destroy(someone);
    Frames(1);
  }
}

TEST_F(AimSettingsTest, TheLeftHandedLayoutMirrorsTheControlsAndTheDragBand) {
  StartRange();
  GameVar::GameControlles = 1;
  Frames(2);
  UIRect& slider = *Find("ZoomSlider").Get<UIRect>();
  UIRect& fire = *Find("FireButton").Get<UIRect>();
  const Rect slider_right_handed = slider.ScreenRect(), fire_right_handed = fire.ScreenRect();
  ASSERT_LT(slider_right_handed.center().x, 640);
  // Right-handed, a drag in the first sixth of the screen does not turn the view.
  const Vec2 left_edge(100, 360);
  auto drag_from = [&](Vec2 from) {
    const float before = controller().rotationX;
    Mouse(ScriptedEvent::Type::PointerDown, from);
    Mouse(ScriptedEvent::Type::PointerMove, from + Vec2(20, 0));
    Mouse(ScriptedEvent::Type::PointerUp, from + Vec2(20, 0));
    return controller().rotationX - before;
  };
  EXPECT_EQ(drag_from(left_edge), 0);

  Settings().Set(SettingId::LeftHanded, 1);
  Frames(1);
  EXPECT_NEAR(slider.ScreenRect().center().x, 1280 - slider_right_handed.center().x, 0.5f);
  EXPECT_NEAR(fire.ScreenRect().center().x, 1280 - fire_right_handed.center().x, 0.5f);
  EXPECT_GT(drag_from(left_edge), 0) << "the band moves to the left with the controls";
  EXPECT_EQ(drag_from(Vec2(1180, 360)), 0);

  Settings().Set(SettingId::LeftHanded, 0);
  Frames(1);
  EXPECT_NEAR(slider.ScreenRect().center().x, slider_right_handed.center().x, 0.5f);
}

}  // namespace
}  // namespace vantage::testing
