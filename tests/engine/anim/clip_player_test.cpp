// The clip player on a rifle prop loaded from a scene: Rifle/{Bolt, Magazine}, with the
// fire (0.3 s), reload (2 s), ready (0.5 s, event at its end) and spin (looping) clips.
#include <gtest/gtest.h>

#include "tests/engine/anim/anim_fixture.h"

namespace vantage {
namespace {

using anim_test::AnimWorld;
using anim_test::ClipHolder;
using anim_test::LogCapture;
using anim_test::ShotCounter;

// Each test gets its own world with the props scene freshly loaded. The entity and component
// pointers are borrowed from that scene, so they are valid only while world_ lives.
class ClipPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the null pointers below are
    // never used when the scene fails to load.
    ASSERT_TRUE(world_.engine().LoadFirstScene("props")) << world_.engine().content_error();
    rifle_ = world_.engine().FindEntity("Rifle");
    player_ = rifle_->Get<ClipPlayer>();
    bolt_ = rifle_->FindChild("Bolt");
  }
  AnimWorld world_;
  Entity* rifle_ = nullptr;
  Entity* bolt_ = nullptr;
  ClipPlayer* player_ = nullptr;
};

TEST_F(ClipPlayerTest, PlaysAClipToItsEndAndReportsLengthTimeAndPlaying) {
  EXPECT_FLOAT_EQ(player_->Length("reload"), 2.0f);
  EXPECT_FLOAT_EQ(player_->Length("fire"), 0.3f);
  EXPECT_FALSE(player_->IsPlaying());
  ASSERT_TRUE(player_->Play("fire"));
  EXPECT_TRUE(player_->IsPlaying());
  EXPECT_TRUE(player_->IsPlaying("fire"));
  EXPECT_EQ(player_->playing_clip(), "fire");
  world_.Frames(9);  // 0.15 s: the bolt is all the way back
  EXPECT_NEAR(player_->GetTime("fire"), 0.15f, 1e-4f);
  EXPECT_NEAR(bolt_->local_position().z, -0.1f, 1e-4f);
  world_.Frames(8);  // 0.283 s
  EXPECT_TRUE(player_->IsPlaying());
  // 19 frames at 60 a second make 0.317 s, just past the 0.3 s length. The 17 frames before were
  // just short of it.
  world_.Frames(2);  // past 0.3 s: it ends on its last frame
  EXPECT_FALSE(player_->IsPlaying());
  // Ending on its own rewinds the clip, so the time reads 0 and not 0.3.
  EXPECT_FLOAT_EQ(player_->GetTime("fire"), 0);
  EXPECT_NEAR(bolt_->local_position().z, 0, 1e-5f);
}

TEST_F(ClipPlayerTest, SpeedAndTimeShortenAPlay) {
  player_->SetSpeed("fire", 2);
  EXPECT_FLOAT_EQ(player_->GetSpeed("fire"), 2);
  player_->Play("fire");
  // 8 frames are 0.133 s, which is 0.267 s of clip time at speed 2; two more frames bring it to
  // 0.333 s.
  world_.Frames(8);
  EXPECT_TRUE(player_->IsPlaying());
  world_.Frames(2);  // past 0.15 s: at double speed that covers the 0.3 s clip
  EXPECT_FALSE(player_->IsPlaying());

  // A time set before Play is where the play starts: 1.5 + 0.4 gives 1.9 s, and another 0.15 s
  // passes the 2 s end.
  player_->SetTime("reload", 1.5f);
  player_->Play("reload");
  world_.Run(0.4f);
  EXPECT_TRUE(player_->IsPlaying("reload"));
  EXPECT_NEAR(player_->GetTime("reload"), 1.9f, 1e-3f);
  world_.Run(0.15f);
  EXPECT_FALSE(player_->IsPlaying());

  LogCapture log;
  player_->SetSpeed("fire", -1);
  // The refused value leaves the earlier speed of 2 in place instead of being clamped to 0.
  EXPECT_FLOAT_EQ(player_->GetSpeed("fire"), 2);
  EXPECT_TRUE(log.Has("Rifle", "the speed must be 0 or more"));
}

TEST_F(ClipPlayerTest, PlayStopsOtherClipsAndStopRewinds) {
  player_->Play("reload");
  world_.Run(0.5f);
  player_->Play("spin");
  EXPECT_FALSE(player_->IsPlaying("reload"));
  EXPECT_FLOAT_EQ(player_->GetTime("reload"), 0);
  world_.Run(0.25f);
  EXPECT_NEAR(WrapAngle180(rifle_->local_euler().y), 45, 0.1f);
  world_.Run(1.0f);  // a looping clip plays on
  EXPECT_TRUE(player_->IsPlaying("spin"));
  // The looping time wraps: 1.25 s of play in total reads as 0.25 s again.
  EXPECT_NEAR(player_->GetTime("spin"), 0.25f, 1e-3f);
  const Quat pose = rifle_->local_rotation();
  player_->Stop();
  EXPECT_FALSE(player_->IsPlaying());
  EXPECT_FLOAT_EQ(player_->GetTime("spin"), 0);
  // The frames give the player a chance to write to the transform, which would show if Stop had
  // left it animating.
  world_.Frames(2);
  EXPECT_EQ(rifle_->local_rotation(), pose);  // stopping leaves the pose alone
}

TEST_F(ClipPlayerTest, EndEventFiresOnceAndNotWhileDisabled) {
  auto* counter = rifle_->Add<ShotCounter>();
  player_->Play("ready");
  // Twice the 0.5 s length, so an event that fired again after the end would push the count above
  // 1.
  world_.Run(1.0f);
  EXPECT_EQ(counter->ready, 1);

  player_->Play("ready");
  world_.Run(0.25f);
  player_->set_enabled(false);
  world_.Run(1.0f);
  EXPECT_EQ(counter->ready, 1);
  // A disabled player is held, not stopped: the clip still counts as playing but its time stands
  // still. After enabling, 0.25 + 0.3 s passes the 0.5 s end and the event fires a second time.
  EXPECT_TRUE(player_->IsPlaying());
  player_->set_enabled(true);
  world_.Run(0.3f);
  EXPECT_EQ(counter->ready, 2);
}

TEST_F(ClipPlayerTest, UnknownClipIsRefusedWithTheKnownNames) {
  LogCapture log;
  EXPECT_FALSE(player_->Play("fier"));
  EXPECT_FALSE(player_->IsPlaying());
  EXPECT_FLOAT_EQ(player_->Length("fier"), 0);
  EXPECT_TRUE(log.Has("no clip \"fier\"", "fire, ready, reload, spin"));
}

TEST(ClipRefField, NamesOneClipOfAFile) {
  {
    AnimWorld world;
    ASSERT_TRUE(world.engine().LoadFirstScene("props")) << world.engine().content_error();
    // The reference points into a component of this world, so it must not be used outside the
    // enclosing block.
    const ClipRef& fire = world.engine().FindEntity("Rifle")->Get<ClipHolder>()->fire;
    EXPECT_EQ(fire.name(), "fire");
    EXPECT_FLOAT_EQ(fire.length(), 0.3f);
  }
  AnimWorld bad;  // one engine at a time
  EXPECT_FALSE(bad.engine().LoadFirstScene("bad_clip_ref"));
  const std::string& error = bad.engine().content_error();
  EXPECT_NE(error.find("field \"fire\": animations/rifle.json: no clip \"fier\" (clips: fire, ready, reload, spin)"),
            std::string::npos)
      << error;
}

}  // namespace
}  // namespace vantage
