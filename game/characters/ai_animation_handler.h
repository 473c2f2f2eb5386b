#pragma once
// Turns the behaviour of a person into animator input: accessories shown, the variant
// number and the trigger of each state. CharacterAnimSelector does the same once for the
// decorative people who stand in the scenes without routes.
#include "engine/anim/animator.h"
#include "engine/nav/nav_components.h"
#include "game/characters/ai_creator.h"

namespace vantage::game {

class AIAnimationHandler : public Component {
 public:
  static void Bind(ClassBuilder<AIAnimationHandler>& c);

  // Variant number of a special pose (gun, suitcase, seat, phone; injured walking).
  static constexpr int kSpecialVariant = 10;

  eANIMATIONSTATE mAnimState = eANIMATIONSTATE::Idle;
  EntityRef obj_Gun, obj_Hat, obj_Suitcase, obj_Headphone, obj_Bag, obj_suicideBomb, obj_Phone;
  // The template's own record, in force until a spawn point's record is handed over.
  Wearables _wearablesRef;

  // From then on the person wears the spawn point's record itself (not a copy).
  void UseWearablesOf(AICreator& creator);
  // The record in force.
  Wearables& wearables();
  bool is_injured() const { return isInjured; }

  void ChangeState(eANIMATIONSTATE state);
  void OnIdle();
  void OnWalk();
  void OnRun();
  void OnDeath();
  void ShootPlayer();
  void OnKneeDown();
  void SetInjury();
  void SetAccessories();
  void ResetStates();

  void OnCreated() override;
  void OnFirstActive() override;

 private:
  Animator* animator() const { return _animator.get(); }
  int WalkVariant();

  Ref<Animator> _animator;
  Ref<NavAgent> _agent;
  Ref<AICreator> wearables_source_;
  bool has_wearables_source_ = false;
  bool isInjured = false;
};

class CharacterAnimSelector : public Component {
 public:
  static void Bind(ClassBuilder<CharacterAnimSelector>& c);

  bool withGun = false, climbingRope = false, dancing = false, sitting = false, psycoRun = false,
       talkingOnPhone = false, girlTalking = false, tellingSecret = false, sitOnRoad = false,
       yelling = false, hanging = false, run = false, walk = false, dead = false, idle = false,
       crouch = false, shoot = false, slowRun = false;
  bool _changeState = false;  // write the flags in the next frame

  void ChangeState();

  void OnFirstActive() override;
  void OnFrame() override;

 private:
  Ref<Animator> _animator;
};

}  // namespace vantage::game
