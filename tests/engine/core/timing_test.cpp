// Scheduled calls and sequences, stepped by hand at 1/60 s with both sides of each due time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core_test_support.h"

namespace vantage::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr float kFrame = 1.0f / 60;

// Writes "<name>@<frame>" for every call, so tests read when and in which order.
class Clock : public Component {
 public:
  // Schedule and CancelScheduled take a method's name, so the methods used that way are registered
  // here under theirs.
  static void Bind(ClassBuilder<Clock>& c) {
    c.Method("A", &Clock::A).Method("B", &Clock::B).Method("C", &Clock::C);
    c.Method("Chain", &Clock::Chain).Method("CancelB", &Clock::CancelB);
  }
  std::string label = "clock";
  void A() { Note("A"); }
  void B() { Note("B"); }
  void C() { Note("C"); }
  // Makes a zero-delay call from inside a scheduled call, to show that A waits for the next frame
  // and does not run in the same pass.
  void Chain() {
    Note("Chain");
    Schedule("A", 0);
  }
  void CancelB() {
    Note("CancelB");
    CancelScheduled("B");
  }
  void OnFrame() override {
    if (schedule_from_frame) {
      // Cleared first, so that B is scheduled once and not on each later frame.
      schedule_from_frame = false;
      Note("frame");
      Schedule("B", 0);
    }
  }
  bool schedule_from_frame = false;

  // --- sequences
  Sequence WaitThenNote(float seconds) {
    Note("wait");
    co_await WaitSeconds(seconds);
    Note("waited");
  }
  // Notes before it waits, so a count of 3 ticks on the frame it starts in and on the two after
  // it.
  Sequence CountFrames(int n) {
    for (int i = 0; i < n; ++i) {
      Note("tick");
      co_await NextFrame{};
    }
  }
  Sequence SwitchOwnEntityOff() {
    co_await NextFrame{};
    // Deactivates the entity from inside its own running sequence. The wait that follows is never
    // resumed, so the last note must not appear.
    entity().SetActive(false);
    co_await NextFrame{};
    Note("resumed after switching off");
  }

 private:
  void Note(const char* what) {
    Journal().push_back(label + ":" + what + "@" + std::to_string(time().frame));
  }
};

class TimingTest : public CoreTest {
 protected:
  TimingTest() { registry.Add<Clock>("Clock"); }
  Clock& MakeClock(const char* name = "clock") {
    Entity& e = engine->CreateEntity(name);
    Clock* c = e.Add<Clock>();
    // Each clock starts with the label "clock", so it gets its own here; otherwise the lines of
    // two clocks could not be told apart.
    c->label = name;
    return *c;
  }
};

TEST_F(TimingTest, ScheduledCallStandsStillAtTimeScaleZeroAndRunsOnAfter) {
  Start();
  Clock& c = MakeClock();
  Frames(6);  // the delay counts from when the call is made, not from the start
  c.Schedule("A", 0.5f);
  engine->set_time_scale(0);
  Frames(120);
  EXPECT_THAT(Journal(), IsEmpty());
  EXPECT_TRUE(c.IsScheduled("A"));
  engine->set_time_scale(1);
  Frames(29);
  EXPECT_THAT(Journal(), IsEmpty());
  Frames(1);
  // The frame number keeps counting while time is frozen: 6 frames before, 120 at scale zero and
  // the 30 that make up 0.5 s give frame 156. One frame earlier the call is still pending.
  EXPECT_THAT(Journal(), ElementsAre("clock:A@156"));
  EXPECT_FALSE(c.IsScheduled("A"));
}

// Interface clicks arrive in PreFrame, before the frame's scheduled calls run.
class ScheduleBeforeCalls final : public System {
 public:
  // Keeps a reference to the clock, which therefore has to be alive when the chosen frame comes.
  ScheduleBeforeCalls(Clock& clock, std::int64_t frame) : clock_(clock), frame_(frame) {}
  const char* name() const override { return "schedule before calls"; }
  void PreFrame(Engine& engine) override {
    if (engine.time().frame == frame_) clock_.Schedule("C", 0);
  }

 private:
  Clock& clock_;
  std::int64_t frame_;
};

