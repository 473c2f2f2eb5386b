// Every level of the campaign, loaded and played headless on its real city scene: its
// content keeps the rules the loader enforces, it holds the targets it asks for, each
// target's head can be aimed at from the vantage point for a few seconds with the rifle
// the campaign holds there, people stay on the streets, and every way the level's rules
// can lose it is reachable by a wrong shot or by waiting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "tests/game/headless_game.h"
#include "engine/nav/nav_components.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/waypoint_mover.h"
#include "engine/physics/physics_components.h"
#include "game/characters/ai_creator.h"
#include "game/characters/ai_handler.h"
#include "game/characters/police_controller.h"
#include "game/characters/vehicle_movement_handler.h"
#include "game/scene_flow/scene_flow.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"
#include "game/weapon/generic_shooter.h"
#include "game/weapon/scope_camera.h"

namespace vantage::testing {
namespace {

namespace fs = std::filesystem;
using game::eGameState;
using game::StaticVariables;

constexpr int kLevels = 25;

// The rifle the campaign holds when it reaches each level (index = level): the checks of
// zoom and damage use it. The campaign bot's buying decides these; keep them in step.
constexpr std::array<int, kLevels + 1> kCampaignRifle = {
    0,                       // (no level 0)
    1,  1,                   // 1-2: the first rifle
    5,  5,                   // 3-4: the gift rifle, claimed after level 2
    5,  5,  5,  5,  5,       // 5-9
    8,  8,  8,  8,           // 10-13: the first deeper zoom, bought when level 10 rates Difficult
    11, 11, 11, 11, 11,      // 14-18: the long zoom, bought for level 14
    12, 12, 12, 12, 12, 12,  // 19-24: the full hit value, bought for level 19
    12};                     // 25

constexpr double kMinAimableSeconds = 3.0;  // a target's head in the clear for this long
constexpr float kMinHeadPixels = 10;        // of a 720 px high view, at the deepest zoom
constexpr float kViewHeightPixels = 720;
constexpr int kSampleEveryFrames = 6;       // a tenth of a second
constexpr int kPlayFrames = 150 * 60;       // long enough for the slowest route to come round

struct LevelCase {
  int level;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << "level" << c.level; }

std::vector<LevelCase> AllLevels() {
  std::vector<LevelCase> cases;
  for (int level = 1; level <= kLevels; ++level) cases.push_back({level});
  return cases;
}

bool Visible(GameApp& app, const char* name) {
  Entity* e = app.engine().FindEntity(name);
  return e && e->active_in_hierarchy();
}

void Click(GameApp& app, const char* name) {
  app.scripted_input().Add(ScriptedEvent::ClickOn(name, app.engine().time().frame + 1));
  for (int i = 0; i < 3; ++i) app.Step();
}

bool RunUntil(GameApp& app, const std::function<bool()>& done, int max_frames) {
  for (int i = 0; i < max_frames; ++i) {
    if (done()) return true;
    app.Step();
  }
  return done();
}

// The level started as a player starts it with `rifle`: free bullets declined by
// claiming and skipping the video, the mission popup closed, play running.
std::unique_ptr<GameApp> Play(int level, int rifle, std::uint64_t seed = 1) {
  AppOptions o;
  o.level = level;
  o.seed = seed;
  auto app = StartHeadlessApp(o);
  // The city and its rifle are made after the loading screen: the selection counts there.
  StaticVariables::iSelectedGun(rifle);
  EXPECT_TRUE(RunUntil(*app, [&] { return Visible(*app, "ClaimBullets"); }, 2000)) << "level " << level;
  EXPECT_EQ(app->engine().content_error(), "");
  Click(*app, "ClaimBullets");
  if (Visible(*app, "btn_AdSkip")) Click(*app, "btn_AdSkip");
  EXPECT_TRUE(RunUntil(*app, [&] { return Visible(*app, "MissionStart"); }, 600));
  Click(*app, "MissionStart");
  EXPECT_EQ(StaticVariables::mGameState, eGameState::GamePlay) << "level " << level;
  EXPECT_EQ(game::genericShooter::myScript ? game::GameManager::_instance->mi_SelectedGun : 0, rifle);
  return app;
}

std::vector<game::AIHandler*> People(Engine& engine, bool targets) {
  std::vector<game::AIHandler*> out;
  for (auto* ai : engine.FindComponents<game::AIHandler>())
    if (ai->is_target() == targets) out.push_back(ai);
  return out;
}

// The spawn points of the level being played (the city holds every level's, inactive).
std::vector<game::AICreator*> LevelSpawns() {
  std::vector<game::AICreator*> spawns;
  if (game::LevelData::Instance) game::LevelData::Instance->entity().GetAllInChildren(spawns, true);
  return spawns;
}

// A body part's ray hit, as the rifle's shot resolution casts it from close by.
RaycastHit HitOn(Engine& engine, Entity& body, const char* part) {
  Entity* p = body.FindDescendant(part);
  EXPECT_NE(p, nullptr) << part;
  const Vec3 at = p ? p->position() : body.position();
  // From whichever side is clear: in a crowd someone may stand right behind the part.
  std::optional<RaycastHit> hit;
  for (const Vec3& side : {Vec3(0, 0.3f, -2), Vec3(0, 0.3f, 2), Vec3(2, 0.3f, 0), Vec3(-2, 0.3f, 0)}) {
    hit = engine.Service<PhysicsSystem>().Raycast(at + side, -side, 5.0f);
    if (hit && hit->entity() && hit->entity()->IsDescendantOf(body)) break;
  }
  EXPECT_TRUE(hit && hit->entity() && hit->entity()->IsDescendantOf(body)) << body.path() << " " << part;
  return hit ? *hit : RaycastHit{};
}

// The field of view of the rifle in hand with the zoom bar at the top.
float DeepestFov() {
  const auto* slider = game::ZoomSlider::myScript->MySlider->Get<UISlider>();
  return game::ZoomSlider::kBaseAimFov - slider->max_value * game::genericShooter::myScript->ZoomMiltiplier;
}

// ------------------------------------------------------------------ rules at load

// A copy of the game's assets whose level folder holds one extra, edited level file.
class BrokenLevel {
 public:
  explicit BrokenLevel(const std::function<void(nlohmann::json&)>& edit) {
    dir_ = fs::temp_directory_path() / ("vantage_broken_level_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    const fs::path assets = VANTAGE_TEST_ASSET_DIR;
    fs::create_directories(dir_ / "templates" / "levels");
    for (const auto& entry : fs::directory_iterator(assets))
      if (entry.path().filename() != "templates") fs::create_directory_symlink(entry.path(), dir_ / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(assets / "templates"))
      if (entry.path().filename() != "levels")
        fs::create_directory_symlink(entry.path(), dir_ / "templates" / entry.path().filename());
    nlohmann::json level;
    std::ifstream(assets / "templates" / "levels" / "level01.json") >> level;
    edit(level);
    std::ofstream(dir_ / "templates" / "levels" / "broken.json") << level.dump(1);
  }
  ~BrokenLevel() { fs::remove_all(dir_); }
  std::string dir() const { return dir_.string(); }

 private:
  fs::path dir_;
};

nlohmann::json& Courier(nlohmann::json& level) {
  for (auto& child : level["children"])
    if (child.value("name", "") == "Courier") return child["components"][0];
  ADD_FAILURE() << "level01 has no Courier";
  return level;
}

TEST(LevelRules, ABrokenLevelStopsTheLoadNamingTheFileTheLevelAndTheField) {
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> edit;
    const char* entity;
    const char* field;
  };
  const Case cases[] = {
      {"no target to shoot", [](auto& l) { l["components"][0]["iTotalTarget"] = 0; }, "Level01", "iTotalTarget"},
      {"more targets than a level may ask", [](auto& l) { l["components"][0]["iTotalTarget"] = 5; }, "Level01",
       "iTotalTarget"},
      {"a walk to nowhere", [](auto& l) { Courier(l)["_AiMovementProperties"][1]["_pointToReach"] = nullptr; },
       "Level01/Courier", "_AiMovementProperties"},
      {"a negative wait", [](auto& l) { Courier(l)["_AiMovementProperties"][0]["_fIdleTime"] = -2.0; },
       "Level01/Courier", "_AiMovementProperties"},
      {"a negative spawn delay", [](auto& l) { Courier(l)["_fDelayToCreate"] = -1.0; }, "Level01/Courier",
       "_fDelayToCreate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrokenLevel broken(c.edit);
    AppOptions o;
    o.memory_save = true;
    o.asset_dir = broken.dir();
    GameApp app(o);
    std::string error;
    ASSERT_TRUE(app.Start(error)) << error;
    EXPECT_FALSE(app.engine().LoadTemplate("levels/broken"));
    const std::string message = app.engine().content_error();
    EXPECT_NE(message.find("broken.json"), std::string::npos) << message;
    EXPECT_NE(message.find("\"" + std::string(c.entity) + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("\"" + std::string(c.field) + "\""), std::string::npos) << message;
  }
  // The file as it ships loads.
  BrokenLevel untouched([](auto&) {});
  AppOptions o;
  o.memory_save = true;
  o.asset_dir = untouched.dir();
  GameApp app(o);
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  EXPECT_TRUE(app.engine().LoadTemplate("levels/broken")) << app.engine().content_error();
}

// ------------------------------------------------------------------ each level in play

class EachLevel : public ::testing::TestWithParam<LevelCase> {};

// Seen from the rifle: what the ray to `at` meets first belongs to `body`.
bool InTheClear(Engine& engine, const Vec3& from, const Vec3& at, const Entity& body) {
  const Vec3 d = at - from;
  const auto hit = engine.Service<PhysicsSystem>().Raycast(from, d, glm::length(d) + 1.0f);
  return hit && hit->entity() && hit->entity()->IsDescendantOf(body);
}

// Whether the view can turn onto `dir` from the mount's heading, inside the drag limits
// and a little short of them, where the view's smoothing stops.
bool WithinTurn(const game::CameraController& view, const Entity& mount, const Vec3& dir) {
  constexpr float kMarginDegrees = 2;
  const Vec3 local = glm::inverse(mount.rotation()) * glm::normalize(dir);
  const float yaw = std::atan2(local.x, local.z) * kRadToDeg;
  const float pitch = -std::asin(std::clamp(local.y, -1.0f, 1.0f)) * kRadToDeg;
  return yaw >= view._minXAngle + view.extraYVal + kMarginDegrees &&
         yaw <= view._maxXAngle + view.extraYVal - kMarginDegrees &&
         pitch >= view.extraXVal - view._maxYAngle + kMarginDegrees &&
         pitch <= view.extraXVal - view._minYAngle - kMarginDegrees;
}

TEST_P(EachLevel, HoldsItsTargetsAndEachHeadCanBeAimedAtFromTheVantagePoint) {
  const int level = GetParam().level;
  const int rifle = kCampaignRifle[static_cast<std::size_t>(level)];
  auto app = Play(level, rifle);
  Engine& engine = app->engine();
  ASSERT_NE(game::LevelData::Instance, nullptr);
  const int wanted = game::LevelData::Instance->iTotalTarget;
  const float fov = DeepestFov();
  const float pixels_per_radian = kViewHeightPixels / (2 * std::tan(fov * 0.5f * kDegToRad));
  game::genericShooter& shooter = *game::genericShooter::myScript;
  const Entity& eye = *shooter.rayfirer;
  auto* view = shooter.entity().parent()->Get<game::CameraController>();
  ASSERT_NE(view, nullptr);
  const Entity& mount = *view->entity().parent();

  std::map<const Entity*, double> aimable;  // seconds each target was there to be shot
  std::map<const Entity*, float> best_pixels;
  std::set<const Entity*> cars;
  const auto all_seen = [&] {
    if (static_cast<int>(aimable.size()) < wanted) return false;
    for (const auto& entry : aimable)
      if (entry.second < kMinAimableSeconds) return false;
    return true;
  };
  for (int frame = 0; frame < kPlayFrames && StaticVariables::mGameState == eGameState::GamePlay; ++frame) {
    if (all_seen()) break;
    app->Step();
    if (frame % kSampleEveryFrames != 0) continue;
    for (game::AIHandler* target : People(engine, true)) {
      Entity& body = target->entity();
      aimable.try_emplace(&body, 0.0);
      if (target->is_dead()) continue;
      Entity* head = body.FindDescendant("Head");
      ASSERT_NE(head, nullptr) << body.path();
      const auto* sphere = head->Get<SphereCollider>();
      ASSERT_NE(sphere, nullptr) << head->path();
      const Vec3 centre = head->position() + head->rotation() * (sphere->center * head->lossy_scale());
      const float size = 2 * sphere->radius * head->lossy_scale().y;
      const float pixels = size / glm::distance(eye.position(), centre) * pixels_per_radian;
      if (!InTheClear(engine, eye.position(), centre, body) || !WithinTurn(*view, mount, centre - eye.position()))
        continue;
      best_pixels[&body] = std::max(best_pixels[&body], pixels);
      if (pixels >= kMinHeadPixels) aimable[&body] += kSampleEveryFrames / 60.0;
      // A player who had the chance takes it, so that a target who would escape does not
      // end the play before the later targets come out.
      if (aimable[&body] >= kMinAimableSeconds && !target->is_dead()) target->OnBulletHit(HitOn(engine, body, "Head"), true);
    }
    for (auto* car : engine.FindComponents<game::VehicleMovementHandler>()) {
      if (!car->isTarget) continue;
      Entity& body = car->entity();
      aimable.try_emplace(&body, 0.0);
      cars.insert(&body);
      const Vec3 centre = body.position() + Vec3(0, 1.0f, 0);
      if (InTheClear(engine, eye.position(), centre, body) && WithinTurn(*view, mount, centre - eye.position()))
        aimable[&body] += kSampleEveryFrames / 60.0;
    }
  }
  EXPECT_GE(static_cast<int>(aimable.size()), wanted) << "targets that came out during the play";
  for (const auto& [body, seconds] : aimable)
    EXPECT_GE(seconds, kMinAimableSeconds)
        << body->name() << (cars.count(body) ? " (car)" : "") << " is in the clear for " << seconds
        << " s; its head spans at best " << best_pixels[body] << " px with rifle " << rifle << " at " << fov << " degrees";
}

// Every route point stands on walkable street, and nobody is ever off the baked mesh.
TEST_P(EachLevel, EveryRouteStaysOnTheNavigationMesh) {
  const int level = GetParam().level;
  auto app = Play(level, kCampaignRifle[static_cast<std::size_t>(level)]);
  Engine& engine = app->engine();
  const NavMesh* mesh = engine.Service<NavigationSystem>().mesh();
  ASSERT_NE(mesh, nullptr);
  const auto on_mesh = [&](const Vec3& p) {
    const auto near = mesh->NearestPoint(p, Vec3(0.4f, 0.6f, 0.4f));
    return near && glm::distance(Vec2(near->x, near->z), Vec2(p.x, p.z)) < 0.3f;
  };
  for (auto* spawn : LevelSpawns()) {
    const Entity& start = spawn->_StPt ? *spawn->_StPt : spawn->entity();
    EXPECT_TRUE(on_mesh(start.position())) << spawn->entity().path() << " starts off the street";
    for (std::size_t i = 0; i < spawn->_AiMovementProperties.size(); ++i) {
      const Entity* point = spawn->_AiMovementProperties[i]._pointToReach.get();
      if (!point) continue;
      EXPECT_TRUE(on_mesh(point->position())) << spawn->entity().path() << " step " << i + 1 << " goes to "
                                              << point->path() << ", off the street";
    }
  }
  for (int frame = 0; frame < 90 * 60 && StaticVariables::mGameState == eGameState::GamePlay; ++frame) {
    app->Step();
    if (frame % 30 != 0) continue;
    for (auto* ai : engine.FindComponents<game::AIHandler>()) {
      const Vec3 p = ai->entity().position();
      ASSERT_TRUE(mesh->NearestPoint(p, Vec3(0.4f, 0.6f, 0.4f)).has_value())
          << ai->entity().name() << " left the walkable area at " << p.x << ", " << p.z;
    }
  }
}

// The ways to lose that the level's content makes possible, each reached in a play of its
// own: a shot at the wrong person, a body hit where only headshots count, a wound that
// raises the alert or draws fire, or simply waiting for a runner or a getaway car.
TEST_P(EachLevel, EveryWayToLoseItCanHappen) {
  const int level = GetParam().level;
  const int rifle = kCampaignRifle[static_cast<std::size_t>(level)];
  // What the level's content allows, read from its spawn points and rules.
  bool civilians = false, police = false, escape = false, alert = false, shoots_back = false, headshot_only = false;
  {
    auto app = Play(level, rifle);
    Engine& engine = app->engine();
    headshot_only = game::LevelData::Instance->isOnlyHeadSot;
    for (auto* officer : engine.FindComponents<game::PoliceController>()) police |= officer->entity().active_in_hierarchy();
    for (auto* spawn : LevelSpawns()) {
      civilians |= !spawn->isTarget;
      escape |= spawn->isTarget && !spawn->isLoopable;
      alert |= spawn->isTarget && spawn->isAlertLevelFail;
      shoots_back |= spawn->isTarget && spawn->isAttackOnAlert && !spawn->isAlertLevelFail;
    }
    std::vector<WaypointMover*> movers;
    game::LevelData::Instance->entity().GetAllInChildren(movers, true);
    for (auto* mover : movers)
      if (auto* car = mover->entity().Get<game::VehicleMovementHandler>())
        escape |= car->isTarget && mover->message == "VehicleReachedendPoint";
  }
  const auto expect_fail = [&](GameApp& app, const std::string& reason, int frames) {
    ASSERT_TRUE(RunUntil(app, [] { return StaticVariables::mGameState == eGameState::LevelFail; }, frames))
        << "level " << level << ": expected \"" << reason << "\"";
    EXPECT_EQ(StaticVariables::str_DeathReason, reason) << "level " << level;
  };
  // The first living person of that kind, once spawned.
  const auto wait_for = [&](GameApp& app, bool target, const std::function<bool(game::AIHandler&)>& fits) {
    game::AIHandler* found = nullptr;
    RunUntil(app, [&] {
      for (auto* ai : People(app.engine(), target))
        if (!ai->is_dead() && fits(*ai)) found = ai;
      return found != nullptr;
    }, 60 * 60);
    return found;
  };
  const auto any = [](game::AIHandler&) { return true; };
  if (civilians) {
    auto app = Play(level, rifle);
    game::AIHandler* civilian = wait_for(*app, false, any);
    ASSERT_NE(civilian, nullptr);
    civilian->OnBulletHit(HitOn(app->engine(), civilian->entity(), "Spine"), false);
    expect_fail(*app, "You Killed Civilians..!!", 600);
  }
  if (police) {
    auto app = Play(level, rifle);
    for (auto* officer : app->engine().FindComponents<game::PoliceController>())
      if (officer->entity().active_in_hierarchy()) {
        officer->OnShootByPlayer();
        break;
      }
    expect_fail(*app, "You Killed Police..!!", 600);
  }
  if (escape) {
    auto app = Play(level, rifle);
    expect_fail(*app, "Enemy Escaped..!!", kPlayFrames);
  }
  if (headshot_only) {
    // A body hit on a target that does not raise the alert first.
    auto app = Play(level, rifle);
    game::AIHandler* target = wait_for(*app, true, [](game::AIHandler& ai) { return !ai.creator()->isAlertLevelFail; });
    if (!target) target = wait_for(*app, true, any);
    ASSERT_NE(target, nullptr);
    target->OnBulletHit(HitOn(app->engine(), target->entity(), "Spine"), false);
    expect_fail(*app, target->creator()->isAlertLevelFail && !target->is_dead() ? "Enemy got Alerted..!!"
                                                                               : "Shoot Enemy With Only Headshots..!!",
                600);
  }
  // A wound needs a body hit that leaves the target alive: the first rifle, which every
  // player owns, wounds every target from level 3 on; stronger rifles kill outright.
  if (alert) {
    auto app = Play(level, 1);
    game::AIHandler* target = wait_for(*app, true, [](game::AIHandler& ai) { return ai.creator()->isAlertLevelFail; });
    ASSERT_NE(target, nullptr);
    target->OnBulletHit(HitOn(app->engine(), target->entity(), "Spine"), false);
    ASSERT_FALSE(target->is_dead());
    expect_fail(*app, "Enemy got Alerted..!!", 600);
  }
  if (shoots_back) {
    auto app = Play(level, 1);
    game::AIHandler* target = wait_for(*app, true, [](game::AIHandler& ai) {
      return ai.creator()->isAttackOnAlert && !ai.creator()->isAlertLevelFail;
    });
    ASSERT_NE(target, nullptr);
    target->OnBulletHit(HitOn(app->engine(), target->entity(), "Spine"), false);
    ASSERT_TRUE(target->is_attacking());
    expect_fail(*app, "You are Dead..!!", 60 * 60);
  }
  // Every level has someone besides its targets to spare.
  EXPECT_TRUE(civilians || police) << "level " << level;
}

// A target's body is drawn at random when it spawns, so the mission text, the title and the
// description may state only what the level fixes: no "he" or "she", and an accessory the
// mission text names is carried by one of its targets on its route.
TEST_P(EachLevel, ItsTextsNameOnlyWhatTheLevelFixes) {
  const int level = GetParam().level;
  auto app = Play(level, kCampaignRifle[static_cast<std::size_t>(level)]);
  ASSERT_NE(game::LevelData::Instance, nullptr);
  ASSERT_NE(game::CommonUIHandler::Instance, nullptr);
  const auto& details = game::CommonUIHandler::Instance->_levelDetails;
  ASSERT_GE(details.size(), static_cast<std::size_t>(level));
  const auto words = [](std::string text) {
    text = " " + text + " ";
    for (char& ch : text) ch = std::isalpha(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(ch)) : ' ';
    return text;
  };
  const std::string mission = words(game::LevelData::Instance->_targetText);
  for (const std::string& text : {game::LevelData::Instance->_targetText, details[level - 1]._Title,
                                  details[level - 1]._description}) {
    EXPECT_FALSE(text.empty()) << "level " << level;
    for (const char* word : {" he ", " his ", " him ", " she ", " her ", " man ", " woman "})
      EXPECT_EQ(words(text).find(word), std::string::npos) << "\"" << word << "\" in " << text;
  }
  struct Accessory { const char* word; bool game::Wearables::*flag; };
  for (const Accessory& a : {Accessory{" suitcase ", &game::Wearables::Suitcase}, Accessory{" bag ", &game::Wearables::Bag},
                             Accessory{" hat ", &game::Wearables::Hat}, Accessory{" armed ", &game::Wearables::Gun},
                             Accessory{" phone ", &game::Wearables::Phone},
                             Accessory{" headphones ", &game::Wearables::Headphone}}) {
    if (mission.find(a.word) == std::string::npos) continue;
    bool worn = false;
    for (const game::AICreator* spawn : LevelSpawns()) {
      bool toggles = false;
      for (const auto& step : spawn->_AiMovementProperties) toggles |= step.isSuitcaseToggle;
      // A suitcase may also be taken up on the way.
      worn |= spawn->isTarget && (spawn->_Wearbles.*a.flag || (a.flag == &game::Wearables::Suitcase && toggles));
    }
    EXPECT_TRUE(worn) << "level " << level << ": the mission names a" << a.word << "no target carries";
  }
}

INSTANTIATE_TEST_SUITE_P(Campaign, EachLevel, ::testing::ValuesIn(AllLevels()),
                         [](const auto& param_info) { return "level" + std::to_string(param_info.param.level); });

}  // namespace
}  // namespace vantage::testing
