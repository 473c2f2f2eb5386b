#pragma once
// The player's view: dragging turns the scope camera within yaw and pitch limits, with a
// sensitivity that depends on the control scheme and on whether the scope is zoomed in,
// smoothed over time, with a tiny idle sway; its field of view moves toward a target at a
// fixed rate. The zoom slider, a second pointer-driven zoom bar and two one-off camera
// adjustments (per-layer draw distances, the menu camera's fit to the screen) sit beside it.
//
// Contract of CameraController:
// - Acts only in the GamePlay state and never while the rifle reloads; the view then holds
//   still, smoothing and sway included.
// - The drag band is the screen right of width / 6 (a pointer on the line is outside).
//   Goals persist between drags: each drag starts from the goals the last one reached.
// - While the zoom slider is touched the view holds still (the field of view still moves).
#include <string>

#include "engine/core/engine.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui.h"

namespace vantage::game {

class CameraController : public Component {
 public:
  static void Bind(ClassBuilder<CameraController>& c);
  static inline CameraController* myScript = nullptr;
  static float _targetFieldOfView;  // degrees; 60 at the start of each play
  static float speed;               // degrees per second; 20 at the start of each play

  float _minXAngle = -120, _maxXAngle = 120;
  float _minYAngle = -30, _maxYAngle = 30;
  float sensitivityX = 0, sensitivityY = 0;
  float rotationY = 0;  // pitch goal: an upward drag raises it; applied with its sign reversed
  float rotationX = 0;  // yaw goal: a drag to the right raises it
  float extraXVal = 0, extraYVal = 0;
  float xTemp = 0, yTemp = 0;
  float downTime = 0;
  float fingerId = 0;
  float scopeVal = 0, tempRotationY = 0, tempRotationX = 0;
  int _targetZoomVal = 30;
  Ref<UIImage> Btn_Zoom;
  Ref<UIImage> Btn_ZoomSlider;
  std::string Tex_Zoom1, Tex_Zoom2;

  void ZoomCamera();
  void ExtraZoom();
  void SetTouchPosition();
  void ButtonEventDown(Vec2 position);
  void ButtonEventDownByName() { ButtonEventDown(Vec2(0, 0)); }
  void SetFieldOfView();

  Camera* target_camera() const { return _targetCamera.get(); }
  Vec3 smoothed_rotation() const { return FinalRotWithLerp; }
  bool zoom_mode() const { return zoomMode; }

  // Drag divisors: the touch and mouse schemes, scope zoomed or not.
  static constexpr float kTouchZoomedDivisor = 100, kTouchOpenDivisor = 40;
  static constexpr float kMouseZoomedDivisor = 300, kMouseOpenDivisor = 20;

  // Whether the ray a shot would take first hits a target's head or neck (never a
  // civilian's or an officer's): what aim assist slows the turn for.
  bool CentreRayOnTargetHead() const;

  void OnFirstActive() override;
  void OnFrame() override;

 private:
  // Degrees per drag unit after the player's sensitivity: `c` is the scheme's own.
  float DragRate(float c, bool zoomed, bool touch) const;
  float AssistFactor() const;
  void ApplyDrag(float c, float rate, float assist, float width, float height);
  void ApplyStick(Vec2 stick, float c, float rate, float seconds);
  Ref<Camera> _targetCamera;
  Vec3 firstPoint{0, 0, 0};
  Vec3 secondPoint{0, 0, 0};
  Vec3 FinalRotWithLerp{0, 0, 0};
  bool zoomMode = false;
};

// Whether the finger is on the zoom slider, and the slider's value as the rifle's aiming
// field of view. A wheel binding of the zoom controls moves the slider by `wheel_step`
// per notch.
class ZoomSlider : public Component {
 public:
  static void Bind(ClassBuilder<ZoomSlider>& c);
  static inline ZoomSlider* myScript = nullptr;

  EntityRef MySlider;
  bool Is_AtSlider = false;
  float wheel_step = 1;

  void SliderState(bool Is_SliderState);
  // Keeps the rifle's aiming field of view in step while the value moves.
  void ValueChanged(float value);
  float value() const;

  // Field of view at zoom-slider value 0.
  static constexpr float kBaseAimFov = 45;

 private:
  void ApplyToRifle(float value) const;
};

// A second zoom bar that follows the pointer until the first release.
class ZoomScript : public Component {
 public:
  static void Bind(ClassBuilder<ZoomScript>& c);
  static inline ZoomScript* myScript = nullptr;

  EntityRef SliderObj;
  float Height_Min = 0.2f, Height_Max = 0.8f;
  bool Touch_Enable = false;
  int ZoomValue = 0;

  Vec2 pointer_fraction() const { return Pos_Touch; }

  void OnFirstActive() override;
  void OnFrame() override;

 private:
  float Height_Total = 0;
  Vec2 Pos_Touch{0, 0};
};

// Per-layer draw distances of the camera on its entity: far layers (25..31) are culled
// sooner, so small props do not cost draws at the end of a street.
class CameraRenderingScript : public Component {
 public:
  static constexpr std::array<float, 7> kLayerDistances{10, 15, 20, 40, 50, 75, 100};  // layers 25..31
  void OnFirstActive() override;
};

// Fits the menu camera's field of view to the screen's aspect ratio.
class CameraAspectRatioModifier : public Component {
 public:
  static void Bind(ClassBuilder<CameraAspectRatioModifier>& c);
  void ChangeFieldOfView(bool isMenu);
  float original_field_of_view() const { return _fOriginalFieldOfView; }
  void OnFirstActive() override;

 private:
  float myDesiredHorizontalFov = 30;
  float _fOriginalFieldOfView = 0;
};

// Forwards an interface binding to the live single instance of a game class in the scene
// (a template's controls cannot name the scene's entities): `component` is the class name,
// `method` the method called with the binding's argument.
class InstanceCall : public Component {
 public:
  static void Bind(ClassBuilder<InstanceCall>& c);
  std::string component;
  std::string method;
  void Call();
  void CallBool(bool value);
  void CallFloat(float value);
  void OnCreated() override;

 private:
  void Forward(const Value& arg);
  const ClassInfo* target_class_ = nullptr;  // the class named by `component`
};

}  // namespace vantage::game
