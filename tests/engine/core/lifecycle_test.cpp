/*
 * Checks the order in which components are told of creation, enabling, first activity, frames,
 * disabling and destruction, and how a component class keeps a pointer to its single instance. The
 * lifecycle tests step an engine by hand and compare the shared Journal, where Probe components
 * write "label:hook" lines, with an exact list. Clearing the Journal between steps limits a
 * comparison to what the latest step caused. Component classes are registered in the fixture
 * constructors, so before Start and any scene load. The single-instance tests read static pointers
 * instead, which outlive an engine and are therefore reset by their fixture.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core_test_support.h"

namespace vantage::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sets its state in OnCreated; a reader that looks too early sees the default.
class Source : public Component {
 public:
  void OnCreated() override { ready = 42; }
  int ready = 0;
};

class Reader : public Component {
 public:
  // Exposes the reference by name so that scene data can fill it; nothing in the tests assigns it
  // directly.
  static void Bind(ClassBuilder<Reader>& c) { c.Field("source", &Reader::source); }
  Ref<Source> source;
  int seen = -1;
  void OnFirstActive() override { seen = source ? source->ready : -2; }
};

class LifecycleTest : public CoreTest {
 protected:
  LifecycleTest() {
    registry.Add<Source>("Source");
    registry.Add<Reader>("Reader");
  }
};

TEST_F(LifecycleTest, InactiveEntityIsCreatedOnlyWhenFirstActivated) {
  Start();
  ASSERT_TRUE(engine->LoadFirstScene("lifecycle"));
  Frames(3);
  Entity* hidden = engine->FindEntity("hidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->Get<Probe>()->created());
  // With position 0, rfind can match only at the start of the line, so this is a prefix test. It
  // also rejects lines of hidden_child, whose label begins the same way.
  for (const auto& line : Journal()) EXPECT_EQ(line.rfind("hidden", 0), std::string::npos) << line;
  EXPECT_EQ(ProbeOn("shown")->frames, 3);

  Journal().clear();
  // The hooks run inside SetActive, before it returns, which is why the Journal is compared
  // without stepping a frame.
  hidden->SetActive(true);
  // Parent first, each component created then enabled before the next entity starts.
  EXPECT_THAT(Journal(), ElementsAre("hidden:created", "hidden:enabled", "hidden_child:created",
                                     "hidden_child:enabled"));
  Journal().clear();
  Frames(1);
  // Both first-active calls come ahead of all per-frame calls, even that of shown, which has been
  // running for three frames already.
  EXPECT_THAT(Journal(), ElementsAre("hidden:first", "hidden_child:first", "shown:frame", "hidden:frame",
                                     "hidden_child:frame"));
}

TEST_F(LifecycleTest, NeverActivatedEntityGetsNoCallsEvenWhenDestroyed) {
  Start();
  ASSERT_TRUE(engine->LoadFirstScene("lifecycle"));
  Frames(1);
  Journal().clear();
  // Components that were never created have nothing to undo, so neither teardown hook may fire,
  // yet the entity itself must be gone afterwards.
  engine->Destroy(*engine->FindEntity("hidden"));
  Frames(1);
  EXPECT_THAT(JournalOf("destroyed"), IsEmpty());
  EXPECT_THAT(JournalOf("disabled"), IsEmpty());
  EXPECT_EQ(engine->FindEntity("hidden"), nullptr);
}

TEST_F(LifecycleTest, CreatedEnabledFirstActiveThenFrames) {
  Start();
  Entity& e = engine->CreateEntity("e");
  Probe* first = e.Add<Probe>();
  // Add on an active entity runs both hooks before it returns, so these lines still carry the
  // default label "probe"; the names a and b show up only from the first frame on.
  EXPECT_THAT(Journal(), ElementsAre("probe:created", "probe:enabled"));
  first->label = "a";
  Probe* second = e.Add<Probe>();
  second->label = "b";
  EXPECT_EQ(first->frames, 0);
  Frames(2);
  EXPECT_THAT(Journal(), ElementsAre("probe:created", "probe:enabled", "probe:created", "probe:enabled", "a:first",
                                     "b:first", "a:frame", "b:frame", "a:frame", "b:frame"));
}

TEST_F(LifecycleTest, FirstActiveSeesStateSetByLaterComponentsOfTheSameLoad) {
  Start();
  ASSERT_TRUE(engine->LoadFirstScene("lifecycle"));
  Frames(1);
  auto* reader = engine->FindEntity("reader")->Get<Reader>();
  // 42 means that OnFirstActive waited until Source had been created. 0 would mean it ran too
  // early, -2 that the reference was empty, and -1 that the hook never ran.
  EXPECT_EQ(reader->seen, 42);
}

TEST_F(LifecycleTest, EnableAndDisableFireOnlyOnRealChanges) {
  Start();
  Entity& parent = engine->CreateEntity("parent");
  Entity& child = engine->CreateEntity("child", &parent);
  Probe* p = child.Add<Probe>();
  // One frame gets creation and first-active calls out of the way, so that the Journal then holds
  // nothing but real changes.
  Frames(1);
  Journal().clear();

  p->set_enabled(false);
  p->set_enabled(false);
  EXPECT_THAT(Journal(), ElementsAre("probe:disabled"));
  Journal().clear();

  // A disabled component does not wake with its entity, nor sleep with it again.
  parent.SetActive(false);
  parent.SetActive(true);
  EXPECT_THAT(Journal(), IsEmpty());

  p->set_enabled(true);
  p->set_enabled(true);
  EXPECT_THAT(Journal(), ElementsAre("probe:enabled"));
  Journal().clear();

  // Inactive child under a parent that toggles: no change of its state, no calls.
  child.SetActive(false);
  parent.SetActive(false);
  parent.SetActive(true);
  // Nor does switching the component itself while its entity is asleep.
  p->set_enabled(false);
  p->set_enabled(true);
  // Five switches leave one line: child.SetActive(false) was the only one that changed whether the
  // component was running.
  EXPECT_THAT(Journal(), ElementsAre("probe:disabled"));
  Journal().clear();

  child.SetActive(true);
  Frames(1);
  // Re-enabled: OnEnabled again but first-active stays once.
  EXPECT_THAT(Journal(), ElementsAre("probe:enabled", "probe:frame"));
}

TEST_F(LifecycleTest, DestroyDisablesThenDestroysTheSubtreeAtFrameEnd) {
  Start();
  Entity& parent = engine->CreateEntity("parent");
  parent.Add<Probe>()->label = "root";
  Entity& child = engine->CreateEntity("child", &parent);
  child.Add<Probe>()->label = "kid";
  EntityRef parent_ref(&parent);
  Ref<Probe> kid_ref(child.Get<Probe>());
  const std::size_t before = engine->live_entity_count();
  Frames(1);
  Journal().clear();

  engine->Destroy(parent);
  EXPECT_TRUE(parent_ref) << "destruction waits for the end of the frame";
  Frames(1);
  // Both entities still get their frame call. Then the whole subtree is disabled before any of it
  // is destroyed, parent ahead of child in both passes.
  EXPECT_THAT(Journal(), ElementsAre("root:frame", "kid:frame", "root:disabled", "kid:disabled", "root:destroyed",
                                     "kid:destroyed"));
  EXPECT_FALSE(parent_ref);
  EXPECT_EQ(parent_ref.get(), nullptr);
  EXPECT_FALSE(kid_ref);
  // Two fewer, because destroying the parent takes the child with it.
  EXPECT_EQ(engine->live_entity_count(), before - 2);
  // The freed slot is reused with a new generation: the old refs stay null.
  Entity& next = engine->CreateEntity("next");
  (void)next;
  EXPECT_FALSE(parent_ref);
  EXPECT_FALSE(kid_ref);
}

}  // namespace
}  // namespace vantage::test

namespace vantage::test {
namespace {

// The two rules the game's controllers use.
class CreatedInstance : public Component {
 public:
  static inline CreatedInstance* Instance = nullptr;
  static void Bind(ClassBuilder<CreatedInstance>& c) {
    // Creation overwrites the pointer whatever it held, while enabling fills it only when it is
    // null. Disabling clears it only if it points at the component being disabled.
    c.SingleInstance(&Instance, InstanceRule::kSetOnCreate | InstanceRule::kTakeOnEnableIfEmpty |
                                    InstanceRule::kClearOnDisable);
  }
  CreatedInstance* seen_in_created = nullptr;
  // Keeps the pointer as the hook finds it, to show that it was set before OnCreated was called.
  void OnCreated() override { seen_in_created = Instance; }
};

class EnabledInstance : public Component {
 public:
  static inline EnabledInstance* Instance = nullptr;
  static void Bind(ClassBuilder<EnabledInstance>& c) {
    // Without the if-empty rule, enabling overwrites the pointer even while another enabled
    // component holds it.
    c.SingleInstance(&Instance, InstanceRule::kSetOnEnable | InstanceRule::kClearOnDisable);
  }
};

class SingleInstanceTest : public CoreTest {
 protected:
  SingleInstanceTest() {
    registry.Add<CreatedInstance>("CreatedInstance");
    registry.Add<EnabledInstance>("EnabledInstance");
  }
  // The pointers are static, so without this reset the next test could start with one that refers
  // to a component of an engine already gone.
  ~SingleInstanceTest() override {
    CreatedInstance::Instance = nullptr;
    EnabledInstance::Instance = nullptr;
  }
};

TEST_F(SingleInstanceTest, SetOnCreateTakenWhenEmptyClearedOnDisableAndDestroy) {
  Start();
  Entity& a = engine->CreateEntity("a");
  auto* first = a.Add<CreatedInstance>();
  EXPECT_EQ(first->seen_in_created, first) << "set before the class's own creation hook runs";
  Entity& b = engine->CreateEntity("b");
  auto* second = b.Add<CreatedInstance>();
  EXPECT_EQ(CreatedInstance::Instance, second) << "the last one created wins";

  a.SetActive(false);
  EXPECT_EQ(CreatedInstance::Instance, second) << "disabling another one leaves the instance alone";
  b.SetActive(false);
  EXPECT_EQ(CreatedInstance::Instance, nullptr);
  a.SetActive(true);
  EXPECT_EQ(CreatedInstance::Instance, first) << "taken on enable when empty";
  b.SetActive(true);
  EXPECT_EQ(CreatedInstance::Instance, first) << "not taken when there is one";

  // With b asleep, a is the one holding the pointer, so the null at the end has to come from
  // destroying a.
  b.SetActive(false);
  engine->Destroy(b);
  engine->Destroy(a);
  Frames(1);
  EXPECT_EQ(CreatedInstance::Instance, nullptr) << "a destroyed instance never stays registered";
}

TEST_F(SingleInstanceTest, SetOnEnableTakesOverAndDestroyClears) {
  Start();
  Entity& a = engine->CreateEntity("a");
  auto* first = a.Add<EnabledInstance>();
  Entity& b = engine->CreateEntity("b");
  auto* second = b.Add<EnabledInstance>();
  EXPECT_EQ(EnabledInstance::Instance, second);
  // Switching a off leaves second in place, since a does not hold the pointer; switching it on
  // again takes the pointer from second, which is still enabled.
  a.SetActive(false);
  a.SetActive(true);
  EXPECT_EQ(EnabledInstance::Instance, first);
  engine->Destroy(a);
  Frames(1);
  // second is still enabled but does not move up: the pointer is filled on an enable, not when it
  // falls empty.
  EXPECT_EQ(EnabledInstance::Instance, nullptr);
}

}  // namespace
}  // namespace vantage::test
