/*
 * Checks easing curves and the tweens that run on them, from start through delay, loops and
 * callbacks to removal. The TweenTest fixture installs a TweenSystem into the engine on first use,
 * and stepping frames by hand then moves the tweens. Results are read from a vector filled by an
 * update callback, from the entity's transform, or from Probe components called by method name.
 * Steps such as 0.25 s against a 1 s duration keep the expected values easy to work out.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core_test_support.h"
#include "engine/tween/tween.h"

namespace vantage::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pointwise;
using ::testing::FloatNear;

struct EaseCase {
  Ease ease;
  const char* name;
  float at[5];  // t = 0, 0.25, 0.5, 0.75, 1
};

// Worked out from the curve formulas term by term, e.g. out-elastic at 0.25:
// 2^-2.5 * sin((0.25 - 0.075) * 2pi / 0.3) + 1 = 0.1767767 * sin(7pi/6) + 1 = 0.9116117.
const EaseCase kEaseCases[] = {
    {Ease::Linear, "linear", {0, 0.25f, 0.5f, 0.75f, 1}},
    {Ease::InQuad, "in-quad", {0, 0.0625f, 0.25f, 0.5625f, 1}},
    {Ease::OutExpo, "out-expo", {0, 0.8232233f, 0.96875f, 0.9944757f, 1}},
    {Ease::OutBack, "out-back", {0, 0.8174097f, 1.0876975f, 1.0641366f, 1}},
    {Ease::OutElastic, "out-elastic", {0, 0.9116117f, 1.015625f, 1.0055243f, 1}},
    {Ease::Spring, "spring", {0, 0.663337f, 1.051016f, 0.986345f, 1}},
};

TEST(EasingTest, CurvesAtQuarterPoints) {
  const float ts[5] = {0, 0.25f, 0.5f, 0.75f, 1};
  // The entries of ts and of at pair up by index. Some expected values lie above 1, such as
  // 1.0876975 for out-back, so Evaluate has to let a curve overshoot and may not clamp its result.
  for (const EaseCase& c : kEaseCases)
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(Evaluate(c.ease, ts[i]), c.at[i], 2e-5f) << c.name << " at t = " << ts[i];
}

class TweenTest : public CoreTest {
 protected:
  // Installs the system on the first call, so a test has to call Start before it. The engine takes
  // ownership, and the pointer kept here is only borrowed.
  TweenSystem& Tweens() {
    if (!tweens_) tweens_ = &engine->Install(std::make_unique<TweenSystem>());
    return *tweens_;
  }
  // A 0 -> 10 value tween whose every update lands in `values`.
  TweenId Track(Entity& owner, std::vector<float>& values, TweenParams p) {
    // The callback holds a reference, so the vector has to outlive the tween. p is a copy, which
    // leaves the caller's parameters as they were.
    p.on_update_fn = [&values](float v) { values.push_back(v); };
    return Tweens().TweenValue(owner, 0, 10, std::move(p));
  }
  // The system dies with its engine; call before starting another one.
  void ResetTweens() { tweens_ = nullptr; }

 private:
  TweenSystem* tweens_ = nullptr;
};

TEST_F(TweenTest, UnstatedEaseIsOutExpoAndTheValueFollowsTheCurve) {
  Start();
  Entity& e = engine->CreateEntity("e");
  std::vector<float> values;
  TweenParams p;
  p.duration = 1;
  Track(e, values, p);
  Frames(4, 0.25f);
  // Ten times the out-expo curve: the first value is 10 * (1 - 2^-2.5) = 8.232233. The plain
  // formula would end at about 9.990, so the last value also shows that a tween finishes exactly
  // on its target.
  EXPECT_THAT(values, Pointwise(FloatNear(1e-4f), std::vector<float>{8.232233f, 9.6875f, 9.944757f, 10}));
}

struct LoopCase {
  LoopType loop;
  float step;
  std::vector<float> values;
};

TEST_F(TweenTest, LoopsCarryTheLeftoverIntoTheNextPass) {
  // A pass that ends exactly on a step wraps at once, so the fourth value of the plain loop is 0
  // and not 10. For ping-pong at 0.4 s, 1.2 s is 0.2 s into the way back, giving 10 - 2 = 8, and
  // 1.6 s gives 4.
  const LoopCase cases[] = {
      // Two full back-and-forth cycles.
      {LoopType::PingPong, 0.25f, {2.5f, 5, 7.5f, 10, 7.5f, 5, 2.5f, 0, 2.5f, 5, 7.5f, 10, 7.5f, 5, 2.5f, 0}},
      {LoopType::Loop, 0.25f, {2.5f, 5, 7.5f, 0, 2.5f, 5, 7.5f, 0}},
      // 1.2 s into a 1 s pass is 0.2 s into the next one, not its start.
      {LoopType::Loop, 0.4f, {4, 8, 2, 6}},
      {LoopType::PingPong, 0.4f, {4, 8, 8, 4}},
  };
  for (const LoopCase& c : cases) {
    Start();
    Entity& e = engine->CreateEntity("e");
    std::vector<float> values;
    TweenParams p;
    p.duration = 1;
    p.ease = Ease::Linear;
    p.loop = c.loop;
    Track(e, values, p);
    // One frame for each expected value; a missing or extra update would change the length and
    // fail the comparison.
    Frames(static_cast<int>(c.values.size()), c.step);
    EXPECT_THAT(values, Pointwise(FloatNear(1e-4f), c.values))
        << (c.loop == LoopType::Loop ? "loop" : "ping-pong") << " stepping " << c.step;
    // The next pass calls Start again, and without this Tweens would hand out the system of the
    // previous engine.
    ResetTweens();
  }
}

TEST_F(TweenTest, DelayWaitsAndHandsTheRestOfItsFrameToTheTween) {
  Start();
  Entity& e = engine->CreateEntity("e");
  std::vector<float> values;
  TweenParams p;
  p.duration = 1;
  p.delay = 0.5f;
  p.ease = Ease::Linear;
  Track(e, values, p);
  Frames(1, 0.3f);
  EXPECT_THAT(values, IsEmpty());
  Frames(1, 0.3f);  // 0.2 s of delay left, 0.1 s of tween
  Frames(1, 0.3f);
  // The values belong to 0.1 s and 0.4 s of tween time, and the frame spent wholly in the delay
  // sends no update.
  EXPECT_THAT(values, Pointwise(FloatNear(1e-4f), std::vector<float>{1, 4}));
}

TEST_F(TweenTest, CompletionCallsTheNamedMethodOnceWithItsArgument) {
  Start();
  Entity& owner = engine->CreateEntity("owner");
  Entity& listener = engine->CreateEntity("listener");
  Probe* on_owner = owner.Add<Probe>();
  Probe* on_listener = listener.Add<Probe>();
  TweenParams done;
  done.duration = 0.5f;
  done.on_complete = "Ping";
  // No callback target is set, so the completion call goes to the owner.
  Tweens().TweenValue(owner, 0, 1, done);
  TweenParams scaled;
  scaled.duration = 0.5f;
  scaled.callback_target = listener.handle();
  scaled.on_complete = "SetScale";
  scaled.complete_arg = 3;  // a whole number for a float method
  Tweens().MoveLocalTo(owner, Vec3(1, 0, 0), scaled);

  // Three steps reach 0.375 s and the fourth reaches 0.5 s. 0.125 is exact in binary, so rounding
  // cannot shift the completion by a frame.
  Frames(3, 0.125f);
  EXPECT_EQ(on_owner->pings, 0);
  EXPECT_EQ(on_listener->scale_arg, -1);
  Frames(1, 0.125f);
  EXPECT_EQ(on_owner->pings, 1);
  EXPECT_FLOAT_EQ(on_listener->scale_arg, 3.0f);
  EXPECT_EQ(on_listener->pings, 0) << "the callback goes to its target only";
  // Another full second shows that the call is not repeated and that finished tweens leave the
  // list.
  Frames(8, 0.125f);
  EXPECT_EQ(on_owner->pings, 1);
  EXPECT_EQ(Tweens().count(), 0u);
}

TEST_F(TweenTest, UpdateCallbackMayStartAnotherTween) {
  Start();
  Entity& e = engine->CreateEntity("e");
  Probe* probe = e.Add<Probe>();
  e.Add<Probe>();  // a second receiver: the message is delivered twice, by the same name
  int started = 0;
  TweenParams p;
  p.duration = 1;
  p.ease = Ease::Linear;
  p.on_update = "SetScale";
  p.on_update_fn = [&](float) {
    // Growing the tween list while it is being walked; the follow-up runs a frame later.
    TweenParams next;
    next.duration = 1;
    next.on_update = "SetCount";
    Tweens().TweenValue(e, 0, 8, next);
    ++started;
  };
  Tweens().TweenValue(e, 0, 10, p);
  Frames(1, 0.25f);
  // Counts runs of the function callback, which is called once per update even though the named
  // message reaches two Probes.
  EXPECT_EQ(started, 1);
  EXPECT_FLOAT_EQ(probe->scale_arg, 2.5f);
  Frames(1, 0.25f);
  EXPECT_EQ(started, 2);
  EXPECT_FLOAT_EQ(probe->scale_arg, 5.0f);
  // The follow-up tween runs from 0 to 8, and its float value is converted for SetCount, which
  // takes an int.
  EXPECT_GE(probe->count_arg, 0);
}

TEST_F(TweenTest, RemovingAnEntitysTweensLeavesOthersRunning) {
  Start();
  Entity& a = engine->CreateEntity("a");
  Entity& b = engine->CreateEntity("b");
  TweenParams p;
  p.duration = 1;
  p.ease = Ease::Linear;
  Tweens().MoveLocalTo(a, Vec3(10, 0, 0), p);
  Tweens().ScaleTo(a, Vec3(3), p);
  Tweens().MoveLocalTo(b, Vec3(10, 0, 0), p);
  Frames(1, 0.25f);
  Tweens().RemoveTweens(a);
  EXPECT_FALSE(Tweens().HasTweens(a));
  EXPECT_TRUE(Tweens().HasTweens(b));
  Frames(1, 0.25f);
  // Removal leaves a where its single step had put it, neither set back nor moved to the end: 0.25
  // * 10 = 2.5, and a scale of 1 + 0.25 * 2 = 1.5. b takes its second step to 5.
  EXPECT_NEAR(a.local_position().x, 2.5f, 1e-4f);
  EXPECT_NEAR(a.local_scale().x, 1.5f, 1e-4f);
  EXPECT_NEAR(b.local_position().x, 5.0f, 1e-4f);

  // Destroying the owner ends its tweens too.
  engine->Destroy(b);
  Frames(2, 0.25f);
  EXPECT_EQ(Tweens().count(), 0u);
}

TEST_F(TweenTest, FrozenAtTimeScaleZero) {
  Start();
  Entity& e = engine->CreateEntity("e");
  TweenParams p;
  p.duration = 1;
  p.ease = Ease::Linear;
  p.delay = 0.25f;
  Tweens().MoveLocalTo(e, Vec3(10, 0, 0), p);
  // The first step uses up the delay and the second moves a quarter of the way.
  Frames(2, 0.25f);
  EXPECT_NEAR(e.local_position().x, 2.5f, 1e-4f);
  engine->set_time_scale(0);
  // Five seconds of steps, which would finish the tween if it did not follow the time scale.
  Frames(20, 0.25f);
  EXPECT_NEAR(e.local_position().x, 2.5f, 1e-4f);
  engine->set_time_scale(1);
  Frames(1, 0.25f);
  // One more step adds just another quarter, so the frozen time is not caught up on.
  EXPECT_NEAR(e.local_position().x, 5.0f, 1e-4f);
}

}  // namespace
}  // namespace vantage::test
