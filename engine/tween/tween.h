#pragma once
// The tweening service: values, scale, rotation and local position changed over game
// time with an easing curve. Tweens belong to an entity: they stop when it is destroyed,
// freeze with the time scale at 0, and RemoveTweens(entity) ends them. Callbacks by
// method name are messages to the callback target (the owner unless set).
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/tween/easing.h"

namespace vantage {

using TweenId = std::uint64_t;

// Content names easing curves by name ("OutBack").
template <>
struct EnumNames<Ease> {
  static constexpr std::array<std::pair<const char*, int>, 6> names{
      {{"Linear", 0}, {"InQuad", 1}, {"OutExpo", 2}, {"OutBack", 3}, {"OutElastic", 4}, {"Spring", 5}}};
};

struct TweenParams {
  float duration = 1;
  float delay = 0;
  Ease ease = Ease::OutExpo;
  LoopType loop = LoopType::None;
  EntityHandle callback_target;  // receives on_update / on_complete; the owner when empty
  std::string on_update;         // method taking the float value (value tweens)
  std::string on_complete;       // method with no argument, or taking complete_arg
  Value complete_arg;
  std::function<void(float)> on_update_fn;
  std::function<void()> on_complete_fn;
};

class TweenSystem final : public System {
 public:
  const char* name() const override { return "tweens"; }
  int order() const override { return 100; }
  void AfterFrame(Engine& engine) override;
  void EntityDestroyed(Engine&, Entity& e) override { RemoveTweens(e); }

  TweenId TweenValue(Entity& owner, float from, float to, TweenParams params);
  TweenId ScaleTo(Entity& e, Vec3 to, TweenParams params);
  TweenId ScaleBy(Entity& e, Vec3 factor, TweenParams params);
  // Local Euler angles (degrees), the shortest way per axis.
  TweenId RotateTo(Entity& e, Vec3 euler_to, TweenParams params);
  TweenId MoveLocalTo(Entity& e, Vec3 to, TweenParams params);
  // Shakes the scale by `amount` and settles back where it started.
  TweenId PunchScale(Entity& e, Vec3 amount, TweenParams params);

  void RemoveTweens(Entity& e);
  void Remove(TweenId id);
  bool HasTweens(const Entity& e) const;
  std::size_t count() const { return tweens_.size(); }

 private:
  enum class Kind { Number, Scale, ScaleBy, Rotate, Move, PunchScale };
  struct Tween {
    TweenId id;
    Kind kind;
    EntityHandle owner;
    TweenParams params;
    Vec3 from{0}, to{0};  // value tweens use x
    bool started = false;
    float elapsed = 0;    // in the current pass
    int pass = 0;
    bool done = false;
  };
  TweenId Add(Kind kind, Entity& e, Vec3 from, Vec3 to, TweenParams params);
  void Begin(Engine& engine, Tween& t);
  void Apply(Engine& engine, Tween& t, float fraction);
  void Notify(Engine& engine, Tween& t, const std::string& method, const Value& arg);

  // A deque, not a vector: update callbacks run while their tween is in use and may start
  // new tweens, and appending to a deque leaves the running one where it is.
  std::deque<Tween> tweens_;
  TweenId next_id_ = 1;
};

}  // namespace vantage
