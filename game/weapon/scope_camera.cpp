/*
 * Turns pointer drags and stick pushes into yaw and pitch goals, then eases the scope camera
 * toward them. Each frame the controller passes its state gates, moves the field of view, collects
 * input into rotationX and rotationY, and last writes the smoothed angles plus sway to its entity.
 * The zoom toggle and the pointer-driven bar meet in the static _targetFieldOfView, which also
 * feeds the drag rate, while the slider writes the rifle's aimFOV instead. The two camera set-up
 * components compute their values on first activation; the binding forwarder checks its class at
 * creation but looks up the instance at call time.
 */
#include "game/weapon/scope_camera.h"

#include <algorithm>

#include "engine/input/input_state.h"
#include "engine/physics/physics_components.h"
#include "game/characters/ai_handler.h"
#include "game/characters/police_controller.h"
#include "game/settings/game_settings.h"
#include "game/weapon/raycastfire.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"
#include "game/weapon/generic_shooter.h"
#include "engine/render/render_components.h"

namespace vantage::game {

// Static values outlive any one controller, so OnFirstActive sets both again; otherwise a new play
// would start with the zoom the last one ended on.
float CameraController::_targetFieldOfView = 60;
float CameraController::speed = 20;

namespace {
constexpr float kStartFieldOfView = 60;
constexpr float kStartFovSpeed = 20;
constexpr float kYawLimit = 120;
constexpr float kToggleOpenFov = 40;
constexpr int kTouchScheme = 3;
// A full-width drag turns 180 degrees and a full-height one 90, times the sensitivity.
constexpr float kDragDegreesAcross = 180;
constexpr float kDragDegreesUp = 90;
constexpr float kIdleSwayDivisor = 100;
constexpr float kSmoothingRate = 2;
// How close in degrees the field of view snaps onto its target.
constexpr float kFovSnapDegrees = 1;
constexpr float kZoomBarWorldDepth = 10;
constexpr float kZoomBarScale = 10 * 2;
constexpr float kMenuCameraHorizontalFov = 30;
constexpr float kWideScreenFrom = 1.4f;
constexpr float kNarrowFactor = 1.62f, kWideFactor = 1.71f;

// Faster smoothing follows the goal within a few frames.
constexpr float kFastSmoothingRate = 10;
// A stick pushed all the way turns as a drag of half the screen per second would.
constexpr float kStickScreensPerSecond = 0.5f;
// Share of the turn left while the centre ray rests on a target's head or neck.
constexpr float kAssistLow = 0.6f, kAssistHigh = 0.35f;

// The clamp on t makes a long frame land on the goal instead of passing it: at rate 10 a 0.2 s
// frame asks for a share of 2 and gets 1.
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

std::string Lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII letters.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}
}  // namespace

// Only the first thing the ray meets counts, so a wall in front of a head gives false. The result
// rests on the collider entity's own name plus the tag and the components found through its
// parents.
bool CameraController::CentreRayOnTargetHead() const {
  // The ray a shot takes, without its spread: from the rifle's ray firer when there is
  // one, else from the view's centre.
  Vec3 origin, direction;
  float range = 1000;
  if (raycastfire* firer = raycastfire::_instance) {
    origin = firer->entity().position();
    direction = firer->entity().forward();
    range = firer->range;
  } else if (Camera* camera = Camera::Main()) {
    origin = camera->entity().position();
    direction = camera->entity().forward();
  } else {
    return false;
  }
  const std::optional<RaycastHit> hit = engine().Service<PhysicsSystem>().Raycast(origin, direction, range);
  Entity* e = hit ? hit->entity() : nullptr;
  if (!e) return false;
  const std::string name = Lower(e->name());
  if (!Contains(name, "head") && !Contains(name, "neck")) return false;
  // Checked apart from the tag, so an officer's head is refused whatever tag it carries.
  if (e->GetInParent<PoliceController>()) return false;
  // Every part of a person carries the person's tag: "target" or "civilians".
  return e->CompareTag("target") && e->GetInParent<AIHandler>() != nullptr;
}

