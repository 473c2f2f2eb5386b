#pragma once
// The level controller of a city scene and the small scene components that set a level
// up: which level content is active, the enemy health, the rifle at the vantage point,
// the scope control scheme and the graphics quality.
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace vantage::game {

class LevelData : public Component {
 public:
  static void Bind(ClassBuilder<LevelData>& c);
  static inline LevelData* Instance = nullptr;  // the settings of the level being played

  EntityRef _playerPoint;   // position and heading of the vantage point
  std::string _targetText;  // the mission text
  int iTotalTarget = 1;
  bool isOnlyHeadSot = false;

  // A level needs a vantage point, one to four targets and a spawn point for each.
  static constexpr int kMaxTargets = 4;
  void CheckContent(ContentCheck& check) const;
};

class GameManager : public Component {
 public:
  static void Bind(ClassBuilder<GameManager>& c);
  static inline GameManager* _instance = nullptr;
  static bool firestart;  // a fire request is pending

  std::vector<EntityRef> mg_PlayerGuns;        // entry n - 1 is rifle n
  std::vector<EntityRef> mg_PlayerGunsParent;  // entry n - 1 is the mount of rifle n
  std::vector<EntityRef> mg_Levels;            // level contents by content index
  std::vector<TemplateRef> mg_AICharacters;    // character templates for spawn points
  std::vector<TemplateRef> mg_AICars;          // vehicle templates for spawn points
  int mi_SelectedGun = 1;
  int mi_totalTargetToHit = 1;

  // The play screen's fire control.
  void CheckFire(bool Fire);
  // Content index of the current level.
  int getLevelNo() const;
  void EnemyHealthCalculation();
  // The content entity that is active now, as an index of mg_Levels, or -1.
  int ActiveLevelContentIndex() const;

  void OnCreated() override;
  void OnFirstActive() override;
};

class GameVar : public Component {
 public:
  static void Bind(ClassBuilder<GameVar>& c);
  static inline GameVar* myScript = nullptr;
  static int GameControlles;  // control scheme of the scope camera: 1 or 3
  bool Is_Test = false;       // forces scheme 3

  void OnFirstActive() override;
};

class QualitySettingsInGame : public Component {
 public:
  void OnFirstActive() override;
};

}  // namespace vantage::game
