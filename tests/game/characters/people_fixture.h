#pragma once
// People on a small street of their own: the game's body templates and animations, the
// fixture scene tests/game/characters/fixtures/scenes/PeopleStreet.json and its baked mesh.
// Level 1 plays the street content (six spawn points); level 6 an empty "Rules" content
// where a test places its own spawn point. PeopleStreet3 is the same street under a name
// with a "3", as the one city whose bodies are enlarged.
//
// The play screen is replaced by a recorder registered under its class name, so the
// outcomes people decide (complete, fail, headshot, health) can be read with their times.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_components.h"
#include "engine/nav/nav_components.h"
#include "engine/physics/physics_components.h"
#include "engine/prefs/pref_store.h"
#include "engine/render/render_components.h"
#include "engine/services/standard_services.h"
#include "engine/ui/ui.h"
#include "game/characters/ai_handler.h"
#include "game/characters/blood_decal.h"
#include "game/characters/player_controller.h"
#include "game/characters/police_controller.h"
#include "game/ingame_ui/ingame_ui_calls.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"

namespace vantage::testing {

using game::AICreator;
using game::AIHandler;
using game::AIPointProperties;
using game::eANIMATIONSTATE;
using game::eGameState;
using game::StaticVariables;

struct UiCall {
  std::string method;
  double time;
  int arg;
};

// Stands in for the play screen: records each call it receives.
class PlayScreenRecorder : public Component, public game::PlayScreenEvents {
 public:
  static std::vector<UiCall>* calls;
  void ShowLevelComplete() override { Record("ShowLevelComplete", 0); }
  void ShowLevelFail() override { Record("ShowLevelFail", 0); }
  void OnHeadShot() override { Record("OnHeadShot", 0); }
  void PlayerGetHit(int health) override { Record("PlayerGetHit", health); }
  void SetAimPointerVisibility(bool) override {}
  void SetInGameUIVisibility(bool) override {}
  void OnCreated() override { game::SetPlayScreenStandIn(this); }
  void OnDestroyed() override { game::SetPlayScreenStandIn(nullptr); }

 private:
  void Record(const char* m, int arg) {
    if (calls) calls->push_back({m, engine().time().time, arg});
  }
};
inline std::vector<UiCall>* PlayScreenRecorder::calls = nullptr;

class PeopleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    // One asset folder: the game's content with the fixture's scenes and mesh beside it.
    assets_ = fs::temp_directory_path() / ("vantage_people_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(assets_);
    fs::create_directories(assets_);
    for (const char* d : {"templates", "animations", "sounds", "textures", "fonts"})
      fs::create_directory_symlink(fs::path(VANTAGE_TEST_ASSET_DIR) / d, assets_ / d);
    for (const char* d : {"scenes", "navmesh"})
      fs::create_directory_symlink(fs::path(VANTAGE_TEST_FIXTURE_DIR) / d, assets_ / d);

    RegisterUiComponents(registry_);
    RegisterPhysicsComponents(registry_);
    RegisterNavComponents(registry_);
    RegisterAnimComponents(registry_);
    RegisterAudioComponents(registry_);
    RegisterRenderComponents(registry_);
    registry_.Add<game::GameManager>("GameManager");
    registry_.Add<game::LevelData>("LevelData");
    registry_.Add<game::AICreator>("AICreator");
    registry_.Add<game::AIHandler>("AIHandler");
    registry_.Add<game::AIAnimationHandler>("AIAnimationHandler");
    registry_.Add<game::CharacterAnimSelector>("CharacterAnimSelector");
    registry_.Add<game::playercontroller>("playercontroller");
    registry_.Add<game::EnemyBulletController>("EnemyBulletController");
    registry_.Add<game::PoliceController>("PoliceController");
    registry_.Add<game::BloodDecalProjector>("BloodDecalProjector");
    registry_.Add<PlayScreenRecorder>("PlayScreenRecorder");

    StaticVariables::ResetForLaunch();
    store_ = MakeMemoryPrefStore();
    StaticVariables::SetStore(store_.get());
    PlayScreenRecorder::calls = &calls_;
  }

  void TearDown() override {
    engine_.reset();
    PlayScreenRecorder::calls = nullptr;
    StaticVariables::SetStore(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(assets_, ignored);
  }

  // Loads the street for `level` and starts play, as the play screen would.
  void Load(int level, const char* scene = "PeopleStreet") {
    StaticVariables::iCurrentLevel(level);
    EngineConfig config;
    config.asset_dir = assets_.string();
    engine_ = std::make_unique<Engine>(config, registry_);
    engine_->set_prefs(store_.get());
    InstallStandardServices(*engine_);
    ASSERT_TRUE(engine_->LoadFirstScene(scene)) << engine_->content_error();
    engine_->CreateEntity("PlayScreen").Add<PlayScreenRecorder>();
    StaticVariables::mGameState = eGameState::GamePlay;
  }

  Engine& engine() { return *engine_; }

  void Run(float seconds) {
    const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
    for (int i = 0; i < frames; ++i) engine_->Step(1.0f / 60);
    ASSERT_EQ(engine_->content_error(), "");
  }

  // A spawn point in the Rules content; its person appears in the next frame.
  AIHandler* Spawn(bool target, std::vector<AIPointProperties> route, bool loop = true,
                   void (*configure)(AICreator&) = nullptr) {
    Entity& point = engine().CreateEntity("SpawnPoint");
    point.SetActive(false);  // fields first: creation schedules the spawn
    point.set_position(Vec3(-12, 0, 0));
    point.set_euler(Vec3(0, 90, 0));
    AICreator* c = point.Add<AICreator>();
    c->isTarget = target;
    c->isLoopable = loop;
    c->_AiMovementProperties = std::move(route);
    c->_StPt = &point;
    if (configure) configure(*c);
    const auto before = engine().FindComponents<AIHandler>().size();
    point.SetActive(true);
    Run(1.0f / 60);
    const auto people = engine().FindComponents<AIHandler>();
    EXPECT_EQ(people.size(), before + 1);
    return people.empty() ? nullptr : people.back();
  }

  static AIPointProperties Step(eANIMATIONSTATE state, float idle = 0, Entity* point = nullptr, bool suitcase = false) {
    AIPointProperties p;
    p._pointToReach = point;
    p.mAnimState = state;
    p._fIdleTime = idle;
    p.isSuitcaseToggle = suitcase;
    return p;
  }

  // A ray's hit on the named body part (with "Head" or "Neck", a headshot zone).
  static RaycastHit HitOn(AIHandler& person, const char* part) {
    RaycastHit hit;
    Entity* e = person.entity().FindDescendant(part);
    EXPECT_NE(e, nullptr) << part;
    if (!e) return hit;
    hit.collider = e->Get<Collider>();
    hit.point = e->position();
    return hit;
  }

  int Count(const std::string& method) const {
    int n = 0;
    for (const UiCall& c : calls_) n += c.method == method;
    return n;
  }
  const UiCall* Last(const std::string& method) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
      if (it->method == method) return &*it;
    return nullptr;
  }
  int CountNamed(const std::string& name) const {
    int n = 0;
    engine_->ForEachEntity([&](Entity& e) { n += e.name() == name && !e.destroy_pending(); });
    return n;
  }

  std::filesystem::path assets_;
  Registry registry_;
  std::unique_ptr<PrefStore> store_;
  std::unique_ptr<Engine> engine_;
  std::vector<UiCall> calls_;
};

}  // namespace vantage::testing