TEST_F(TimingTest, ZeroDelayRunsOnTheNextFrameWhereverItIsMade) {
  Start();
  Clock& c = MakeClock();
  engine->AddSystem(std::make_unique<ScheduleBeforeCalls>(c, 3));
  c.Schedule("Chain", 0);  // made before the first frame
  Frames(1);
  c.schedule_from_frame = true;
  // Chain runs on frame 1 and its A on frame 2. OnFrame of frame 2 makes B for frame 3, and
  // PreFrame of frame 3 makes C, which waits for frame 4 although the calls of frame 3 have yet to
  // run.
  Frames(3);
  // Made inside a scheduled call, a per-frame call and a PreFrame hook: each waits a frame.
  EXPECT_THAT(Journal(), ElementsAre("clock:Chain@1", "clock:A@2", "clock:frame@2", "clock:B@3", "clock:C@4"));
}

TEST_F(TimingTest, CallsDueTogetherRunByDueTimeThenInTheOrderMade) {
  Start();
  Clock& first = MakeClock("first");
  Clock& second = MakeClock("second");
  first.Schedule("C", 0.3f);
  second.Schedule("B", 0.1f);
  first.Schedule("A", 0.1f);
  second.Schedule("A", 0.1f);
  // One long step makes all four due at once. C was made first but is due at 0.3 s, so it runs
  // last; the three due at 0.1 s keep the order they were made in, across both clocks.
  engine->Step(0.5f);
  EXPECT_THAT(Journal(), ElementsAre("second:B@1", "first:A@1", "second:A@1", "first:C@1"));

  // Enough calls that an unstable sort would shuffle the ties.
  Journal().clear();
  std::vector<std::string> expected_early, expected_late;
  for (int i = 0; i < 40; ++i) {
    Clock& c = MakeClock("many");
    c.label = "c" + std::to_string(i);
    // Every third call is early, which mixes 14 early calls with 26 late ones in the order of
    // making.
    const bool early = i % 3 == 0;
    c.Schedule("A", early ? 0.05f : 0.1f);
    (early ? expected_early : expected_late).push_back(c.label + ":A@2");
  }
  engine->Step(0.5f);
  expected_early.insert(expected_early.end(), expected_late.begin(), expected_late.end());
  EXPECT_EQ(Journal(), expected_early);
}

TEST_F(TimingTest, CancelByNameLeavesOtherCallsAndHoldsWithinTheSameFrame) {
  Start();
  Clock& c = MakeClock();
  Clock& other = MakeClock("other");
  c.Schedule("A", 0.1f);
  c.Schedule("B", 0.1f);
  other.Schedule("A", 0.1f);
  // Cancelling goes by component and name together: B on this clock and A on the other one both
  // stay.
  c.CancelScheduled("A");
  EXPECT_FALSE(c.IsScheduled("A"));
  EXPECT_TRUE(other.IsScheduled("A"));
  engine->Step(0.2f);
  EXPECT_THAT(Journal(), ElementsAre("clock:B@1", "other:A@1"));

  // B is due in the same frame as the call that cancels it, and made after it.
  Journal().clear();
  c.Schedule("CancelB", 0.1f);
  c.Schedule("B", 0.1f);
  engine->Step(0.2f);
  EXPECT_THAT(Journal(), ElementsAre("clock:CancelB@2"));

  Journal().clear();
  c.Schedule("A", 0.1f);
  c.Schedule("B", 0.2f);
  c.CancelAllScheduled();
  engine->Step(1);
  EXPECT_THAT(Journal(), IsEmpty());
}

TEST_F(TimingTest, ScheduledCallsEndWithTheirScene) {
  Start();
  ASSERT_TRUE(engine->LoadFirstScene("timers"));
  Clock& kept = MakeClock("kept");
  // Marks the entity to survive the load, so its call shows that the load drops only the calls of
  // the scene that goes.
  kept.entity().KeepAcrossLoads();
  engine->FindEntity("clock")->Get<Clock>()->Schedule("A", 0.5f);
  kept.Schedule("A", 0.5f);
  Frames(10);
  // A fresh copy of the same scene: the old call must not reach the new clock.
  engine->LoadScene("timers");
  Frames(1);
  ASSERT_NE(engine->FindEntity("clock"), nullptr);
  Frames(30);
  // The kept call fires on frame 30, just as if there had been no load. The 41 frames run here
  // pass the due time of the old clock's call as well, so its absence means that it was dropped.
  EXPECT_THAT(Journal(), ElementsAre("kept:A@30"));
}

