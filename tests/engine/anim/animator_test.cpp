// The animator on a small rig loaded from a scene: Person/Hips/{Head, ArmL}. The
// fixture clips put the variant number in the Hips' z, so a test reads which clip plays.
#include <gtest/gtest.h>

#include "tests/engine/anim/anim_fixture.h"

namespace vantage {
namespace {

using anim_test::AnimWorld;
using anim_test::LogCapture;
using anim_test::ShotCounter;

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.engine().LoadFirstScene("people")) << world_.engine().content_error();
    person_ = world_.engine().FindEntity("Person");
    ASSERT_NE(person_, nullptr);
    animator_ = person_->Get<Animator>();
    hips_ = person_->FindChild("Hips");
    arm_ = hips_->FindChild("ArmL");
    head_ = hips_->FindChild("Head");
  }
  float variant() const { return hips_->local_position().z; }

  AnimWorld world_;
  Entity* person_ = nullptr;
  Entity* hips_ = nullptr;
  Entity* arm_ = nullptr;
  Entity* head_ = nullptr;
  Animator* animator_ = nullptr;
};

TEST_F(AnimatorTest, AnimValPicksTheVariantTheTriggerLeadsTo) {
  struct Case {
    const char* trigger;
    int anim_val;
    const char* state;
    float z;
  };
  const Case cases[] = {{"Idle", 3, "idle_3", 3},     {"Walk", 2, "walk_2", 102}, {"Idle", 10, "idle_10", 10},
                        {"Walk", 10, "walk_10", 110}, {"Idle", 0, "idle_0", 0},   {"Walk", 0, "walk_0", 100},
                        {"Idle", 5, "idle_5", 5}};
  for (const Case& c : cases) {
    animator_->SetInteger("AnimVal", c.anim_val);
    animator_->SetTrigger(c.trigger);
    world_.Run(0.5f);  // past the longest cross-fade
    EXPECT_EQ(animator_->CurrentState(), c.state) << c.trigger << " with AnimVal " << c.anim_val;
    EXPECT_NEAR(variant(), c.z, 1e-4f) << c.trigger << " with AnimVal " << c.anim_val;
  }
}

TEST_F(AnimatorTest, TriggerTransitionsOnceAndIsConsumed) {
  animator_->SetInteger("AnimVal", 4);
  animator_->SetTrigger("Idle");
  world_.Frames(1);
  EXPECT_EQ(animator_->CurrentState(), "idle_4");
  EXPECT_FALSE(animator_->GetTrigger("Idle"));
  // Had the trigger stayed set, the any-state transition would take it back at once.
  ASSERT_TRUE(animator_->Play("idle_0"));
  world_.Run(0.5f);
  EXPECT_EQ(animator_->CurrentState(), "idle_0");

  // A reset trigger never fires; a trigger no transition takes waits for one.
  animator_->SetTrigger("Idle");
  animator_->ResetTrigger("Idle");
  animator_->SetTrigger("Dead");
  world_.Frames(1);
  EXPECT_EQ(animator_->CurrentState(), "dead");
  animator_->SetTrigger("Dead");  // "to_self": false, so it cannot restart the state it is in
  world_.Frames(2);
  EXPECT_TRUE(animator_->GetTrigger("Dead"));
  EXPECT_EQ(animator_->CurrentState(), "dead");
}

TEST_F(AnimatorTest, BoolAndFloatConditionsGateAStateTransition) {
  animator_->SetBool("Gun", true);
  animator_->SetFloat("Pace", 0.8f);
  world_.Frames(3);
  EXPECT_EQ(animator_->CurrentState(), "idle_0");  // the gun holds it
  animator_->SetBool("Gun", false);
  animator_->SetFloat("Pace", 0.5f);  // "greater" is strict
  world_.Frames(3);
  EXPECT_EQ(animator_->CurrentState(), "idle_0");
  animator_->SetFloat("Pace", 0.51f);
  world_.Frames(1);
  EXPECT_EQ(animator_->CurrentState(), "walk_0");
}

