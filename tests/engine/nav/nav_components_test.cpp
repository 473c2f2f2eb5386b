/*
 * Runs navigation agents as components of a whole engine and checks where their entities end up.
 * One fixture bakes a mesh in memory and hands it to the navigation system; the other writes a
 * scene to a temporary directory, bakes from it, saves the mesh and lets a second engine load
 * both. An agent joins the crowd during a step, so the tests step once before they set a
 * destination. From then on each step moves the agent and carries its entity along.
 */
#include "engine/nav/nav_components.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/engine.h"
#include "engine/nav/nav_scene_file.h"
#include "tests/engine/nav/nav_fixture.h"

namespace vantage {
namespace {

// The engine is stepped by hand at this fixed length. It also sets some tolerances: at 3.5 m/s an
// agent covers about 0.058 m per step.
constexpr float kFrame = 1.0f / 60.0f;

// Distance on the ground plane. Height is left out, so a small gap between the mesh surface and a
// goal's y doesn't count.
float Flat(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

class NavAgentTest : public ::testing::Test {
 protected:
  // Component types are registered before the engine is built on the registry. The engine owns the
  // navigation system, and nav_ only borrows it. The bake is checked with EXPECT because the
  // ASSERT macros can't be used in a constructor.
  NavAgentTest() {
    RegisterNavComponents(registry_);
    engine_ = std::make_unique<Engine>(EngineConfig{}, registry_);
    nav_ = &engine_->Install(std::make_unique<NavigationSystem>());
    NavMeshResult baked = BakeNavMesh(test::BlockFixture(), NavBakeSettings{});
    EXPECT_TRUE(baked) << baked.error;
    nav_->SetMesh(std::move(baked.mesh));
  }
  // The agent is not on the mesh yet when this returns; the next step puts it there.
  NavAgent& MakeAgent(const Vec3& at) {
    Entity& e = engine_->CreateEntity("walker");
    e.set_position(at);
    return *e.Add<NavAgent>();
  }
  // The arrival test a route follower makes each frame.
  static bool Arrived(const NavAgent& a) {
    // A pending path rules arrival out first, since the distance can't yet speak for the new goal.
    // After that the agent must be within its stopping distance and either still have its path or
    // be standing still.
    return !a.path_pending() && a.remaining_distance() <= a.stopping_distance &&
           (a.has_path() || a.velocity() == Vec3(0));
  }
  // Members are destroyed in reverse order, so the engine goes before the registry it was built
  // with. Keep this order.
  Registry registry_;
  std::unique_ptr<Engine> engine_;
  NavigationSystem* nav_ = nullptr;
};

// Start and goal lie on opposite sides of the building, so the straight line is blocked and the
// agent has to go round.
TEST_F(NavAgentTest, WalksItsEntityRoundTheBuildingFacingItsMotion) {
  NavAgent& agent = MakeAgent(Vec3(-12, 0, 0));
  agent.speed = 3.5f;
  agent.stopping_distance = 0.5f;
  const Vec3 goal(12, 0, 0);
  engine_->Step(kFrame);
  ASSERT_TRUE(agent.on_nav_mesh());
  ASSERT_TRUE(agent.SetDestination(goal));
  // SetDestination only accepts the goal; the path is found in a later step.
  EXPECT_TRUE(agent.path_pending());

  float t = 0;
  bool faced_motion = true;
  while (t < 30 && !Arrived(agent)) {
    engine_->Step(kFrame);
    t += kFrame;
    // A dot product of 0.9 allows about 26 degrees between facing and motion. Speeds of 1 m/s and
    // below are skipped, as the direction says little when the agent hardly moves.
    const Vec3 v = agent.velocity();
    // After the first turn, the body looks where it goes.
    if (t > 1.5f && glm::length(v) > 1.0f && glm::dot(agent.entity().forward(), glm::normalize(v)) < 0.9f)
      faced_motion = false;
    ASSERT_FALSE(test::InsideBuilding(agent.entity().position()));
  }
  ASSERT_TRUE(Arrived(agent)) << "remaining " << agent.remaining_distance();
  EXPECT_TRUE(faced_motion);
  // The time at full speed over the whole path, less the last 0.5 m that the stopping distance
  // saves. The agent can't beat it, and speeding up, braking and cornering may add 10 % and half a
  // second.
  const float ideal = (*nav_->mesh()->PathLength(Vec3(-12, 0, 0), goal) - 0.5f) / 3.5f;
  EXPECT_GT(t, ideal);
  EXPECT_LT(t, ideal * 1.1f + 0.5f);
  // It may halt up to one step's travel away from the 0.5 m mark, plus 0.05 m of slack: about
  // 0.108 m in all.
  EXPECT_NEAR(Flat(agent.entity().position(), goal), 0.5f, 3.5f * kFrame + 0.05f);
}

TEST_F(NavAgentTest, NothingMovesAtTimeScaleZero) {
  NavAgent& agent = MakeAgent(Vec3(-12, 0, -12));
  engine_->Step(kFrame);
  ASSERT_TRUE(agent.SetDestination(Vec3(12, 0, -12)));
  for (int i = 0; i < 30; ++i) engine_->Step(kFrame);
  const Vec3 before = agent.entity().position();
  // The engine is still stepped, but no scaled time passes, so the position must stay exactly the
  // same. The path survives, and one step at normal scale moves the agent on.
  engine_->set_time_scale(0);
  for (int i = 0; i < 30; ++i) engine_->Step(kFrame);
  EXPECT_EQ(agent.entity().position(), before);
  engine_->set_time_scale(1);
  engine_->Step(kFrame);
  EXPECT_GT(agent.entity().position().x, before.x);
}

TEST_F(NavAgentTest, DisabledAgentsLeaveTheCrowdAndRejoinWhereTheirEntityIs) {
  NavAgent& agent = MakeAgent(Vec3(-12, 0, 10));
  engine_->Step(kFrame);
  ASSERT_TRUE(agent.SetDestination(Vec3(12, 0, 10)));
  for (int i = 0; i < 30; ++i) engine_->Step(kFrame);
  EXPECT_EQ(nav_->crowd()->AgentCount(), 1);

  // Disabling takes effect at once, without a step, and drops the path. Enabling needs a step
  // before the agent is back in the crowd.
  agent.set_enabled(false);
  EXPECT_EQ(nav_->crowd()->AgentCount(), 0);
  EXPECT_FALSE(agent.has_path());
  agent.entity().set_position(Vec3(10, 0, -10));
  for (int i = 0; i < 10; ++i) engine_->Step(kFrame);
  EXPECT_EQ(agent.entity().position(), Vec3(10, 0, -10)) << "a disabled agent does not move its entity";

  agent.set_enabled(true);
  engine_->Step(kFrame);
  EXPECT_EQ(nav_->crowd()->AgentCount(), 1);
  // It rejoins at the position set while it was disabled, not where it left the crowd.
  EXPECT_LT(Flat(agent.entity().position(), Vec3(10, 0, -10)), 0.01f);
}

TEST_F(NavAgentTest, MovingTheEntityPlacesTheAgentThereAndItWalksOn) {
  NavAgent& agent = MakeAgent(Vec3(-12, 0, -12));
  engine_->Step(kFrame);
  const Vec3 goal(12, 0, -12);
  ASSERT_TRUE(agent.SetDestination(goal));
  for (int i = 0; i < 10; ++i) engine_->Step(kFrame);
  // The position is set from outside while the agent is under way. The next step must take it over
  // instead of writing the old place back, and the destination is not set again.
  agent.entity().set_position(Vec3(8, 0, -12));
  engine_->Step(kFrame);
  // The allowance leaves room for the walking done in that same step.
  EXPECT_LT(Flat(agent.entity().position(), Vec3(8, 0, -12)), 0.2f);
  float t = 0;
  while (t < 5 && !Arrived(agent)) {
    engine_->Step(kFrame);
    t += kFrame;
  }
  EXPECT_TRUE(Arrived(agent));
  EXPECT_LT(t, 2.0f) << "walked 4 m, not the whole way";
}

TEST_F(NavAgentTest, StopByNameFreezesTheEntity) {
  NavAgent& agent = MakeAgent(Vec3(-12, 0, 12));
  engine_->Step(kFrame);
  ASSERT_TRUE(agent.SetDestination(Vec3(12, 0, 12)));
  for (int i = 0; i < 30; ++i) engine_->Step(kFrame);
  // Stop and Resume are called by name, so this also covers their registration as methods.
  // Stopping keeps the path, which is why Resume needs no new destination.
  ASSERT_TRUE(agent.CallMethod("Stop"));
  const Vec3 frozen = agent.entity().position();
  for (int i = 0; i < 30; ++i) engine_->Step(kFrame);
  EXPECT_LT(Flat(agent.entity().position(), frozen), 1e-3f);
  EXPECT_TRUE(agent.has_path());
  ASSERT_TRUE(agent.CallMethod("Resume"));
  engine_->Step(kFrame);
  engine_->Step(kFrame);
  EXPECT_GT(agent.entity().position().x, frozen.x);
}

TEST_F(NavAgentTest, AnAgentOffTheMeshStaysPutAndADestinationWaitsForTheMesh) {
  NavAgent& agent = MakeAgent(Vec3(0, 3, 0));  // inside the building
  engine_->Step(kFrame);
  EXPECT_FALSE(agent.on_nav_mesh());
  // False means there is no route now, but the goal is kept and the path stays pending until the
  // agent gets onto the mesh.
  EXPECT_FALSE(agent.SetDestination(Vec3(12, 0, 12)));
  EXPECT_TRUE(agent.path_pending());
  for (int i = 0; i < 10; ++i) engine_->Step(kFrame);
  EXPECT_EQ(agent.entity().position(), Vec3(0, 3, 0));
  // Moved out of the building it joins and heads for the remembered destination.
  agent.entity().set_position(Vec3(12, 0, 0));
  // Ten seconds of steps for a walk of 12 m along z.
  for (int i = 0; i < 10 * 60 && !Arrived(agent); ++i) engine_->Step(kFrame);
  EXPECT_TRUE(agent.on_nav_mesh());
  EXPECT_LT(Flat(agent.entity().position(), Vec3(12, 0, 12)), 0.05f);
}

// ---------------------------------------------------------------------------------------
// A scene that names its baked mesh.

class NavSceneTest : public ::testing::Test {
 protected:
  NavSceneTest() {
    // The process id keeps test processes that run side by side out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("vantage_nav_scene_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "scenes");
    std::filesystem::create_directories(dir_ / "templates");
    RegisterNavComponents(registry_);
  }
  ~NavSceneTest() override {
    // The engine goes first, before the directory it reads its assets from.
    engine_.reset();
    std::filesystem::remove_all(dir_);
  }
  // Replaces a file that already exists, which is how a test changes the scene after a bake. The
  // stream is a temporary, so the text is on disk when the statement ends.
  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative) << text;
  }
  // Puts the building at the given world x. The ground's scale of 2 applies to its children, so
  // the local position is half of it: 4 is written as 2. In y, 0.5 cancels the ground's -0.5, and
  // the walls stand from 0 to 6.
  void WriteStreet(float building_x) {
    // The building is a template copy turned by 30 degrees, with its parent scaled, so
    // both readers must compose transforms alike.
    Write("templates/block.json", R"({"name": "Block", "children": [
        {"name": "Walls", "position": [0, 3, 0], "components": [{"type": "NavObstacle", "size": [10, 6, 10]}]}]})");
    Write("scenes/street.json", R"({"entities": [
      {"name": "Nav", "components": [{"type": "NavMeshData", "file": "navmesh/street.navmesh"}]},
      {"name": "Ground", "position": [0, -0.5, 0], "scale": [2, 1, 2],
       "components": [{"type": "NavWalkable", "shape": "box", "size": [20, 1, 20]}],
       "children": [{"template": "block", "position": [)" +
                            std::to_string(building_x / 2) + R"(, 0.5, 0], "rotation": [0, 30, 0]}]},
      {"name": "Walker", "position": [-15, 0, -15], "components": [{"type": "NavAgent", "speed": 4}]}]})");
  }
  // Bakes from the scene file through an engine of its own that is gone on return, and saves to
  // the path the scene names, relative to the asset directory. SaveNavMeshFile returns an error
  // text, so empty means success.
  bool Bake() {
    EngineConfig config;
    config.asset_dir = dir_.string();
    Engine reader(config, registry_);
    const NavSceneGeometry read = ReadSceneNavGeometry(reader, "street");
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.navmesh_file, "navmesh/street.navmesh");
    NavMeshResult baked = BakeNavMesh(read.geometry, NavBakeSettings{});
    EXPECT_TRUE(baked) << baked.error;
    return baked && SaveNavMeshFile(*baked.mesh, (dir_ / read.navmesh_file).string()).empty();
  }
  // Replaces the current engine. The returned pointer belongs to it and dies with it.
  NavigationSystem* StartEngine() {
    EngineConfig config;
    config.asset_dir = dir_.string();
    engine_ = std::make_unique<Engine>(config, registry_);
    return &engine_->Install(std::make_unique<NavigationSystem>());
  }
  std::filesystem::path dir_;
  Registry registry_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(NavSceneTest, LoadsTheBakedMeshNamedByTheSceneAndItsAgentsWalk) {
  WriteStreet(0);
  ASSERT_TRUE(Bake());
  std::vector<std::string> warnings;
  log::SetSink([&](LogLevel level, std::string_view text) {
    if (level >= LogLevel::Warning) warnings.emplace_back(text);
  });
  NavigationSystem* nav = StartEngine();
  ASSERT_TRUE(engine_->LoadFirstScene("street")) << engine_->content_error();
  // Takes the sink out once loading is done: it refers to the local warnings list and must not
  // outlive it.
  log::SetSink({});
  ASSERT_NE(nav->mesh(), nullptr);
  // The message after << is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  // The mesh carries a hash of the geometry it was baked from. It must match the hash of the
  // loaded scene, or each load would report a stale mesh.
  EXPECT_EQ(nav->mesh()->SourceHash(), GatherNavGeometry(engine_->scene_roots()).Hash())
      << "the bake tool and the loaded scene see different geometry";
  // The turned block takes away the ground at the centre.
  EXPECT_FALSE(nav->mesh()->NearestPoint(Vec3(0, 0, 0), Vec3(1, 1, 1)));

  NavAgent* walker = engine_->FindEntity("Walker")->Get<NavAgent>();
  engine_->Step(kFrame);
  ASSERT_TRUE(walker->SetDestination(Vec3(15, 0, 15)));
  for (int i = 0; i < 20 * 60 && (walker->path_pending() || walker->remaining_distance() > 0); ++i)
    engine_->Step(kFrame);
  EXPECT_LT(Flat(walker->entity().position(), Vec3(15, 0, 15)), 0.05f);
}

