// The scope camera's drag, limits, smoothing and field-of-view rate, and the one-off camera
// adjustments.
#include "tests/game/weapon/weapon_range.h"

namespace vantage::testing {
namespace {

using game::CameraController;
using game::GameVar;

// Drives the scope camera through scripted touch or mouse events. The checks mostly read rotationX
// and rotationY, the goals of a drag, which are set at once while the view itself follows
// smoothly.
class ScopeCameraTest : public WeaponRange {
 protected:
  // Valid only after StartRange, which brings the controller into being.
  CameraController& controller() { return *CameraController::myScript; }
  void Touch(int finger, TouchPhase phase, Vec2 at) {
    ScriptedEvent e;
    e.type = ScriptedEvent::Type::Touch;
    // The event is dated to the next frame, and the helper then runs that frame. On return it has
    // been handled, and successive calls arrive one frame apart and in order.
    e.frame = engine().time().frame + 1;
    e.finger = finger;
    e.phase = phase;
    e.position = at;
    app_->scripted_input().Add(e);
    Frames(1);
  }
  void Mouse(ScriptedEvent::Type type, Vec2 at) {
    ScriptedEvent e;
    e.type = type;
    e.frame = engine().time().frame + 1;
    e.position = at;
    app_->scripted_input().Add(e);
    Frames(1);
  }
};

TEST_F(ScopeCameraTest, TouchDragTurnsByTheZoomedSensitivityWithinShiftedLimits) {
  StartRange();
  GameVar::GameControlles = 3;
  ZoomIn();
  const float before = controller().rotationX;
  // Half the screen's width to the right, zoomed: 640 * 180 / 1280 * (60 / 100) = 54.
  Touch(0, TouchPhase::Began, Vec2(400, 360));
  Touch(0, TouchPhase::Moved, Vec2(1040, 360));
  // The goal is compared, not the view, so no time has to pass for smoothing.
  EXPECT_NEAR(controller().rotationX - before, 54, 1e-3);
  Touch(0, TouchPhase::Ended, Vec2(1040, 360));
  // The next drag starts from the goal the last one reached, and stops at 120 + 0.6.
  Touch(1, TouchPhase::Began, Vec2(300, 360));
  // These 970 pixels would add about 82 degrees to the 54 already turned, well past the limit, so
  // the goal stops there. The limit is shifted by the same 60 / 100 that scales the drag.
  Touch(1, TouchPhase::Moved, Vec2(1270, 360));
  EXPECT_NEAR(controller().rotationX, 120.6f, 1e-3);
  Touch(1, TouchPhase::Ended, Vec2(1270, 360));
}

TEST_F(ScopeCameraTest, PitchLimitsShiftWithTheSensitivity) {
  StartRange();
  GameVar::GameControlles = 3;
  Frames(2);
  // The sensitivity depends on the zoom, and so does the shift of the limits; the numbers below
  // hold for open view only.
  ASSERT_FALSE(rifle().isCameraZoomed);
  controller()._minYAngle = -30;
  controller()._maxYAngle = 30;
  // Open view, touch: c = 60 / 40 = 1.5.
  Touch(0, TouchPhase::Began, Vec2(700, 10));
  Touch(0, TouchPhase::Moved, Vec2(700, 710));
  // Both limits move up by c and do not widen: 30 becomes 31.5, and -30 becomes -28.5.
  EXPECT_FLOAT_EQ(controller().rotationY, 31.5f);
  // The point lies far above the screen, so that one drag runs from the upper limit past the lower
  // one.
  Touch(0, TouchPhase::Moved, Vec2(700, -1400));
  EXPECT_FLOAT_EQ(controller().rotationY, -28.5f);
  Touch(0, TouchPhase::Ended, Vec2(700, -1400));
}

TEST_F(ScopeCameraTest, OnlyTheBandRightOfTheFirstSixthDrags) {
  StartRange();
  GameVar::GameControlles = 1;
  Frames(2);
  // The division is between integers, so the line lies at 213 and not at 213.33. A press exactly
  // on it still counts as outside the band.
  const float band = static_cast<float>(1280 / 6);
  Mouse(ScriptedEvent::Type::PointerDown, Vec2(band, 300));
  EXPECT_EQ(controller().rotationX, 0);
  // The press on the line recorded no start, so the move into the band drags from the
  // last recorded one (none yet: the origin), up to the limit shifted by c = 60 / 20.
  Mouse(ScriptedEvent::Type::PointerMove, Vec2(band + 400, 300));
  // From the origin to x = 613 the drag is worth 613 * 180 / 1280 * 3, about 259 degrees, so the
  // goal ends on its limit of 120 + 3.
  EXPECT_FLOAT_EQ(controller().rotationX, 123);
  EXPECT_FLOAT_EQ(controller().rotationY, controller()._maxYAngle + 3);
  Mouse(ScriptedEvent::Type::PointerUp, Vec2(band + 400, 300));
  // Smoothing brings the view onto the goals; the pitch goal is applied reversed.
  Seconds(8);
  const Vec3 euler = controller().entity().local_euler();
  EXPECT_NEAR(euler.y, 123, 0.1f);
  // A negative pitch is read back from the euler angles as 360 less its size; a goal of 33 would
  // appear as 327.
  EXPECT_NEAR(euler.x, 360 - (controller()._maxYAngle + 3), 0.1f);
}

TEST_F(ScopeCameraTest, TheViewHoldsStillWhileReloadingOrOnTheSlider) {
  StartRange();
  GameVar::GameControlles = 1;
  Frames(2);
  for (int hold = 0; hold < 2; ++hold) {
    SCOPED_TRACE(hold == 0 ? "reloading" : "on the slider");
    if (hold == 0) rifle().isreloading = true;
    else game::ZoomSlider::myScript->Is_AtSlider = true;
    const Quat before = controller().entity().local_rotation();
    const float goal = controller().rotationX;
    // Press and move both lie right of the first sixth of the screen, so the drag would count if
    // the hold were not in force.
    Mouse(ScriptedEvent::Type::PointerDown, Vec2(600, 300));
    Mouse(ScriptedEvent::Type::PointerMove, Vec2(900, 300));
    Mouse(ScriptedEvent::Type::PointerUp, Vec2(900, 300));
    Frames(5);
    EXPECT_EQ(controller().rotationX, goal);
    EXPECT_EQ(controller().entity().local_rotation(), before);  // no sway either
    // Both flags are reset after each pass, so the second pass tests the slider alone.
    rifle().isreloading = false;
    game::ZoomSlider::myScript->Is_AtSlider = false;
  }
}

TEST_F(ScopeCameraTest, FieldOfViewSnapsWithinADegreeAndOtherwiseMovesAtItsRate) {
  StartRange();
  // The rifle eases the main camera too, so the rate is measured on a separate camera with a
  // controller of its own.
  Entity& e = engine().CreateEntity("SpareView");
  auto* camera = e.Add<Camera>();
  auto* spare = e.Add<CameraController>();
  Frames(1);
  ASSERT_EQ(spare->target_camera(), camera);
  // A gap of 0.5 or of exactly 1 degree closes in a single frame. From 70 or 50 the field moves 20
  // degrees a second, which is a third of a degree in one frame at 60 a second.
  for (const auto& [start, after_one] : {std::pair{60.5f, 60.0f}, std::pair{59.0f, 60.0f},
                                         std::pair{70.0f, 70.0f - 20.0f / 60}, std::pair{50.0f, 50.0f + 20.0f / 60}}) {
    camera->field_of_view = start;
    // The goal is static and shared by all controllers, so it is written again for each row before
    // the frame runs.
    CameraController::_targetFieldOfView = 60;
    Frames(1);
    EXPECT_NEAR(camera->field_of_view, after_one, 1e-4) << start;
  }
}

TEST_F(ScopeCameraTest, TheZoomToggleAlternatesBetweenItsValueAnd40) {
  StartRange();
  controller()._targetZoomVal = 30;
  ASSERT_NE(game::ZoomScript::myScript, nullptr);
  // The first toggle subtracts this from _targetZoomVal: 30 - 4 = 26.
  game::ZoomScript::myScript->ZoomValue = 4;
  app_->scripted_input().Add(ScriptedEvent{ScriptedEvent::Type::KeyDown, engine().time().frame + 1, -1, {}, 0,
                                           TouchPhase::Began, "z", 0});
  Frames(1);
  EXPECT_FLOAT_EQ(CameraController::_targetFieldOfView, 26);
  // Called directly this time; it takes the other branch of the same toggle that the key used.
  controller().ZoomCamera();
  EXPECT_FLOAT_EQ(CameraController::_targetFieldOfView, 40);
}

TEST_F(ScopeCameraTest, TheZoomSliderWritesTheRiflesAimingFieldOfView) {
  StartRange(8);
  UISlider& slider = zoom_slider();
  const Rect track = slider.entity().Get<UIRect>()->ScreenRect();
  // Press on the track three quarters up: the finger is on the slider and the view holds.
  Mouse(ScriptedEvent::Type::PointerDown, Vec2(track.center().x, track.y + track.h * 0.75f));
  EXPECT_TRUE(game::ZoomSlider::myScript->Is_AtSlider);
  // The field is computed from the value the press produced, with the multiplier 3.7 of rifle 8,
  // so the check does not depend on how the track maps to values.
  EXPECT_NEAR(rifle().aimFOV, 45 - slider.value * 3.7f, 1e-4);
  Mouse(ScriptedEvent::Type::PointerUp, Vec2(track.center().x, track.y + track.h * 0.75f));
  EXPECT_FALSE(game::ZoomSlider::myScript->Is_AtSlider);
  EXPECT_GT(slider.value, 5.0f);
  // The wheel moves the slider a notch at a time.
  const float before = slider.value;
  ScriptedEvent wheel;
  wheel.type = ScriptedEvent::Type::Wheel;
  wheel.frame = engine().time().frame + 1;
  wheel.amount = -1;
  app_->scripted_input().Add(wheel);
  Frames(1);
  // An amount of -1 lowers the value by 1, which widens the aiming field by 3.7 degrees.
  EXPECT_FLOAT_EQ(slider.value, before - 1);
  EXPECT_NEAR(rifle().aimFOV, 45 - slider.value * 3.7f, 1e-4);
}

TEST_F(ScopeCameraTest, DrawDistancesAndTheMenuCameraFit) {
  StartRange();
  const Camera& main = main_camera();
  EXPECT_EQ(main.layer_cull_distances[24], 0);
  EXPECT_EQ(main.layer_cull_distances[25], 10);
  EXPECT_EQ(main.layer_cull_distances[31], 100);
  struct Row { Vec2 screen; float fov; };
  // The field is 30 times a factor divided by the aspect ratio: about 28.9 for 1920 by 1080, 36.5
  // for 1024 by 768, which uses 1.62, and 36.6 for 1400 by 1000.
  for (const Row& row : {Row{{1920, 1080}, 30 * 1.71f / (1920.0f / 1080)}, Row{{1024, 768}, 30 * 1.62f / (1024.0f / 768)},
                         Row{{1400, 1000}, 30 * 1.71f / 1.4f}}) {
    // The screen size must be set before the new camera runs its first frame, after which the
    // fitted field is read. Each row therefore makes and destroys its own camera.
    engine().set_screen_size(row.screen);
    Entity& e = engine().CreateEntity("MenuCamera");
    auto* camera = e.Add<Camera>();
    auto* fit = e.Add<game::CameraAspectRatioModifier>();
    Frames(1);
    EXPECT_NEAR(fit->original_field_of_view(), row.fov, 1e-3) << row.screen.x;
    // False doubles the fitted field and true restores it, for example 28.9 to 57.7 and back.
    fit->ChangeFieldOfView(false);
    EXPECT_NEAR(camera->field_of_view, row.fov * 2, 1e-3);
    fit->ChangeFieldOfView(true);
    EXPECT_NEAR(camera->field_of_view, row.fov, 1e-3);
    engine().Destroy(e);
  }
}

}  // namespace
}  // namespace vantage::testing

