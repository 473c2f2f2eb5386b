/*
 * Keeps a list of tweens and steps them once per frame in AfterFrame. The public starters only
 * append a record through Add; the start value is read from the entity later, in Begin, once the
 * delay has run out. Each step turns elapsed time into a fraction, which Apply eases and writes to
 * the owner or hands to callbacks. Removal only sets a done flag and the entries are erased at the
 * end of AfterFrame, so callbacks may add or remove tweens while the list is being walked.
 */
#include "engine/tween/tween.h"

#include <algorithm>

namespace vantage {

TweenId TweenSystem::Add(Kind kind, Entity& e, Vec3 from, Vec3 to, TweenParams params) {
  // A negative duration counts as zero, which finishes a non-looping tween on its first step.
  if (params.duration < 0) params.duration = 0;
  Tween t{next_id_++, kind, e.handle(), std::move(params), from, to};
  tweens_.push_back(std::move(t));
  return tweens_.back().id;
}

TweenId TweenSystem::TweenValue(Entity& owner, float from, float to, TweenParams params) {
  return Add(Kind::Number, owner, Vec3(from, 0, 0), Vec3(to, 0, 0), std::move(params));
}
TweenId TweenSystem::ScaleTo(Entity& e, Vec3 to, TweenParams params) {
  // The zero start value is a placeholder that Begin overwrites with the current scale.
  return Add(Kind::Scale, e, Vec3(0), to, std::move(params));
}
TweenId TweenSystem::ScaleBy(Entity& e, Vec3 factor, TweenParams params) {
  // Here the end value holds the factor until Begin multiplies it by the scale found at that
  // moment.
  return Add(Kind::ScaleBy, e, Vec3(0), factor, std::move(params));
}
TweenId TweenSystem::RotateTo(Entity& e, Vec3 euler_to, TweenParams params) {
  return Add(Kind::Rotate, e, Vec3(0), euler_to, std::move(params));
}
TweenId TweenSystem::MoveLocalTo(Entity& e, Vec3 to, TweenParams params) {
  return Add(Kind::Move, e, Vec3(0), to, std::move(params));
}
TweenId TweenSystem::PunchScale(Entity& e, Vec3 amount, TweenParams params) {
  params.ease = Ease::Linear;
  // The end value holds the punch amplitude per axis, not a scale to reach.
  return Add(Kind::PunchScale, e, Vec3(0), amount, std::move(params));
}

void TweenSystem::RemoveTweens(Entity& e) {
  for (auto& t : tweens_)
    if (t.owner == e.handle()) t.done = true;
}

void TweenSystem::Remove(TweenId id) {
  for (auto& t : tweens_)
    if (t.id == id) t.done = true;
}

bool TweenSystem::HasTweens(const Entity& e) const {
  return std::any_of(tweens_.begin(), tweens_.end(), [&](const Tween& t) { return !t.done && t.owner == e.handle(); });
}

void TweenSystem::Begin(Engine& engine, Tween& t) {
  t.started = true;
  Entity* e = engine.Resolve(t.owner);
  if (!e) return;
  // Targets are read when the tween starts, after its delay.
  switch (t.kind) {
    case Kind::Number: break;
    case Kind::Scale: t.from = e->local_scale(); break;
    case Kind::ScaleBy:
      t.from = e->local_scale();
      t.to = t.from * t.to;
      break;
    case Kind::Rotate: {
      t.from = e->local_euler();
      // Rewrites the target so that plain interpolation takes the short way: from 350 to 10 the
      // difference of -340 wraps to 20, so the target becomes 370.
      for (int i = 0; i < 3; ++i) t.to[i] = t.from[i] + WrapAngle180(t.to[i] - t.from[i]);
      break;
    }
    case Kind::Move: t.from = e->local_position(); break;
    case Kind::PunchScale: t.from = e->local_scale(); break;
  }
}

void TweenSystem::Notify(Engine& engine, Tween& t, const std::string& method, const Value& arg) {
  if (method.empty()) return;
  // The owner stands in only when no target was set. If a chosen target has been destroyed, the
  // message is dropped.
  Entity* target = engine.Resolve(t.params.callback_target ? t.params.callback_target : t.owner);
  if (target) target->SendMessage(method, arg, true);
}

void TweenSystem::Apply(Engine& engine, Tween& t, float fraction) {
  Entity* e = engine.Resolve(t.owner);
  if (!e) {
    t.done = true;
    return;
  }
  const float k = Evaluate(t.params.ease, fraction);
  const Vec3 v = t.from + (t.to - t.from) * k;
  switch (t.kind) {
    case Kind::Number:
      if (t.params.on_update_fn) t.params.on_update_fn(v.x);
      Notify(engine, t, t.params.on_update, v.x);
      break;
    case Kind::Scale:
    case Kind::ScaleBy: e->set_local_scale(v); break;
    case Kind::Rotate: e->set_local_euler(v); break;
    case Kind::Move: e->set_local_position(v); break;
    case Kind::PunchScale:
      // Uses the raw fraction, not the eased one. Punch returns 0 at fraction 1, so the last step
      // restores the starting scale exactly.
      e->set_local_scale(t.from + Vec3(Punch(t.to.x, fraction), Punch(t.to.y, fraction), Punch(t.to.z, fraction)));
      break;
  }
}

void TweenSystem::AfterFrame(Engine& engine) {
  const float dt = engine.time().delta;
  // Index loop: callbacks may add tweens (appended, first stepped next frame).
  const std::size_t n = tweens_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (tweens_[i].done) continue;
    if (!engine.Alive(tweens_[i].owner)) {
      tweens_[i].done = true;
      continue;
    }
    float step = dt;
    if (!tweens_[i].started) {
      // With a delay of 0.5 and frames of 0.2, two frames leave 0.1; the third starts the tween
      // and already advances it by 0.1.
      if (tweens_[i].params.delay > step) {
        tweens_[i].params.delay -= step;
        continue;
      }
      step -= tweens_[i].params.delay;  // the rest of the frame after the delay is used
      tweens_[i].params.delay = 0;
      Begin(engine, tweens_[i]);
    }
    Tween& t = tweens_[i];
    t.elapsed += step;
    const float duration = t.params.duration;
    if (t.params.loop == LoopType::None) {
      const float f = duration > 0 ? std::min(1.0f, t.elapsed / duration) : 1.0f;
      Apply(engine, tweens_[i], f);
      if (f >= 1.0f) {
        // Marked done before the completion callbacks run, so HasTweens called from one of them no
        // longer counts this tween.
        tweens_[i].done = true;
        Tween copy = tweens_[i];
        if (copy.params.on_complete_fn) copy.params.on_complete_fn();
        Notify(engine, copy, copy.params.on_complete, copy.params.complete_arg);
      }
      continue;
    }
    // Loops never reach the completion callbacks and run until removed or their owner is gone.
    // Without a duration they hold the end value, which also keeps the division below from
    // dividing by zero.
    if (duration <= 0) {
      Apply(engine, t, 1.0f);
      continue;
    }
    // Loops hand the leftover time on to the next pass.
    while (t.elapsed >= duration) {
      t.elapsed -= duration;
      ++t.pass;
    }
    // With a duration of 0.5 and 1.2 elapsed, two passes are counted and 0.2 is left, giving 0.4.
    // Odd ping-pong passes run backwards.
    float f = t.elapsed / duration;
    if (t.params.loop == LoopType::PingPong && (t.pass % 2) == 1) f = 1.0f - f;
    Apply(engine, tweens_[i], f);
  }
  std::erase_if(tweens_, [](const Tween& t) { return t.done; });
}

}  // namespace vantage
