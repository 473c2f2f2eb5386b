#pragma once
// Small effects that give the interface its life. Each works alone on its own entity.
#include "engine/core/engine.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace vantage::game {

// Draws the eye to a button: a pulse that starts `delayTime` after the button is enabled,
// a smooth grow and shrink (`isScaling`) or a repeated punch. Disabling the button before
// the pulse starts means it never starts; disabling it later ends the pulse and gives the
// button back the size it had.
class ButtonHighLightScript : public Component {
 public:
  static void Bind(ClassBuilder<ButtonHighLightScript>& c);
  float changeAmount = 0.1f;
  float totalTime = 0.25f;  // half of one pulse, seconds
  float delayTime = 0.25f;
  bool isScaling = false;

  void OnEnabled() override;
  void OnDisabled() override;
  bool pulsing() const { return pulse_ != 0; }

 private:
  Sequence StartPulse();
  SequenceId waiting_ = 0;
  TweenId pulse_ = 0;
  Vec3 scale_before_pulse_{1};
};

// A springy press: every pointer down ends whatever tweens the button had and punches it
// from its full size.
class ButtonClickAnimation : public Component, public PointerHandler {
 public:
  void OnPointerDown(const PointerEvent&) override;
};

// A title image that breathes between full opacity and 0.1 without end.
class TitleEyeEffect : public Component {
 public:
  static void Bind(ClassBuilder<TitleEyeEffect>& c);
  Ref<UIImage> _img;
  float alphaVal = 1;

  void OnCreated() override { FadeIn(); }
  void FadeIn();
  void FadeOut();
  void OnValueChange(float valChange);

 private:
  void FadeTo(float to);
};

// An endless scale pulse: the scale times (X, Y, 1) and back, each way in `time` seconds.
class PingPong : public Component {
 public:
  static void Bind(ClassBuilder<PingPong>& c);
  float X = 1.3f;
  float Y = 1.3f;
  float time = 0.3f;
  Ease effectType = Ease::InQuad;
  void OnFirstActive() override;
};

// A constant spin about the entity's own axes, `RotationVal` x `_fSensitivity` degrees a second.
class RotateObject : public Component {
 public:
  static void Bind(ClassBuilder<RotateObject>& c);
  Vec3 RotationVal{0};
  float _fSensitivity = 0;
  void OnFrame() override;
};

}  // namespace vantage::game
