/*
 * Collects a snapshot of the running game into one JSON object by reading static values, saved
 * properties and the results of the other subsystems' dump functions. The helpers add the level,
 * interface and save sections, and DumpGameState joins them under fixed keys. Saved values come
 * through StaticVariables::Store(), not through the engine argument, so a store set with SetStore
 * is the one that shows up here.
 */
#include "game/state/state_dump.h"

#include <variant>

#include "engine/prefs/pref_store.h"
#include "engine/ui/ui.h"
#include "game/characters/people_dump.h"
#include "game/characters/vehicle_movement_handler.h"
#include "game/ingame_ui/intel_card.h"
#include "game/platform/platform_overlay.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"
#include "game/weapon/generic_shooter.h"

namespace vantage::game {

namespace {

// The level controller's view of the play: which level content is on and where the
// selected rifle's mount stands; nulls outside a city scene.
void DumpLevel(nlohmann::json& j) {
  // Both keys are set to null before any early return, so a reader finds them even when there is
  // no controller or mount.
  j["levelContentIndex"] = nullptr;
  j["rifleMount"] = nullptr;
  const GameManager* gm = GameManager::_instance;
  if (!gm) return;
  const int index = gm->ActiveLevelContentIndex();
  if (index >= 0) j["levelContentIndex"] = index;
  // Rifle numbers start at 1. Rifle 1 gives index 0, while a selection of 0 gives -1, which wraps
  // to a huge unsigned value, so the one size test below rejects numbers that are too low as well
  // as too high.
  const std::size_t g = static_cast<std::size_t>(gm->mi_SelectedGun - 1);
  if (g >= gm->mg_PlayerGunsParent.size()) return;
  if (const Entity* mount = gm->mg_PlayerGunsParent[g].get(); mount && mount->active_self()) {
    const Vec3 p = mount->position();
    const Vec3 r = mount->euler();
    j["rifleMount"] = {{"position", {p.x, p.y, p.z}}, {"euler", {r.x, r.y, r.z}}};
  }
}

// What the screen offers a player: the elements that show text or take clicks.
nlohmann::json DumpInterface(Engine& engine) {
  // Starting from an explicit array makes an empty screen come out as [] and not as null.
  nlohmann::json list = nlohmann::json::array();
  for (const UiElementInfo& el : ListUiElements(engine)) {
    nlohmann::json entry{{"path", el.path}, {"name", el.name}};
    if (el.has_text) entry["text"] = el.text;
    entry["clickable"] = el.clickable;
    list.push_back(std::move(entry));
  }
  return list;
}

// Every key of the save with its value, whoever owns it.
nlohmann::json DumpPrefs() {
  nlohmann::json prefs = nlohmann::json::object();
  // The visitor assigns each value in its stored type, so numbers stay numbers and texts stay
  // texts. `k` renames the structured binding because a lambda cannot portably capture one
  // directly before C++20.
  for (const auto& [key, value] : StaticVariables::Store().Snapshot())
    std::visit([&prefs, &k = key](const auto& v) { prefs[k] = v; }, value);
  return prefs;
}

}  // namespace

nlohmann::json DumpGameState(Engine& engine) {
  nlohmann::json j;
  j["gameState"] = GameStateName(StaticVariables::mGameState);
  j["coins"] = StaticVariables::iTotalCoins();
  j["diamonds"] = StaticVariables::iTotalDiamond();
  j["selectedGun"] = StaticVariables::iSelectedGun();
  j["unlockedGuns"] = StaticVariables::strUnlockedGun();
  j["unlockLevels"] = StaticVariables::iUnlockLevels();
  j["currentLevel"] = StaticVariables::iCurrentLevel();
  j["soundStatus"] = StaticVariables::iSoundStatus();
  j["enemyHealth"] = StaticVariables::i_EnemyHealth;
  j["deathReason"] = StaticVariables::str_DeathReason;
  j["sceneToLoad"] = StaticVariables::str_SceneToLoad;
  DumpLevel(j);
  j["rifle"] = DumpRifle(engine);
  j["people"] = DumpPeople(engine);
  j["intel"] = DumpIntel(engine);
  j["playerHitpoints"] = DumpPlayerHitpoints(engine);
  j["ads"] = DumpAds(engine);
  j["toasts"] = DumpToasts(engine);
  j["vehicles"] = DumpVehicles(engine);
  j["ui"] = DumpInterface(engine);
  j["prefs"] = DumpPrefs();
  return j;
}

}  // namespace vantage::game