namespace vantage::testing {
namespace {

TEST_F(WeaponRange, TheZoomBarFollowsThePointerAFrameLateUntilReleased) {
  StartRange();
  auto* bar = game::ZoomScript::myScript;
  ASSERT_NE(bar, nullptr);
  bar->Height_Min = 0.2f;
  bar->Height_Max = 0.8f;
  bar->OnFirstActive();
  Entity& handle = *bar->SliderObj;
  handle.set_position(Vec3(0, 0.5f, 10));
  bar->Touch_Enable = true;
  game::CameraController::myScript->_targetZoomVal = 30;
  // Takes the height as a fraction of the 720 pixel screen, the same scale as the handle's y and
  // the bar's bounds, and runs the frame that handles the event.
  auto move = [&](float y_fraction, ScriptedEvent::Type type) {
    ScriptedEvent e;
    e.type = type;
    e.frame = engine().time().frame + 1;
    e.position = Vec2(100, y_fraction * 720);
    app_->scripted_input().Add(e);
    Frames(1);
  };
  move(0.6f, ScriptedEvent::Type::PointerMove);
  // The value reads the handle before it moves: ((0.5 - 0.2) / 0.6 * 0.8 * 10) * 2 = 8.
  EXPECT_EQ(bar->ZoomValue, 8);
  // The value of 8 is taken from _targetZoomVal: 30 - 8 = 22.
  EXPECT_FLOAT_EQ(game::CameraController::_targetFieldOfView, 22);
  EXPECT_NEAR(handle.position().y, 0.6f, 1e-4);
  move(0.9f, ScriptedEvent::Type::PointerMove);  // above the bar: nothing moves
  EXPECT_NEAR(handle.position().y, 0.6f, 1e-4);
  move(0.5f, ScriptedEvent::Type::PointerDown);
  move(0.5f, ScriptedEvent::Type::PointerUp);
  EXPECT_FALSE(bar->Touch_Enable);
  // 0.3 lies within the bar, so only the release, which cleared Touch_Enable, keeps the handle at
  // 0.5.
  move(0.3f, ScriptedEvent::Type::PointerMove);
  EXPECT_NEAR(handle.position().y, 0.5f, 1e-4);
}

}  // namespace
}  // namespace vantage::testing