// Returns the share of the turn to keep, where 1 means no slowing. The setting is tested first, so
// with assist off no ray is cast.
float CameraController::AssistFactor() const {
  const game::AimAssist assist = Settings().aim_assist();
  if (assist == game::AimAssist::Off) return 1;
  if (!CentreRayOnTargetHead()) return 1;
  return assist == game::AimAssist::High ? kAssistHigh : kAssistLow;
}

// ------------------------------------------------------------------ CameraController

void CameraController::Bind(ClassBuilder<CameraController>& c) {
  c.SingleInstance(&myScript, InstanceRule::kSetOnCreate);
  c.Field("_minYAngle", &CameraController::_minYAngle)
      .Field("_maxYAngle", &CameraController::_maxYAngle)
      .Field("sensitivityX", &CameraController::sensitivityX)
      .Field("sensitivityY", &CameraController::sensitivityY)
      .Field("rotationY", &CameraController::rotationY)
      .Field("rotationX", &CameraController::rotationX)
      .Field("_targetZoomVal", &CameraController::_targetZoomVal)
      .Field("Btn_Zoom", &CameraController::Btn_Zoom)
      .Field("Btn_ZoomSlider", &CameraController::Btn_ZoomSlider)
      .Field("Tex_Zoom1", &CameraController::Tex_Zoom1)
      .Field("Tex_Zoom2", &CameraController::Tex_Zoom2);
  c.Method("ZoomCamera", &CameraController::ZoomCamera)
      .Method("ExtraZoom", &CameraController::ExtraZoom)
      .Method("SetTouchPosition", &CameraController::SetTouchPosition)
      .Method("ButtonEventDown", &CameraController::ButtonEventDownByName);
}

void CameraController::OnFirstActive() {
  // The yaw limits are overwritten here, so other values in them do not survive activation; the
  // pitch limits are bound fields and are left as set.
  _minXAngle = -kYawLimit;
  _maxXAngle = kYawLimit;
  entity().set_local_euler(Vec3(extraXVal - rotationY, rotationX + extraYVal, 0));
  _targetFieldOfView = kStartFieldOfView;
  speed = kStartFovSpeed;
  _targetCamera = Ref<Camera>(Get<Camera>());
}

