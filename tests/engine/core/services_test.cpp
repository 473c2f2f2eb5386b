// Services by type and the systems of the frame loop, including ones that join while the
// loop is walking its systems.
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

constexpr float kFrame = 1.0f / 60;

// Writes "<label>:<hook>@<frame>" for every loop hook it is given.
class Recorder : public System {
 public:
  Recorder(std::string label, int order) : label_(std::move(label)), order_(order) {}
  const char* name() const override { return "recorder"; }
  int order() const override { return order_; }
  void PreFrame(Engine& e) override { Note(e, "pre"); }
  void AfterFrame(Engine& e) override { Note(e, "after"); }
  void Render(Engine& e) override { Note(e, "render"); }

 protected:
  void Note(Engine& e, const char* hook) { Journal().push_back(label_ + ":" + hook + "@" + std::to_string(e.time().frame)); }

 private:
  std::string label_;
  int order_;
};

// On one frame, from inside its PreFrame, adds systems that sort before it.
class Spawner final : public Recorder {
 public:
  Spawner(std::int64_t frame, int count) : Recorder("spawner", 500), frame_(frame), count_(count) {}
  void PreFrame(Engine& e) override {
    Recorder::PreFrame(e);
    if (e.time().frame != frame_ || spawned_) return;
    spawned_ = true;
    for (int i = 0; i < count_; ++i) e.AddSystem(std::make_unique<Recorder>("early" + std::to_string(i), 100 + i));
  }

 private:
  std::int64_t frame_;
  int count_;
  bool spawned_ = false;
};

class ServicesTest : public CoreTest {};

TEST_F(ServicesTest, ASystemAddedWhileTheLoopWalksJoinsFromTheNextWalkInItsOrder) {
  Start();
  engine->AddSystem(std::make_unique<Spawner>(2, 8));  // enough to make the list grow
  Frames(1);
  Journal().clear();
  Frames(2);
  std::vector<std::string> frame2, frame3;
  for (const auto& line : Journal()) (line.ends_with("@2") ? frame2 : frame3).push_back(line);
  // The walk that added them runs every old system once and none of the new ones; the
  // walks after it run the new ones first, by their order.
  std::vector<std::string> want2 = {"spawner:pre@2"};
  for (const char* hook : {"after", "render"}) {
    for (int i = 0; i < 8; ++i) want2.push_back("early" + std::to_string(i) + ":" + hook + "@2");
    want2.push_back(std::string("spawner:") + hook + "@2");
  }
  EXPECT_EQ(frame2, want2);
  ASSERT_EQ(frame3.size(), 27u);
  EXPECT_EQ(frame3.front(), "early0:pre@3");
  EXPECT_EQ(frame3[8], "spawner:pre@3");
}

// Its first frame call installs a service that is a system: the case of the first collider
// or sound of a program made in the middle of play.
class Installer : public Component {
 public:
  void OnFrame() override {
    if (!installed) engine().Install(std::make_unique<Recorder>("installed", 100));
    installed = true;
  }
  bool installed = false;
};

TEST_F(ServicesTest, AServiceInstalledByAComponentMidFrameIsThereAtOnceAndStepsInTheSameFrame) {
  registry.Add<Installer>("Installer");
  Start();
  engine->AddSystem(std::make_unique<Recorder>("old", 500));
  engine->CreateEntity("installer").Add<Installer>();
  Frames(1);
  EXPECT_EQ(engine->Service<Recorder>().name(), std::string("recorder"));
  EXPECT_THAT(Journal(), ElementsAre("old:pre@1", "installed:after@1", "old:after@1", "installed:render@1",
                                     "old:render@1"));
}

TEST_F(ServicesTest, InstallingAgainReplacesTheServiceAndItsPlaceInTheLoop) {
  Start();
  Recorder& first = engine->Install(std::make_unique<Recorder>("first", 100));
  EXPECT_EQ(&engine->Service<Recorder>(), &first);
  Recorder& second = engine->Install(std::make_unique<Recorder>("second", 100));
  EXPECT_EQ(&engine->Service<Recorder>(), &second);
  Frames(1);
  EXPECT_THAT(Journal(), ElementsAre("second:pre@1", "second:after@1", "second:render@1"));
}

TEST(ServicesDeathTest, AskingForAServiceNobodyInstalledNamesItAndStops) {
  Registry registry;
  EXPECT_DEATH_IF_SUPPORTED(
      {
        Engine engine(EngineConfig{}, registry);
        engine.Service<Recorder>();
      },
      "Recorder.*service is installed");
}

}  // namespace
}  // namespace vantage::test
