// The fixture street played for a minute: six people walk their routes on the mesh.
#include "app/game_app.h"
#include "game/characters/people_dump.h"
#include "tests/game/characters/people_fixture.h"

namespace vantage::testing {
namespace {

class PeopleStreet : public PeopleFixture {};

// The ground is the rectangle 60 by 40 around the origin, less the kiosk's 6 by 4 footprint in the
// middle. The margin is lenient at both borders: with 0.35 a person may stand at x 30.35, and
// counts as inside the kiosk only where x is under 2.65 and z under 1.65 from the centre. Height
// has its own fixed limit of 0.3 that the margin does not widen.
bool OnWalkableGround(const Vec3& p, float margin) {
  const bool on_ground = std::abs(p.x) <= 30 + margin && std::abs(p.z) <= 20 + margin && std::abs(p.y) < 0.3f;
  const bool in_kiosk = std::abs(p.x) < 3 - margin && std::abs(p.z) < 2 - margin;
  return on_ground && !in_kiosk;
}

TEST_F(PeopleStreet, PeopleWalkTheirRoutesForAMinuteWithoutLeavingTheGround) {
  Load(1);
  Run(1.2f);  // every spawn point has created its person
  std::vector<AIHandler*> people = engine().FindComponents<AIHandler>();
  ASSERT_EQ(people.size(), 6u);
  EXPECT_EQ(game::GameManager::_instance->mi_totalTargetToHit, 1) << "as the scene sets it";
  int targets = 0;
  std::vector<Vec3> last;
  // Indexed like people and last, so the order of people must not change during the minute.
  std::vector<float> walked(people.size(), 0);
  std::vector<int> steps(people.size(), 0);
  for (AIHandler* p : people) {
    targets += p->is_target();
    last.push_back(p->entity().position());
    EXPECT_EQ(p->entity().tag(), p->is_target() ? "target" : "civilians");
  }
  EXPECT_EQ(targets, 2);
  for (int second = 0; second < 60; ++second) {
    for (int f = 0; f < 60; ++f) {
      Run(1.0f / 60);
      for (std::size_t i = 0; i < people.size(); ++i) {
        const Vec3 now = people[i]->entity().position();
        // Adding up the small moves measures the path and not the distance from the start, so a
        // person who walks out and back still gets credit for both ways.
        walked[i] += glm::distance(now, last[i]);
        last[i] = now;
        ASSERT_TRUE(OnWalkableGround(now, 0.35f)) << people[i]->creator()->entity().name() << " at " << now.x << ", "
                                                   << now.y << ", " << now.z << " after " << second << " s";
      }
    }
  }
  for (std::size_t i = 0; i < people.size(); ++i) {
    // 40 units in 60 seconds is an average of about 0.67 a second, which leaves room for stops
    // along the route.
    EXPECT_GT(walked[i], 40.0f) << people[i]->creator()->entity().name();
    EXPECT_FALSE(people[i]->is_dead());
  }
  // The streamed message is evaluated only when the expectation fails, so front() is not reached
  // on an empty list.
  EXPECT_TRUE(calls_.empty()) << "nothing decides the level while nobody shoots: " << calls_.front().method;

  const nlohmann::json dump = game::DumpPeople(engine());
  ASSERT_EQ(dump.size(), 6u);
  EXPECT_EQ(dump[0]["health"], people[0]->_AIHealth);
  EXPECT_EQ(dump[0]["tag"], people[0]->entity().tag());
  EXPECT_EQ(game::DumpPlayerHitpoints(engine()), 100.0f);
}

TEST_F(PeopleStreet, RayFromTheVantagePointFindsTheHeadZone) {
  Load(1);
  Run(3.0f);
  int heads = 0;
  const Vec3 eye = engine().FindEntity("MainCamera")->position();
  for (AIHandler* p : engine().FindComponents<AIHandler>()) {
    // The aim point lies 0.12 above the Head entity's origin in the head's own space, so it
    // follows the head as the body turns or bends.
    const Vec3 head = p->entity().FindDescendant("Head")->TransformPoint(Vec3(0, 0.12f, 0));
    const auto hit = engine().Service<PhysicsSystem>().Raycast(eye, head - eye, 200);
    if (!hit || !hit->entity()) continue;  // the kiosk may stand in the way
    Entity& e = *hit->entity();
    // Another person may stand in front of this one; such a hit says nothing about this head and
    // is passed over.
    if (e.root() != &p->entity()) continue;
    EXPECT_EQ(e.name(), "Head");
    EXPECT_EQ(e.tag(), p->is_target() ? "target" : "civilians");
    ++heads;
  }
  // Blocked rays are skipped above, so without this minimum the test would pass even if no ray
  // reached a head.
  EXPECT_GE(heads, 3);
}

TEST_F(PeopleStreet, BodiesAreEnlargedOnlyInSceneNamesWithAThree) {
  for (const auto& [scene, size] : {std::pair{"PeopleStreet", 1.0f}, std::pair{"PeopleStreet3", 1.25f}}) {
    Load(1, scene);
    Run(1.2f);
    const auto people = engine().FindComponents<AIHandler>();
    ASSERT_EQ(people.size(), 6u) << scene;
    for (const AIHandler* p : people) EXPECT_EQ(p->entity().local_scale(), Vec3(size)) << scene;
    // The people pointers die with the engine, which is why the reset comes last, after the scale
    // checks and before the next scene loads.
    engine_.reset();
  }
}

TEST(PeopleRegistration, TheGameRegistersEveryPeopleComponent) {
  Registry registry;
  // The registry starts empty, so a name is found below only if this call added it.
  RegisterAllComponents(registry);
  for (const char* name : {"AICreator", "AIHandler", "AIAnimationHandler", "CharacterAnimSelector", "playercontroller",
                           "EnemyBulletController", "PoliceController"})
    EXPECT_NE(registry.Find(name), nullptr) << name;
}

}  // namespace
}  // namespace vantage::testing