void CameraController::OnFrame() {
  if (StaticVariables::mGameState != eGameState::GamePlay) return;
  if (genericShooter::myScript && genericShooter::myScript->isreloading) return;
  // Must stay above the slider check, or a zoom in progress would stop while the slider is held.
  SetFieldOfView();
  if (ZoomSlider::myScript && ZoomSlider::myScript->Is_AtSlider) return;
  InputState& input = engine().input();
  if (input.GetKeyDown("z")) ZoomCamera();

  const int width = input.screen_width();
  const int height = input.screen_height();
  // The division is between integers: a 1920 pixel width gives 320, and a width of 1000 gives 166.
  const float band = static_cast<float>(width / 6);
  const GameSettings& settings = Settings();
  // The left-handed layout puts the zoom slider on the right, so the band mirrors.
  const bool left_handed = settings.On(SettingId::LeftHanded);
  auto in_band = [&](float x) { return left_handed ? x < static_cast<float>(width) - band : x > band; };
  const bool zoomed = genericShooter::myScript && genericShooter::myScript->isCameraZoomed;
  const bool touch = GameVar::GameControlles == kTouchScheme;
  const float k = touch ? (zoomed ? kTouchZoomedDivisor : kTouchOpenDivisor)
                        : (zoomed ? kMouseZoomedDivisor : kMouseOpenDivisor);
  // Uses the target field of view, not the one on screen, so the rate jumps as soon as the zoom
  // target changes. Touch gives 60 / 40 = 1.5 in the open view and 30 / 100 = 0.3 zoomed to 30.
  // The same number later shifts the angle limits in ApplyDrag and ApplyStick.
  const float c = _targetFieldOfView / k;
  const float rate = DragRate(c, zoomed, touch);
  const float assist = AssistFactor();
  if (touch) {
    if (input.touch_count() > 0) {
      const Touch& t = input.touch(0);
      if (in_band(t.position.x)) {
        // The start point and the goals at that moment are stored together, because ApplyDrag
        // works out each goal from the whole distance since the start rather than adding up frame
        // steps.
        if (t.phase == TouchPhase::Began) {
          fingerId = static_cast<float>(t.finger_id);
          firstPoint = Vec3(t.position, 0);
          xTemp = rotationX;
          yTemp = rotationY;
        }
        // The id test keeps another finger that has become touch 0 from continuing this drag and
        // making the view jump.
        if (t.phase == TouchPhase::Moved && static_cast<float>(t.finger_id) == fingerId) {
          secondPoint = Vec3(t.position, 0);
          ApplyDrag(c, rate, assist, static_cast<float>(width), static_cast<float>(height));
        }
      }
    }
  } else if (input.GetMouseButton(0) && in_band(input.mouse_position().x)) {
    if (input.GetMouseButtonDown(0)) {
      firstPoint = Vec3(input.mouse_position(), 0);
      xTemp = rotationX;
      yTemp = rotationY;
    }
    secondPoint = Vec3(input.mouse_position(), 0);
    ApplyDrag(c, rate, assist, static_cast<float>(width), static_cast<float>(height));
  }
  // The stick works in both control schemes. It gives a step per frame, so assist can simply scale
  // its rate, while a drag also needs its start corrected. Unscaled time keeps the turning speed
  // the same when the game runs slowly.
  ApplyStick(input.frame().right_stick, c, rate * assist, static_cast<float>(time().unscaled_delta));

  const float seconds = static_cast<float>(time().time);
  // Sine and cosine of the same clock move the view on a circle 0.01 degrees in radius. The sway
  // is added when the rotation is written and never enters the goals, so it cannot build up.
  extraXVal = std::sin(seconds) / kIdleSwayDivisor;
  extraYVal = std::cos(seconds) / kIdleSwayDivisor;
  const float t = time().delta;
  const ViewSmoothing smoothing = settings.smoothing();
  // Share of the remaining angle covered this frame. At 60 frames per second the normal rate gives
  // 2 / 60, about 0.03, and the fast one 10 / 60, about 0.17.
  const float follow = smoothing == ViewSmoothing::Off ? 1.0f
                       : (smoothing == ViewSmoothing::Fast ? kFastSmoothingRate : kSmoothingRate) * t;
  // Off still stands still with the game frozen: the view follows only while time runs.
  FinalRotWithLerp.x = Lerp(FinalRotWithLerp.x, rotationX, t > 0 ? follow : 0);
  FinalRotWithLerp.y = Lerp(FinalRotWithLerp.y, rotationY, t > 0 ? follow : 0);
  FinalRotWithLerp.z = 0;
  entity().set_local_euler(Vec3(extraXVal - FinalRotWithLerp.y, FinalRotWithLerp.x + extraYVal, 0));
}

// The two sensitivities are separate: the look setting acts only in the open view and the scope
// setting only when zoomed. With scaling on but no camera to read, the scheme's own zoomed rate is
// used.
float CameraController::DragRate(float c, bool zoomed, bool touch) const {
  const GameSettings& settings = Settings();
  if (!zoomed) return c * settings.Percent(SettingId::LookSensitivity);
  if (settings.On(SettingId::ScopeFovScaling)) {
    // The open view's rate scaled by the field of view on screen: a drag then moves the
    // cross-hairs the same share of the view at every zoom.
    Camera* camera = Camera::Main();
    if (!camera) camera = _targetCamera.get();
    if (camera) {
      const float open_k = touch ? kTouchOpenDivisor : kMouseOpenDivisor;
      return camera->field_of_view / open_k * settings.Percent(SettingId::ScopeSensitivity);
    }
  }
  return c * settings.Percent(SettingId::ScopeSensitivity);
}

