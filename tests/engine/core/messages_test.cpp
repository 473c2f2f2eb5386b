// Calls by method name: messages to one entity, broadcasts down a subtree, and the
// argument rules every by-name call shares.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core_test_support.h"

namespace vantage::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Builds root with child and sleeper under it and grandchild under child, with one Probe on each
// entity. sleeper is switched off last, after it got its Probe.
class MessagesTest : public CoreTest {
 protected:
  void SetUp() override {
    Start();
    root = &engine->CreateEntity("root");
    child = &engine->CreateEntity("child", root);
    grandchild = &engine->CreateEntity("grandchild", child);
    sleeper = &engine->CreateEntity("sleeper", root);
    for (Entity* e : {root, child, grandchild, sleeper}) e->Add<Probe>();
    sleeper->SetActive(false);
  }
  int Pings(Entity* e) const { return e->Get<Probe>()->pings; }

  Entity* root = nullptr;
  Entity* child = nullptr;
  Entity* grandchild = nullptr;
  Entity* sleeper = nullptr;
};

TEST_F(MessagesTest, SendReachesEveryComponentOfTheEntityThatHasTheMethod) {
  Probe* second = child->Add<Probe>();
  // The call reaches both Probes on child but goes neither up nor down the tree.
  EXPECT_TRUE(child->SendMessage("Ping"));
  EXPECT_EQ(Pings(child), 1);
  EXPECT_EQ(second->pings, 1);
  EXPECT_EQ(Pings(root), 0);
  EXPECT_EQ(Pings(grandchild), 0);
}

TEST_F(MessagesTest, MissingReceiverIsAnErrorOnlyWhenOneIsRequired) {
  LogCatcher log;
  EXPECT_FALSE(child->SendMessage("Explode"));
  EXPECT_FALSE(root->BroadcastMessage("Explode"));
  EXPECT_FALSE(sleeper->SendMessage("Ping")) << "an inactive entity does not answer";
  EXPECT_THAT(log.errors, IsEmpty());

  // The last argument demands a receiver and turns a silent false into a logged error with the
  // method and the entity's full path. The empty braces send no value.
  EXPECT_FALSE(grandchild->SendMessage("Explode", {}, true));
  ASSERT_THAT(log.errors, SizeIs(1));
  EXPECT_THAT(log.errors[0], HasSubstr("Explode"));
  EXPECT_THAT(log.errors[0], HasSubstr("root/child/grandchild"));

  // One error for the whole broadcast: the count goes from 1 to 2 although three active entities
  // lack the method.
  EXPECT_FALSE(root->BroadcastMessage("Explode", {}, true));
  EXPECT_THAT(log.errors, SizeIs(2));
}

TEST_F(MessagesTest, BroadcastReachesTheActiveSubtree) {
  EXPECT_TRUE(child->BroadcastMessage("Ping"));
  EXPECT_EQ(Pings(root), 0);
  EXPECT_EQ(Pings(child), 1);
  EXPECT_EQ(Pings(grandchild), 1);

  EXPECT_TRUE(root->BroadcastMessage("Ping"));
  EXPECT_EQ(Pings(root), 1);
  // Two, because the broadcast from child had already reached it once.
  EXPECT_EQ(Pings(grandchild), 2);
  EXPECT_EQ(Pings(sleeper), 0);
}

TEST_F(MessagesTest, NumbersConvertAndOtherMismatchesAreReported) {
  LogCatcher log;
  Probe* p = child->Get<Probe>();
  EXPECT_TRUE(child->SendMessage("SetScale", 3));
  EXPECT_FLOAT_EQ(p->scale_arg, 3.0f);
  EXPECT_TRUE(child->SendMessage("SetCount", 2.0f));
  EXPECT_EQ(p->count_arg, 2);
  EXPECT_TRUE(child->SendMessage("Say", std::string("Retry")));
  EXPECT_EQ(p->said, "Retry");
  EXPECT_TRUE(child->SendMessage("Ping", 5)) << "a method without argument ignores the one sent";
  EXPECT_THAT(log.errors, IsEmpty());

  EXPECT_FALSE(child->SendMessage("SetCount", std::string("many")));
  // A value that cannot be converted stops the call, so the 2 from the earlier message is still
  // there.
  EXPECT_EQ(p->count_arg, 2);
  ASSERT_THAT(log.errors, SizeIs(1));
  EXPECT_THAT(log.errors[0], HasSubstr("SetCount"));
  EXPECT_THAT(log.errors[0], HasSubstr("takes int"));
  EXPECT_THAT(log.errors[0], HasSubstr("string"));

  // Called directly on a component, a missing method is logged without any flag asking for it,
  // unlike with SendMessage.
  EXPECT_FALSE(p->CallMethod("Explode"));
  ASSERT_THAT(log.errors, SizeIs(2));
  EXPECT_THAT(log.errors[1], HasSubstr("Explode"));
}

}  // namespace
}  // namespace vantage::test
