/*
 * Animates widgets mostly through the tween system: a delayed endless pulse while a button is
 * enabled, a punch on press, a title that fades in and out, and a looping scale. The title's two
 * fades keep going by scheduling each other, and the spinner alone turns its entity frame by
 * frame.
 */
#include "game/widgets/button_effects.h"

namespace vantage::game {

namespace {
constexpr float kHighlightPunchDelaySeconds = 0.2f;
constexpr float kClickPunch = 0.2f;
constexpr float kClickPunchSeconds = 0.45f;
constexpr float kClickPunchDelaySeconds = 0.06f;
constexpr float kTitleFadeSeconds = 2.25f;
constexpr float kTitleDimAlpha = 0.1f;
constexpr float kTitleFadeOutAfterSeconds = 2.4f;
constexpr float kTitleFadeInAfterSeconds = 2.27f;
}  // namespace

// ------------------------------------------------------------------ highlight

void ButtonHighLightScript::Bind(ClassBuilder<ButtonHighLightScript>& c) {
  c.Field("changeAmount", &ButtonHighLightScript::changeAmount)
      .Field("totalTime", &ButtonHighLightScript::totalTime)
      .Field("delayTime", &ButtonHighLightScript::delayTime)
      .Field("isScaling", &ButtonHighLightScript::isScaling);
}

void ButtonHighLightScript::OnEnabled() { waiting_ = StartSequence(StartPulse()); }

Sequence ButtonHighLightScript::StartPulse() {
  co_await WaitSeconds(delayTime);
  // Past the wait there is nothing left to cancel, so OnDisabled should see 0 here and go by
  // pulse_ instead.
  waiting_ = 0;
  TweenSystem& tweens = engine().Service<TweenSystem>();
  // Saved after the delay and before the tween starts, so OnDisabled can put back the size the
  // button really had.
  scale_before_pulse_ = entity().local_scale();
  TweenParams p;
  p.duration = totalTime * 2;
  if (isScaling) {
    p.ease = Ease::OutExpo;
    p.loop = LoopType::PingPong;
    pulse_ = tweens.ScaleTo(entity(), Vec3(1 + changeAmount), p);
  } else {
    p.delay = kHighlightPunchDelaySeconds;
    p.loop = LoopType::Loop;
    pulse_ = tweens.PunchScale(entity(), Vec3(changeAmount), p);
  }
}

void ButtonHighLightScript::OnDisabled() {
  if (waiting_) StopSequence(std::exchange(waiting_, 0));
  // An endless pulse left running would stack with the next one when the button is
  // enabled again, and the button would drift from its size.
  if (pulse_) {
    engine().Service<TweenSystem>().Remove(pulse_);
    pulse_ = 0;
    entity().set_local_scale(scale_before_pulse_);
  }
}

// ------------------------------------------------------------------ press

void ButtonClickAnimation::OnPointerDown(const PointerEvent&) {
  TweenSystem& tweens = engine().Service<TweenSystem>();
  // Clearing running tweens and resetting the scale to 1 lets quick presses each punch from full
  // size instead of adding up.
  tweens.RemoveTweens(entity());
  entity().set_local_scale(Vec3(1));
  TweenParams p;
  p.duration = kClickPunchSeconds;
  p.delay = kClickPunchDelaySeconds;
  p.ease = Ease::OutElastic;
  tweens.PunchScale(entity(), Vec3(kClickPunch), p);
}

// ------------------------------------------------------------------ title

void TitleEyeEffect::Bind(ClassBuilder<TitleEyeEffect>& c) {
  c.Field("_img", &TitleEyeEffect::_img).Field("alphaVal", &TitleEyeEffect::alphaVal);
  c.Method("FadeIn", &TitleEyeEffect::FadeIn).Method("FadeOut", &TitleEyeEffect::FadeOut);
  c.Method("OnValueChange", &TitleEyeEffect::OnValueChange);
}

// Starts from the current alphaVal, so the fade carries on from the opacity last shown.
void TitleEyeEffect::FadeTo(float to) {
  TweenParams p;
  p.duration = kTitleFadeSeconds;
  p.ease = Ease::Linear;
  // Called directly rather than by message: the title keeps breathing while its page is
  // off screen, and a message to a switched-off entity is a content error.
  const EntityHandle self = entity().handle();
  Engine* e = &engine();
  // The callback holds a handle, not a pointer to the component, and resolves it on each update;
  // if the entity or component is gone, the update does nothing.
  p.on_update_fn = [self, e](float v) {
    if (Entity* owner = e->Resolve(self))
      if (auto* eye = owner->Get<TitleEyeEffect>()) eye->OnValueChange(v);
  };
  engine().Service<TweenSystem>().TweenValue(entity(), alphaVal, to, p);
}

// The fade lasts 2.25 s and FadeOut starts at 2.4 s, leaving 0.15 s at full opacity. The way back
// leaves 0.02 s. Both delays must stay longer than the fade, or two tweens would write alphaVal at
// once.
void TitleEyeEffect::FadeIn() {
  FadeTo(1.0f);
  Schedule("FadeOut", kTitleFadeOutAfterSeconds);
}

void TitleEyeEffect::FadeOut() {
  FadeTo(kTitleDimAlpha);
  Schedule("FadeIn", kTitleFadeInAfterSeconds);
}

void TitleEyeEffect::OnValueChange(float valChange) {
  alphaVal = valChange;
  if (UIImage* img = _img.get()) img->color.a = valChange;
}

// ------------------------------------------------------------------ pulse and spin

void PingPong::Bind(ClassBuilder<PingPong>& c) {
  c.Field("X", &PingPong::X).Field("Y", &PingPong::Y).Field("time", &PingPong::time).Field("effectType", &PingPong::effectType);
}

void PingPong::OnFirstActive() {
  TweenParams p;
  p.duration = time;
  p.ease = effectType;
  p.loop = LoopType::PingPong;
  // The factor of 1 leaves depth unscaled.
  engine().Service<TweenSystem>().ScaleBy(entity(), Vec3(X, Y, 1), p);
}

void RotateObject::Bind(ClassBuilder<RotateObject>& c) {
  c.Field("RotationVal", &RotateObject::RotationVal).Field("_fSensitivity", &RotateObject::_fSensitivity);
}

void RotateObject::OnFrame() {
  const Vec3 step = RotationVal * _fSensitivity * time().delta;
  if (step == Vec3(0)) return;
  // Multiplying on the right turns about the object's own axes. A RotationVal of 90 with
  // sensitivity 1 adds 1.5 degrees in a 1/60 s frame.
  entity().set_local_rotation(entity().local_rotation() * EulerToQuat(step));
}

}  // namespace vantage::game
