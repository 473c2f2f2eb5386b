/*
 * Turns a person's behaviour state into animator input and shows or hides the objects they carry.
 * ChangeState stores the state and dispatches to a handler, which sets the variant number where
 * the state has one and then fires a single trigger; SetInjury relies on the stored state to
 * replay it. Handlers ask wearables() for the record on each call, so one handed over late still
 * shapes the next state. The second component works apart from this: on request it copies its pose
 * flags into animator bools.
 */
#include "game/characters/ai_animation_handler.h"

namespace vantage::game {

namespace {
// Uniform variant numbers: random integer ranges exclude the upper bound.
constexpr int kIdleOrDeathVariants = 6;  // 0..5
constexpr int kWalkOrRunVariants = 4;    // 0..3
constexpr float kDeadDecorSpeed = 1.5f;

// Each trigger passed to FireStateTrigger has to be listed here, since a name left out would not
// be cleared and could stay pending beside a newer one.
constexpr const char* kStateTriggers[] = {"Idle", "Walk", "Run", "Dead", "ShootPlayer", "KneeDown"};

// Only the state applied last may play: a wound re-applies the current state and the
// attack follows in the same frame, and the animator would otherwise take the stale
// trigger one frame after the new one.
void FireStateTrigger(Animator& a, const char* trigger) {
  // The reset covers the requested trigger too, so it has to come before SetTrigger. With Walk
  // pending and ShootPlayer requested, all six are cleared and only ShootPlayer is left set.
  for (const char* t : kStateTriggers) a.ResetTrigger(t);
  a.SetTrigger(trigger);
}

// A reference that resolves to nothing is skipped, so a template need not have every accessory.
void Show(const EntityRef& accessory, bool on) {
  if (Entity* e = accessory.get()) e->SetActive(on);
}
}  // namespace

void AIAnimationHandler::Bind(ClassBuilder<AIAnimationHandler>& c) {
  c.Field("mAnimState", &AIAnimationHandler::mAnimState)
      .Field("obj_Gun", &AIAnimationHandler::obj_Gun)
      .Field("obj_Hat", &AIAnimationHandler::obj_Hat)
      .Field("obj_Suitcase", &AIAnimationHandler::obj_Suitcase)
      .Field("obj_Headphone", &AIAnimationHandler::obj_Headphone)
      .Field("obj_Bag", &AIAnimationHandler::obj_Bag)
      .Field("obj_suicideBomb", &AIAnimationHandler::obj_suicideBomb)
      .Field("obj_Phone", &AIAnimationHandler::obj_Phone)
      .Field("_wearablesRef", &AIAnimationHandler::_wearablesRef);
  c.Method("OnIdle", &AIAnimationHandler::OnIdle)
      .Method("OnWalk", &AIAnimationHandler::OnWalk)
      .Method("OnRun", &AIAnimationHandler::OnRun)
      .Method("OnDeath", &AIAnimationHandler::OnDeath)
      .Method("OnKneeDown", &AIAnimationHandler::OnKneeDown)
      .Method("SetInjury", &AIAnimationHandler::SetInjury)
      .Method("SetAccessories", &AIAnimationHandler::SetAccessories)
      .Method("ResetStates", &AIAnimationHandler::ResetStates);
  // ShootPlayer is deliberately not callable by name here: the shooting clip's event of
  // that name is meant for the behaviour controller on the same entity, and this one
  // would otherwise re-fire the trigger at every shot moment.
}

// The references are looked up before ResetStates, which reaches the animator through them.
// Without an Animator the error is logged and the person still shows accessories; a missing
// NavAgent is accepted silently.
void AIAnimationHandler::OnCreated() {
  _animator = Get<Animator>();
  _agent = Get<NavAgent>();
  if (!_animator) log::Error("person ", entity().path(), " has an AIAnimationHandler but no Animator: add one");
  ResetStates();
}

void AIAnimationHandler::OnFirstActive() { SetAccessories(); }

// Before creation only the source is stored; OnCreated and OnFirstActive then read it through
// wearables().
void AIAnimationHandler::UseWearablesOf(AICreator& creator) {
  wearables_source_ = &creator;
  has_wearables_source_ = true;
  // The record may arrive after this component has already shown the template's own.
  if (created()) SetAccessories();
}

// The returned reference belongs either to the spawn point or to this component, so fetch it anew
// for each use instead of keeping it.
Wearables& AIAnimationHandler::wearables() {
  // A spawn point that is gone (its scene is being torn down) leaves the template's record.
  if (has_wearables_source_)
    if (AICreator* source = wearables_source_.get()) return source->_Wearbles;
  return _wearablesRef;
}

// Pending triggers, the injury and mAnimState are left as they are.
void AIAnimationHandler::ResetStates() {
  if (Animator* a = animator()) {
    a->SetBool("Gun", wearables().Gun);
    a->SetInteger("AnimVal", 0);
  }
}

void AIAnimationHandler::SetAccessories() {
  const Wearables& w = wearables();
  Show(obj_Hat, w.Hat);
  Show(obj_Gun, w.Gun);
  Show(obj_Suitcase, w.Suitcase);
  Show(obj_Headphone, w.Headphone);
  Show(obj_Bag, w.Bag);
  Show(obj_suicideBomb, w.SuicideBomb);
  Show(obj_Phone, w.Phone);
  // The animator bools follow the same record as the visible objects, but AnimVal keeps its old
  // variant until the next state is applied.
  if (Animator* a = animator()) {
    a->SetBool("Gun", w.Gun);
    a->SetBool("Suitcase", w.Suitcase);
  }
  log::Debug("GUN::", w.Gun);
}

// Applying the current state again is not filtered out: it draws a new variant and fires the
// trigger once more. Calling a handler such as OnWalk directly leaves mAnimState unchanged, so a
// later SetInjury replays the older state.
void AIAnimationHandler::ChangeState(eANIMATIONSTATE state) {
  mAnimState = state;
  switch (state) {
    case eANIMATIONSTATE::Idle: OnIdle(); break;
    case eANIMATIONSTATE::Run: OnRun(); break;
    case eANIMATIONSTATE::Walk: OnWalk(); break;
    case eANIMATIONSTATE::Dead: OnDeath(); break;
    case eANIMATIONSTATE::ShootPlayer: ShootPlayer(); break;
    case eANIMATIONSTATE::KneeDown: OnKneeDown(); break;
  }
}

void AIAnimationHandler::OnIdle() {
  const Wearables& w = wearables();
  const bool special = w.Gun || w.Suitcase || w.Sit || w.Phone;
  if (Animator* a = animator()) {
    // The variant is written before the trigger so that both are in place when the animator takes
    // the transition. Injury plays no part here: an injured person with no special pose still
    // draws 0 to 5.
    a->SetInteger("AnimVal", special ? kSpecialVariant : engine().random().Range(0, kIdleOrDeathVariants));
    FireStateTrigger(*a, "Idle");
  }
}

// Shared by walking and running. An unhurt person with none of these traits draws 0 to 3; any one
// of them, or an injury, gives 10.
int AIAnimationHandler::WalkVariant() {
  const Wearables& w = wearables();
  const bool special = w.Gun || w.Suitcase || w.Sit || w.Phone || isInjured;
  return special ? kSpecialVariant : engine().random().Range(0, kWalkOrRunVariants);
}

void AIAnimationHandler::OnWalk() {
  log::Debug("WALK ::", wearables().Gun);
  if (Animator* a = animator()) {
    a->SetInteger("AnimVal", WalkVariant());
    FireStateTrigger(*a, "Walk");
  }
}

void AIAnimationHandler::OnRun() {
  if (Animator* a = animator()) {
    a->SetInteger("AnimVal", WalkVariant());
    FireStateTrigger(*a, "Run");
  }
}

void AIAnimationHandler::OnDeath() {
  // Done outside the animator check, so the agent is switched off even for a person without an
  // Animator.
  if (NavAgent* agent = _agent.get()) agent->set_enabled(false);
  if (Animator* a = animator()) {
    // Only the gun selects the special death; someone with just a suitcase draws 0 to 5 here,
    // though their idle and walk use 10.
    a->SetInteger("AnimVal", wearables().Gun ? kSpecialVariant : engine().random().Range(0, kIdleOrDeathVariants));
    FireStateTrigger(*a, "Dead");
  }
}

void AIAnimationHandler::ShootPlayer() {
  if (Animator* a = animator()) FireStateTrigger(*a, "ShootPlayer");
}

void AIAnimationHandler::OnKneeDown() {
  if (Animator* a = animator()) FireStateTrigger(*a, "KneeDown");
}

void AIAnimationHandler::SetInjury() {
  // Must be set before ChangeState, because WalkVariant reads it: someone walking with variant 2
  // is switched to 10 at once.
  isInjured = true;
  if (Animator* a = animator()) a->SetBool("Injury", true);
  ChangeState(mAnimState);
}

// ------------------------------------------------------------------ decorative people

void CharacterAnimSelector::Bind(ClassBuilder<CharacterAnimSelector>& c) {
  c.Field("withGun", &CharacterAnimSelector::withGun)
      .Field("climbingRope", &CharacterAnimSelector::climbingRope)
      .Field("dancing", &CharacterAnimSelector::dancing)
      .Field("sitting", &CharacterAnimSelector::sitting)
      .Field("psycoRun", &CharacterAnimSelector::psycoRun)
      .Field("talkingOnPhone", &CharacterAnimSelector::talkingOnPhone)
      .Field("girlTalking", &CharacterAnimSelector::girlTalking)
      .Field("tellingSecret", &CharacterAnimSelector::tellingSecret)
      .Field("sitOnRoad", &CharacterAnimSelector::sitOnRoad)
      .Field("yelling", &CharacterAnimSelector::yelling)
      .Field("hanging", &CharacterAnimSelector::hanging)
      .Field("run", &CharacterAnimSelector::run)
      .Field("walk", &CharacterAnimSelector::walk)
      .Field("dead", &CharacterAnimSelector::dead)
      .Field("idle", &CharacterAnimSelector::idle)
      .Field("crouch", &CharacterAnimSelector::crouch)
      .Field("shoot", &CharacterAnimSelector::shoot)
      .Field("slowRun", &CharacterAnimSelector::slowRun)
      .Field("_changeState", &CharacterAnimSelector::_changeState);
  c.Method("ChangeState", &CharacterAnimSelector::ChangeState);
}

void CharacterAnimSelector::OnFirstActive() {
  _animator = Get<Animator>();
  if (!_animator) log::Error("decorative person ", entity().path(), " has no Animator: add one");
}

// The request is cleared after one pass, even if no Animator was found, so flag edits made before
// that pass are applied together.
void CharacterAnimSelector::OnFrame() {
  if (!_changeState) return;
  ChangeState();
  _changeState = false;
}

void CharacterAnimSelector::ChangeState() {
  Animator* a = _animator.get();
  if (!a) return;
  if (dead) {
    // Drawn before the Dead bool is written below, so the death number is ready when that pose is
    // switched on.
    a->SetInteger("DeadNumber", engine().random().Range(0, kIdleOrDeathVariants));
    a->speed = kDeadDecorSpeed;
  }
  // False values are written too, which is what ends a pose whose flag was switched off. The
  // strings are animator parameter names and can differ from the field, as with sitOnRoad and
  // SittingOnRoad. Nothing makes the flags exclusive: two set together are both sent as true.
  const std::pair<const char*, bool> flags[] = {
      {"WithGun", withGun},         {"ClimbingRope", climbingRope}, {"Dancing", dancing},
      {"Sitting", sitting},         {"PsycoRun", psycoRun},         {"TalkingOnPhone", talkingOnPhone},
      {"GirlTalking", girlTalking}, {"TellingSecret", tellingSecret}, {"SittingOnRoad", sitOnRoad},
      {"Yelling", yelling},         {"Hanging", hanging},           {"Run", run},
      {"Walk", walk},               {"Dead", dead},                 {"Idle", idle},
      {"Crouch", crouch},           {"Shoot", shoot},               {"SlowRun", slowRun}};
  for (const auto& [name, value] : flags) a->SetBool(name, value);
}

}  // namespace vantage::game