// Sets the goals from the drag's full length. On a 1920 pixel wide screen, 192 pixels to the right
// at rate 1.5 give 192 * 180 / 1920 * 1.5 = 27 degrees of yaw from xTemp. A screen without size
// returns early, since both sizes are divisors.
void CameraController::ApplyDrag(float c, float rate, float assist, float width, float height) {
  if (width <= 0 || height <= 0) return;
  const float up = Settings().On(SettingId::InvertVertical) ? -1.0f : 1.0f;
  float goal_x = xTemp + (secondPoint.x - firstPoint.x) * kDragDegreesAcross / width * rate;
  float goal_y = yTemp + up * (secondPoint.y - firstPoint.y) * kDragDegreesUp / height * rate;
  if (assist < 1) {
    // Only this frame's step is slowed; the drag's start takes up the difference so the
    // next frame goes on from where the view is, not where it would have been.
    const float step_x = goal_x - rotationX, step_y = goal_y - rotationY;
    // With xTemp and rotationX at 0, a goal of 10 and assist 0.6, xTemp becomes -4 and the goal 6.
    // If the pointer then rests, the next frame computes -4 + 10 = 6 again and the view stays put;
    // without the shift it would creep on toward 10.
    xTemp -= step_x * (1 - assist);
    yTemp -= step_y * (1 - assist);
    goal_x = rotationX + step_x * assist;
    goal_y = rotationY + step_y * assist;
  }
  // Both limits move with the sensitivity, as the view has always turned.
  rotationX = std::clamp(goal_x, _minXAngle + c, _maxXAngle + c);
  // With c at 1.5 the pitch range is -28.5 to 31.5. Without assist the drag's start stays where it
  // was at a limit, so the pointer must come back over the excess before the view turns again.
  rotationY = std::clamp(goal_y, _minYAngle + c, _maxYAngle + c);
}

// Adds a step to the goals directly, with no start point. Full right at rate 1.5 turns 0.5 * 180 *
// 1.5 = 135 degrees per second. A centred stick returns before the clamp, so goals are not pulled
// back into limits that moved with the zoom until there is input.
void CameraController::ApplyStick(Vec2 stick, float c, float rate, float seconds) {
  if (stick.x == 0 && stick.y == 0) return;
  const float up = Settings().On(SettingId::InvertVertical) ? -1.0f : 1.0f;
  const float dx = stick.x * kStickScreensPerSecond * kDragDegreesAcross * rate * seconds;
  const float dy = up * stick.y * kStickScreensPerSecond * kDragDegreesUp * rate * seconds;
  // The clamped results wait in locals because the old goals are still needed to shift the drag's
  // start by the turn really made, not by the part the limit cut off.
  const float x = std::clamp(rotationX + dx, _minXAngle + c, _maxXAngle + c);
  const float y = std::clamp(rotationY + dy, _minYAngle + c, _maxYAngle + c);
  // A drag under way carries the stick's turn along.
  xTemp += x - rotationX;
  yTemp += y - rotationY;
  rotationX = x;
  rotationY = y;
}

// Moves at a constant speed rather than easing: 60 to 40 at 20 degrees per second takes about a
// second. The snap window spans 2 degrees in all, so a step of up to 2 cannot jump across it, and
// landing exactly on the target lets the equality test end the motion.
void CameraController::SetFieldOfView() {
  Camera* camera = _targetCamera.get();
  if (!camera) return;
  float& f = camera->field_of_view;
  const float g = _targetFieldOfView;
  const float t = time().delta;
  if (f == g) return;
  if (f > g + kFovSnapDegrees) f -= t * speed;
  else if (f < g - kFovSnapDegrees) f += t * speed;
  else f = g;
}

// The first call zooms in, as zoomMode starts false. Zooming out goes to 40, not back to the 60
// that play starts with.
void CameraController::ZoomCamera() {
  log::Debug("ZOOM");
  if (zoomMode) {
    zoomMode = false;
    _targetFieldOfView = kToggleOpenFov;
  } else {
    zoomMode = true;
    // Without a zoom bar the offset is 0; with the bar at 12 and the default _targetZoomVal of 30
    // the target is 18.
    const int bar = ZoomScript::myScript ? ZoomScript::myScript->ZoomValue : 0;
    _targetFieldOfView = static_cast<float>(_targetZoomVal - bar);
  }
}

