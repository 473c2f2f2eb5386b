#pragma once
// Spawn points of the people of a level, and the records they hand to each person: the
// route steps and the accessories worn.
#include <array>
#include <vector>

#include "engine/core/engine.h"

namespace vantage::game {

// States a person can be put in; also the state a route step asks for.
enum class eANIMATIONSTATE { Idle = 0, Run = 1, Walk = 2, Dead = 3, ShootPlayer = 4, KneeDown = 5 };
const char* AnimationStateName(eANIMATIONSTATE s);

}  // namespace vantage::game

template <>
struct vantage::EnumNames<vantage::game::eANIMATIONSTATE> {
  static constexpr std::array<std::pair<const char*, int>, 6> names{
      {{"Idle", 0}, {"Run", 1}, {"Walk", 2}, {"Dead", 3}, {"ShootPlayer", 4}, {"KneeDown", 5}}};
};

namespace vantage::game {

// One step of a route. `Run` and `Walk` with a point move the person there; any other
// step holds the person in place for `_fIdleTime` seconds playing `mAnimState`.
struct AIPointProperties {
  EntityRef _pointToReach;
  eANIMATIONSTATE mAnimState = eANIMATIONSTATE::Idle;
  float _fIdleTime = 0;
  bool isSuitcaseToggle = false;
  static void BindFields(FieldList<AIPointProperties>& f);
};

// What a person wears or holds. Gun, Suitcase, Sit and Phone select the special
// animation variant; the first seven show an accessory model.
struct Wearables {
  bool Gun = false;
  bool Hat = false;
  bool Suitcase = false;
  bool Headphone = false;
  bool Bag = false;
  bool SuicideBomb = false;
  bool Phone = false;
  bool Sit = false;
  static void BindFields(FieldList<Wearables>& f);
};

// Creates one person, once, `_fDelayToCreate` seconds after its level content becomes
// active, from a random template of the level controller's `mg_AICharacters`.
class AICreator : public Component {
 public:
  static void Bind(ClassBuilder<AICreator>& c);

  EntityRef _StPt;  // where the person appears, and its heading
  bool isTarget = false;
  // Shared with the person, which may change it (a suitcase put away on the route).
  Wearables _Wearbles;
  std::vector<AIPointProperties> _AiMovementProperties;
  bool isLoopable = false;
  bool isAttackOnAlert = false;
  bool isAlertLevelFail = false;
  float _fDelayToCreate = 0;

  // Run by the scheduled call made at creation.
  void CreatePlayer();
  bool scale_player() const { return isScalePlayer; }

  void OnCreated() override;
  // A route a person can follow: moving steps go somewhere, waits are not negative.
  void CheckContent(ContentCheck& check) const;

 private:
  bool isScalePlayer = false;
};

}  // namespace vantage::game