TEST_F(AnimatorTest, EventFiresOncePerPassAndNotWhileSwitchedOffOrPaused) {
  auto* counter = person_->Get<ShotCounter>();
  animator_->SetTrigger("ShootPlayer");
  world_.Run(2.0f);  // a 0.5 s looping clip with its event at 0.25: four passes
  EXPECT_EQ(counter->shots, 4);

  animator_->set_enabled(false);
  const Vec3 frozen = hips_->local_position();
  animator_->SetInteger("AnimVal", 2);
  animator_->SetTrigger("Walk");
  world_.Run(1.5f);
  EXPECT_EQ(counter->shots, 4);
  EXPECT_EQ(hips_->local_position(), frozen);
  EXPECT_EQ(animator_->CurrentState(), "shoot");

  // Switched on again it goes on from where it stood.
  animator_->ResetTrigger("Walk");
  animator_->set_enabled(true);
  world_.Run(0.5f);
  EXPECT_EQ(counter->shots, 5);

  world_.engine().set_time_scale(0);
  world_.Run(1.0f);
  EXPECT_EQ(counter->shots, 5);
  world_.engine().set_time_scale(1);
  world_.Run(0.5f);
  EXPECT_EQ(counter->shots, 6);

  // Switching the entity off stops the events just the same.
  person_->SetActive(false);
  world_.Run(1.0f);
  EXPECT_EQ(counter->shots, 6);
}

TEST_F(AnimatorTest, SpeedScalesPlayback) {
  auto* counter = person_->Get<ShotCounter>();
  animator_->speed = 2;
  animator_->SetTrigger("ShootPlayer");
  world_.Run(1.0f);
  EXPECT_EQ(counter->shots, 4);
  animator_->speed = 0;
  world_.Run(1.0f);
  EXPECT_EQ(counter->shots, 4);
}

TEST_F(AnimatorTest, CrossFadeBlendsTheTwoClips) {
  world_.Frames(1);
  animator_->SetInteger("AnimVal", 2);
  animator_->SetTrigger("Walk");  // a 0.2 s fade from idle_0 (z 0) to walk_2 (z 102)
  world_.Frames(1);
  EXPECT_TRUE(animator_->IsInTransition());
  EXPECT_EQ(animator_->CurrentState(), "walk_2");
  EXPECT_NEAR(variant(), 0, 1e-3f);
  world_.Frames(6);
  EXPECT_NEAR(variant(), 51, 0.5f);
  // Interrupted halfway, the next fade starts from the blend shown, not from either end.
  animator_->SetInteger("AnimVal", 0);
  animator_->SetTrigger("Walk");
  world_.Frames(1);
  EXPECT_NEAR(variant(), 51, 0.5f);
  world_.Frames(6);
  EXPECT_NEAR(variant(), 75.5f, 0.8f);
  world_.Run(0.2f);
  EXPECT_FALSE(animator_->IsInTransition());
  EXPECT_NEAR(variant(), 100, 1e-3f);
}

TEST_F(AnimatorTest, ExitTimeWaitsForTheClipToEnd) {
  animator_->SetTrigger("Wave");  // 0.5 s, then back to idle_0
  world_.Frames(1);
  world_.Run(0.4f);
  EXPECT_EQ(animator_->CurrentState(), "wave");
  EXPECT_NEAR(variant(), -3, 1e-4f);
  world_.Run(0.15f);
  EXPECT_EQ(animator_->CurrentState(), "idle_0");
  EXPECT_NEAR(variant(), 0, 1e-4f);
}

