/*
 * Sets up a loaded level and passes fire commands to the rifle in use. GameManager works in two
 * steps: OnCreated switches on the content of the current level, and OnFirstActive then shows the
 * selected rifle and moves its mount to the point held by LevelData::Instance, so the content has
 * to be active by that time. The two smaller components choose the control scheme and the device's
 * quality class when they first become active.
 */
#include "game/state/game_manager.h"

#include "engine/platform/device.h"
#include "game/scene_flow/scene_flow.h"
#include "game/state/static_variables.h"
#include "game/weapon/generic_shooter.h"

namespace vantage::game {

// Static, so the value outlives any single GameManager.
bool GameManager::firestart = false;
int GameVar::GameControlles = 0;

namespace {
// Graphics memory limits of the device classes, in megabytes.
constexpr int kLowEndGraphicsMb = 512;
constexpr int kMidRangeGraphicsMb = 1024;
// Entries of the engine's quality list the game uses.
constexpr int kQualityLevelLow = 0;
constexpr int kQualityLevelHigh = 3;
}  // namespace

void LevelData::Bind(ClassBuilder<LevelData>& c) {
  c.SingleInstance(&Instance, InstanceRule::kSetOnCreate | InstanceRule::kTakeOnEnableIfEmpty | InstanceRule::kClearOnDisable);
  // The rifle is placed at the vantage point when the level starts: no point, no level.
  c.Field("_playerPoint", &LevelData::_playerPoint).Required();
  c.Field("_targetText", &LevelData::_targetText)
      .Field("iTotalTarget", &LevelData::iTotalTarget)
      .Field("isOnlyHeadSot", &LevelData::isOnlyHeadSot);
  c.ContentRules(&LevelData::CheckContent);
}

// Each rule reports on its own, so a level with several mistakes gets all of its messages in one
// check.
void LevelData::CheckContent(ContentCheck& check) const {
  // Also a required field, but named here so that the message points at the level's own file.
  if (!_playerPoint) check.Fail("_playerPoint", "the level has no vantage point: name the PlayerPoint entity (\"@id\")");
  if (iTotalTarget < 1 || iTotalTarget > kMaxTargets)
    check.Fail("iTotalTarget", "must be 1 to " + std::to_string(kMaxTargets) + " (is " + std::to_string(iTotalTarget) + ")");
  if (_targetText.empty()) check.Fail("_targetText", "the mission text is empty: say whom to shoot and how to know them");
}

void GameManager::Bind(ClassBuilder<GameManager>& c) {
  c.SingleInstance(&_instance, InstanceRule::kSetOnCreate | InstanceRule::kTakeOnEnableIfEmpty | InstanceRule::kClearOnDisable);
  // Every rifle the player can select, its mount and every level content of the city.
  c.Field("mg_PlayerGuns", &GameManager::mg_PlayerGuns).Required();
  c.Field("mg_PlayerGunsParent", &GameManager::mg_PlayerGunsParent).Required();
  c.Field("mg_Levels", &GameManager::mg_Levels).Required();
  c.Field("mg_AICharacters", &GameManager::mg_AICharacters)
      .Field("mg_AICars", &GameManager::mg_AICars);
  c.Method("CheckFire", &GameManager::CheckFire);
  c.Method("EnemyHealthCalculation", &GameManager::EnemyHealthCalculation);
}

void GameVar::Bind(ClassBuilder<GameVar>& c) {
  c.SingleInstance(&myScript, InstanceRule::kSetOnCreate);
  c.Field("Is_Test", &GameVar::Is_Test);
}

// Turns the player's level number into an index into mg_Levels; OnCreated checks its range before
// use.
int GameManager::getLevelNo() const { return StaticVariables::ContentIndexOfLevel(StaticVariables::iCurrentLevel()); }

// Health grows by 5 a level: level 1 gives 15 and level 10 gives 60. It reads the current level,
// so it has to run again if that changes.
void GameManager::EnemyHealthCalculation() { StaticVariables::i_EnemyHealth = StaticVariables::iCurrentLevel() * 5 + 10; }

void GameManager::OnCreated() {
  EnemyHealthCalculation();
  const int index = getLevelNo();
  // Without matching content nothing is activated, and the error names both the index and the
  // level.
  if (index < 0 || index >= static_cast<int>(mg_Levels.size()) || !mg_Levels[static_cast<std::size_t>(index)]) {
    log::Error("GameManager on \"", entity().path(), "\": mg_Levels has no content ", index, " for level ",
               StaticVariables::iCurrentLevel(), "; add the level's content entity to the scene");
    return;
  }
  mg_Levels[static_cast<std::size_t>(index)]->SetActive(true);
}

void GameManager::OnFirstActive() {
  if (CommonUIHandler::Instance) CommonUIHandler::Instance->FadeOut();
  mi_SelectedGun = StaticVariables::iSelectedGun();
  // Rifles are numbered from 1, while the lists start at 0. A selection of 0 would wrap to a huge
  // index here, but the test for less than 1 comes first in the condition below and stops it.
  const std::size_t i = static_cast<std::size_t>(mi_SelectedGun - 1);
  if (mi_SelectedGun < 1 || i >= mg_PlayerGuns.size() || i >= mg_PlayerGunsParent.size() || !mg_PlayerGuns[i] ||
      !mg_PlayerGunsParent[i]) {
    log::Error("GameManager on \"", entity().path(), "\": no rifle ", mi_SelectedGun,
               " in mg_PlayerGuns / mg_PlayerGunsParent; the scene needs all ", kRifleCount);
    return;
  }
  // Rifle and mount are switched on before the vantage point is looked up, so a level without one
  // still shows the rifle, at the place the scene gave it.
  mg_PlayerGuns[i]->SetActive(true);
  Entity& mount = *mg_PlayerGunsParent[i];
  mount.SetActive(true);
  if (!LevelData::Instance || !LevelData::Instance->_playerPoint) {
    log::Error("GameManager: the level content has no LevelData with a _playerPoint; the rifle stays where it is");
    return;
  }
  Entity& point = *LevelData::Instance->_playerPoint;
  mount.set_position(point.position());
  // Only the heading of the vantage point counts; its pitch and roll are ignored.
  mount.set_euler(Vec3(0, point.euler().y, 0));
}

// Takes true for a press and false for a release, and either one sets firestart, even when no shot
// follows. Only a zoomed camera lets the call through to the selected rifle's own genericShooter.
// The selection is checked again because OnFirstActive stores it before testing it.
void GameManager::CheckFire(bool Fire) {
  firestart = true;
  if (!genericShooter::myScript || !genericShooter::myScript->isCameraZoomed) return;
  const std::size_t i = static_cast<std::size_t>(mi_SelectedGun - 1);
  if (mi_SelectedGun < 1 || i >= mg_PlayerGuns.size() || !mg_PlayerGuns[i]) return;
  if (auto* rifle = mg_PlayerGuns[i]->Get<genericShooter>()) rifle->CheckFire(Fire);
}

// Returns the first content whose own active flag is set, or -1 if there is none. This reads the
// scene itself, so it can differ from getLevelNo, which works from the stored level.
int GameManager::ActiveLevelContentIndex() const {
  for (std::size_t i = 0; i < mg_Levels.size(); ++i)
    if (mg_Levels[i] && mg_Levels[i]->active_self()) return static_cast<int>(i);
  return -1;
}

void GameVar::OnFirstActive() {
  GameControlles = engine().device().touch_screen() ? 3 : 1;
  // A test build of the scene gets the same value as a touch screen, whatever the device reports.
  if (Is_Test) GameControlles = 3;
}

void QualitySettingsInGame::OnFirstActive() {
  Device& device = engine().device();
  const int mb = device.graphics_memory_mb();
  eDEVICEQUALITY quality;
  // The limits belong to the lower class: 512 MB is Low, 513 to 1024 is Medium, and anything above
  // is HighEnd.
  if (mb <= kLowEndGraphicsMb) quality = eDEVICEQUALITY::Low;
  else if (mb <= kMidRangeGraphicsMb) quality = eDEVICEQUALITY::Medium;
  else quality = eDEVICEQUALITY::HighEnd;
  StaticVariables::mDeviceQuality = quality;
  switch (quality) {
    case eDEVICEQUALITY::Low: device.set_quality_level(kQualityLevelLow); break;
    // Medium and HighEnd share one engine quality level; they differ only in the mDeviceQuality
    // value stored above.
    case eDEVICEQUALITY::Medium:
    case eDEVICEQUALITY::HighEnd: device.set_quality_level(kQualityLevelHigh); break;
    case eDEVICEQUALITY::None: break;
  }
}

}  // namespace vantage::game