TEST_F(NavSceneTest, AStaleMeshWarnsAndADamagedOneIsAContentError) {
  WriteStreet(0);
  ASSERT_TRUE(Bake());
  WriteStreet(4);  // the building moved after the bake
  std::vector<std::string> warnings;
  log::SetSink([&](LogLevel level, std::string_view text) {
    if (level >= LogLevel::Warning) warnings.emplace_back(text);
  });
  {
    NavigationSystem* nav = StartEngine();
    ASSERT_TRUE(engine_->LoadFirstScene("street"));
    EXPECT_NE(nav->mesh(), nullptr) << "a stale mesh still works";
    // Exactly one warning: the stored hash belongs to the building at x 0, the scene now has it at
    // 4, and the mesh is used all the same.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("rebake"), std::string::npos) << warnings[0];
    engine_.reset();
  }
  {
    const auto file = dir_ / "navmesh/street.navmesh";
    // Opening for both reading and writing keeps the other bytes and the length. The block closes
    // the stream, so the change is on disk before the next engine loads the file.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(100);
    const char byte = static_cast<char>(f.get());
    // The read moved the position on by one, and a file stream needs a seek between reading and
    // writing.
    f.seekp(100);
    // XOR with a nonzero value is bound to change the byte, whatever it was.
    f.put(static_cast<char>(byte ^ 0x5a));
  }
  NavigationSystem* nav = StartEngine();
  // The result is not checked here; what counts is that no mesh is set and that the content error
  // names the file.
  engine_->LoadFirstScene("street");
  log::SetSink({});
  EXPECT_EQ(nav->mesh(), nullptr);
  EXPECT_NE(engine_->content_error().find("damaged"), std::string::npos) << engine_->content_error();
  EXPECT_NE(engine_->content_error().find("street.navmesh"), std::string::npos);
}

}  // namespace
}  // namespace vantage