// Recomputes the target from the bar without touching zoomMode, so moving the bar changes the zoom
// in either state and the next toggle still goes by the old mode.
void CameraController::ExtraZoom() {
  const int bar = ZoomScript::myScript ? ZoomScript::myScript->ZoomValue : 0;
  _targetFieldOfView = static_cast<float>(_targetZoomVal - bar);
}

// Restarts the drag under the single finger from the current goals, so the next move is measured
// from here. Any other number of touches leaves the old start in place.
void CameraController::SetTouchPosition() {
  InputState& input = engine().input();
  if (input.touch_count() != 1) return;
  firstPoint = Vec3(input.touch(0).position, 0);
  xTemp = rotationX;
  yTemp = rotationY;
  downTime = static_cast<float>(time().time);
}

void CameraController::ButtonEventDown(Vec2) {
  // A sprite other than Tex_Zoom1 switches to Tex_Zoom1, so the picture follows its own last state
  // and not zoomMode.
  if (Btn_Zoom) Btn_Zoom->sprite = Btn_Zoom->sprite == Tex_Zoom1 ? Tex_Zoom2 : Tex_Zoom1;
  ZoomCamera();
}

// ------------------------------------------------------------------ ZoomSlider

void ZoomSlider::Bind(ClassBuilder<ZoomSlider>& c) {
  c.SingleInstance(&myScript, InstanceRule::kSetOnCreate);
  c.Field("MySlider", &ZoomSlider::MySlider)
      .Field("Is_AtSlider", &ZoomSlider::Is_AtSlider)
      .Field("wheel_step", &ZoomSlider::wheel_step);
  c.Method("SliderState", &ZoomSlider::SliderState).Method("ValueChanged", &ZoomSlider::ValueChanged);
}

float ZoomSlider::value() const {
  const UISlider* slider = MySlider ? MySlider->Get<UISlider>() : nullptr;
  // A missing slider counts as 0, which gives the rifle the full kBaseAimFov.
  return slider ? slider->value : 0.0f;
}

void ZoomSlider::ApplyToRifle(float v) const {
  // Higher slider values narrow the view: value 10 with a multiplier of 2 gives 45 - 20 = 25
  // degrees.
  if (genericShooter::myScript) genericShooter::myScript->aimFOV = kBaseAimFov - v * genericShooter::myScript->ZoomMiltiplier;
}

void ZoomSlider::SliderState(bool Is_SliderState) {
  // CameraController reads this flag each frame to stop turning; the value is applied on both
  // touch and release.
  Is_AtSlider = Is_SliderState;
  ApplyToRifle(value());
}

void ZoomSlider::ValueChanged(float v) { ApplyToRifle(v); }

// ------------------------------------------------------------------ ZoomScript

void ZoomScript::Bind(ClassBuilder<ZoomScript>& c) {
  c.SingleInstance(&myScript, InstanceRule::kSetOnCreate);
  c.Field("SliderObj", &ZoomScript::SliderObj)
      .Field("Height_Min", &ZoomScript::Height_Min)
      .Field("Height_Max", &ZoomScript::Height_Max)
      .Field("Touch_Enable", &ZoomScript::Touch_Enable)
      .Field("ZoomValue", &ZoomScript::ZoomValue);
}

void ZoomScript::OnFirstActive() {
  engine().input().set_multi_touch_enabled(true);
  // Computed once, so later changes to either height do not reach the division in OnFrame.
  Height_Total = Height_Max - Height_Min;
}

void ZoomScript::OnFrame() {
  if (!Touch_Enable) return;
  InputState& input = engine().input();
  Camera* main = Camera::Main();
  if (main) {
    const Vec2 p = main->ScreenToViewport(input.mouse_position());
    Pos_Touch = p;
    // Pointer heights are viewport fractions with both ends included. The zero test guards the
    // division below when the two heights are equal.
    if (p.y >= Height_Min && p.y <= Height_Max && SliderObj && Height_Total != 0) {
      Entity& handle = *SliderObj;
      const float y = handle.position().y;
      // The value reads the handle before it moves, so it follows the pointer a frame late.
      ZoomValue = static_cast<int>((y - Height_Min) / Height_Total * Height_Max * kZoomBarScale);
      // ExtraZoom reads ZoomValue, so it has to follow the assignment. With the default heights
      // and the handle at 0.8, the value is 1 * 0.8 * 20 = 16 and the target becomes 30 - 16 = 14
      // degrees.
      if (CameraController::myScript) CameraController::myScript->ExtraZoom();
      handle.set_position(Vec3(handle.position().x, p.y, kZoomBarWorldDepth));
    }
  }
  // Tested last and outside the camera check: the release frame still moves the bar, and a release
  // is noticed even without a main camera.
  if (input.GetMouseButtonUp(0)) Touch_Enable = false;
}