TEST_F(TimingTest, DestroyAfterDelayCountsGameTime) {
  Start();
  Entity& e = engine->CreateEntity("doomed");
  EntityRef ref(&e);
  engine->Destroy(e, 0.5f);
  Frames(20);
  engine->set_time_scale(0);
  Frames(60);
  engine->set_time_scale(1);
  // 20 frames before the freeze and 9 after it make 29 of the 30 that 0.5 s take; the 60 frozen
  // ones do not count.
  Frames(9);
  EXPECT_TRUE(ref);
  Frames(1);
  EXPECT_FALSE(ref);
}

TEST_F(TimingTest, WaitSecondsCountsGameTimeAndNextFrameDoesNot) {
  Start();
  Clock& c = MakeClock();
  c.StartSequence(c.WaitThenNote(0.5f));
  EXPECT_THAT(Journal(), ElementsAre("clock:wait@0")) << "a sequence runs at once up to its first wait";
  engine->set_time_scale(0);
  Frames(60);
  // Waiting for the next frame goes by frames, not by time, so this sequence ticks at scale zero
  // while the other one stands still.
  c.StartSequence(c.CountFrames(3));
  Frames(3);
  EXPECT_THAT(Journal(), ElementsAre("clock:wait@0", "clock:tick@60", "clock:tick@61", "clock:tick@62"));
  Journal().clear();
  engine->set_time_scale(1);
  Frames(29);
  EXPECT_THAT(Journal(), IsEmpty());
  Frames(1);
  // 63 frozen frames and then the 30 that 0.5 s take.
  EXPECT_THAT(Journal(), ElementsAre("clock:waited@93"));
}

TEST_F(TimingTest, ZeroWaitResumesOnTheNextFrame) {
  Start();
  Clock& c = MakeClock();
  Frames(1);
  c.StartSequence(c.WaitThenNote(0));
  Frames(1);
  // A zero wait still gives up the current frame; it does not run straight on.
  EXPECT_THAT(Journal(), ElementsAre("clock:wait@1", "clock:waited@2"));
}

TEST_F(TimingTest, DeactivationEndsASequenceForGood) {
  Start();
  Clock& c = MakeClock();
  Entity& parent = engine->CreateEntity("parent");
  Clock* nested = engine->CreateEntity("nested", &parent).Add<Clock>();
  nested->label = "nested";
  c.StartSequence(c.WaitThenNote(0.1f));
  c.StartSequence(c.CountFrames(100));
  nested->StartSequence(nested->CountFrames(100));
  Frames(2);
  c.entity().SetActive(false);
  // Switching back on at once must not bring the sequences back. The 60 frames that follow would
  // otherwise show "waited", due after 0.1 s, and more ticks.
  c.entity().SetActive(true);
  parent.SetActive(false);  // through a parent as well
  parent.SetActive(true);
  Frames(60);
  EXPECT_THAT(Journal(), ElementsAre("clock:wait@0", "clock:tick@0", "nested:tick@0", "clock:tick@1",
                                     "nested:tick@1", "clock:tick@2", "nested:tick@2"));
}

TEST_F(TimingTest, SequenceThatSwitchesOffItsOwnEntityEndsCleanly) {
  Start();
  Clock& c = MakeClock();
  Clock& other = MakeClock("other");
  c.StartSequence(c.SwitchOwnEntityOff());
  other.StartSequence(other.CountFrames(4));
  // One frame more than the neighbour has ticks, so that it also runs to its end.
  Frames(5);
  EXPECT_FALSE(c.entity().active_self());
  // The neighbour in the sequence list runs on untouched.
  EXPECT_THAT(Journal(), ElementsAre("other:tick@0", "other:tick@1", "other:tick@2", "other:tick@3"));
}

TEST_F(TimingTest, DestroyedOwnerEndsItsSequences) {
  Start();
  Clock& c = MakeClock();
  c.StartSequence(c.CountFrames(10));
  engine->Destroy(c.entity());
  Frames(3);
  // It lives to the end of the frame that destroys it.
  EXPECT_THAT(Journal(), ElementsAre("clock:tick@0", "clock:tick@1"));
}

}  // namespace
}  // namespace vantage::test