TEST_F(AnimatorTest, LayerWeightsBlendOverrideAndAdditiveLayers) {
  struct Case {
    float arms, nod;
    float arm_roll, head_y;
  };
  // Rest: the arm unrotated, the head at 0.5; "aim" rolls the arm 90 degrees, "nod" puts
  // the head at 0.7 (0.2 above rest).
  const Case cases[] = {{0, 0, 0, 0.5f}, {0.5f, 0, 45, 0.5f}, {1, 0, 90, 0.5f}, {0, 1, 0, 0.7f}, {1, 0.5f, 90, 0.6f}};
  for (const Case& c : cases) {
    animator_->SetLayerWeight(1, c.arms);
    animator_->SetLayerWeight(2, c.nod);
    world_.Frames(1);
    EXPECT_NEAR(WrapAngle180(arm_->local_euler().z), c.arm_roll, 1e-2f) << "weights " << c.arms << ", " << c.nod;
    EXPECT_NEAR(head_->local_position().y, c.head_y, 1e-4f) << "weights " << c.arms << ", " << c.nod;
    EXPECT_NEAR(hips_->local_position().y, 1, 1e-4f);  // the base layer's own channels stay its own
  }
  EXPECT_EQ(animator_->FindLayer("Nod"), 2);
  EXPECT_FLOAT_EQ(animator_->GetLayerWeight(2), 0.5f);
  animator_->SetLayerWeight(1, 3);
  EXPECT_FLOAT_EQ(animator_->GetLayerWeight(1), 1);
}

TEST_F(AnimatorTest, NonLoopingClipHoldsItsLastFrame) {
  animator_->SetTrigger("Dead");
  world_.Run(2.0f);
  EXPECT_NEAR(hips_->local_position().y, 0, 1e-4f);
  EXPECT_GE(animator_->NormalizedTime(), 1.0f);
}

TEST_F(AnimatorTest, BadCallsAreLoggedOnceAndChangeNothing) {
  LogCapture log;
  animator_->SetInteger("Animval", 3);
  animator_->SetInteger("Animval", 3);
  animator_->SetBool("AnimVal", true);
  EXPECT_FALSE(animator_->Play("flying"));
  animator_->SetLayerWeight(7, 1);
  EXPECT_EQ(animator_->GetInteger("AnimVal"), 0);
  EXPECT_TRUE(log.Has("Person", "no parameter \"Animval\""));
  EXPECT_TRUE(log.Has("\"AnimVal\" is of kind int, not bool"));
  EXPECT_TRUE(log.Has("no state \"flying\""));
  EXPECT_TRUE(log.Has("no layer 7"));
  EXPECT_EQ(log.lines.size(), 4u);
}

TEST(AnimatorContent, ABrokenAnimationFileStopsTheSceneLoad) {
  AnimWorld world;
  EXPECT_FALSE(world.engine().LoadFirstScene("bad_clip"));
  const std::string& error = world.engine().content_error();
  for (const char* part : {"entity \"Dancer\"", "Animator", "field \"controller\"",
                           "animations/bad_people.json: clip \"sway\": track \"Hips\": position: key 1"})
    EXPECT_NE(error.find(part), std::string::npos) << part << "\nin: " << error;
}

TEST(AnimatorContent, AnimatorAddedInCodeWorksWithParametersSetBeforeItsFirstStep) {
  AnimWorld world;
  LogCapture log;
  Entity& body = world.engine().CreateEntity("Body");
  Entity& hips = world.engine().CreateEntity("Hips", &body);
  auto* animator = body.Add<Animator>();
  std::string error;
  auto controller = world.engine().Service<AnimationLibrary>().LoadController("animations/people", error);
  ASSERT_TRUE(controller) << error;
  animator->SetController(controller);
  animator->SetInteger("AnimVal", 5);
  animator->SetTrigger("Idle");
  world.Frames(1);
  EXPECT_EQ(animator->CurrentState(), "idle_5");
  EXPECT_NEAR(hips.local_position().z, 5, 1e-4f);
  // Parts the rig lacks are named once and skipped.
  EXPECT_TRUE(log.Has("\"Body\"", "no part \"Hips/ArmL\""));
  EXPECT_TRUE(log.Has("\"Body\"", "no part \"Hips/Head\""));
  world.Frames(2);
  EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
}  // namespace vantage