// ------------------------------------------------------------------ one-off camera set-up

void CameraRenderingScript::OnFirstActive() {
  Camera* camera = Get<Camera>();
  if (!camera) {
    log::Error("CameraRenderingScript on \"", entity().path(), "\" needs a Camera on the same entity");
    return;
  }
  camera->layer_cull_distances.fill(0);
  // Seven entries fill layers 25 to 31; an eighth would write to layer 32.
  for (std::size_t i = 0; i < kLayerDistances.size(); ++i) camera->layer_cull_distances[25 + i] = kLayerDistances[i];
}

void CameraAspectRatioModifier::Bind(ClassBuilder<CameraAspectRatioModifier>& c) {
  c.Method("ChangeFieldOfView", &CameraAspectRatioModifier::ChangeFieldOfView);
}

// Only stores the fitted value; the camera changes when ChangeFieldOfView is called, which
// therefore has to come later. A 4:3 screen gives 30 * 1.62 / 1.333 = 36.45 degrees, and a 16:9
// one 30 * 1.71 / 1.778, about 28.9.
void CameraAspectRatioModifier::OnFirstActive() {
  myDesiredHorizontalFov = kMenuCameraHorizontalFov;
  Camera* camera = Get<Camera>();
  if (!camera || camera->pixel_height() <= 0) {
    log::Error("CameraAspectRatioModifier on \"", entity().path(), "\" needs a Camera with a size on screen");
    return;
  }
  const float a = static_cast<float>(camera->pixel_width()) / static_cast<float>(camera->pixel_height());
  const float f = a < kWideScreenFrom ? kNarrowFactor : kWideFactor;
  _fOriginalFieldOfView = myDesiredHorizontalFov * f / a;
}

void CameraAspectRatioModifier::ChangeFieldOfView(bool isMenu) {
  if (auto* camera = Get<Camera>()) camera->field_of_view = isMenu ? _fOriginalFieldOfView : _fOriginalFieldOfView * 2;
}

// ------------------------------------------------------------------ InstanceCall

void InstanceCall::Bind(ClassBuilder<InstanceCall>& c) {
  c.Field("component", &InstanceCall::component).Field("method", &InstanceCall::method);
  c.Method("Call", &InstanceCall::Call).Method("CallBool", &InstanceCall::CallBool).Method("CallFloat", &InstanceCall::CallFloat);
}

void InstanceCall::Call() { Forward(Value{}); }
void InstanceCall::CallBool(bool value) { Forward(Value{value}); }
void InstanceCall::CallFloat(float value) { Forward(Value{value}); }

// Resolves the class name once, so a later change to `component` has no effect, while `method` is
// read at each call. On failure target_class_ stays null and Forward does nothing.
void InstanceCall::OnCreated() {
  const ClassInfo* info = engine().registry().Find(component);
  if (!info || !info->current_instance) {
    log::Error("InstanceCall on \"", entity().path(), "\": component \"", component,
               "\" is not a class with a single instance; name one such as \"GameManager\"");
    return;
  }
  target_class_ = info;
}

void InstanceCall::Forward(const Value& arg) {
  if (!target_class_) return;  // said at creation
  // Asked for at each call because the live instance can change; a disabled one is treated like
  // none.
  Component* target = target_class_->current_instance();
  if (!target || !target->active_and_enabled()) {
    log::Warning("no live ", component, " in the scene: ", method, " skipped");
    return;
  }
  engine().Call(*target, method, arg, true);
}

}  // namespace vantage::game
