/*
 * Turns a spawn point into one person of the level. OnCreated decides the body size and schedules
 * CreatePlayer, which draws a random template, instantiates it and hands the spawn point itself to
 * the body's AIHandler. The route and flags are copied at that hand-over, while the accessories
 * stay shared with the spawn point. CheckContent tests the authored route separately and reports
 * problems without changing anything.
 */
#include "game/characters/ai_creator.h"

#include "game/characters/ai_handler.h"
#include "game/state/game_manager.h"

namespace vantage::game {

namespace {
// Bodies in the third city are seen from further away, so they are drawn larger.
constexpr float kScaledBodySize = 1.25f;
}  // namespace

const char* AnimationStateName(eANIMATIONSTATE s) {
  switch (s) {
    case eANIMATIONSTATE::Idle: return "Idle";
    case eANIMATIONSTATE::Run: return "Run";
    case eANIMATIONSTATE::Walk: return "Walk";
    case eANIMATIONSTATE::Dead: return "Dead";
    case eANIMATIONSTATE::ShootPlayer: return "ShootPlayer";
    case eANIMATIONSTATE::KneeDown: return "KneeDown";
  }
  // Reached only by a value outside the enum, such as a bad number cast to it; callers can print
  // the result without a null check.
  return "?";
}

void AIPointProperties::BindFields(FieldList<AIPointProperties>& f) {
  f.Field("_pointToReach", &AIPointProperties::_pointToReach)
      .Field("mAnimState", &AIPointProperties::mAnimState)
      .Field("_fIdleTime", &AIPointProperties::_fIdleTime)
      .Field("isSuitcaseToggle", &AIPointProperties::isSuitcaseToggle);
}

void Wearables::BindFields(FieldList<Wearables>& f) {
  f.Field("Gun", &Wearables::Gun)
      .Field("Hat", &Wearables::Hat)
      .Field("Suitcase", &Wearables::Suitcase)
      .Field("Headphone", &Wearables::Headphone)
      .Field("Bag", &Wearables::Bag)
      .Field("SuicideBomb", &Wearables::SuicideBomb)
      .Field("Phone", &Wearables::Phone)
      .Field("Sit", &Wearables::Sit);
}

void AICreator::Bind(ClassBuilder<AICreator>& c) {
  c.Field("_StPt", &AICreator::_StPt)
      .Field("isTarget", &AICreator::isTarget)
      .Field("_Wearbles", &AICreator::_Wearbles)
      .Field("_AiMovementProperties", &AICreator::_AiMovementProperties)
      .Field("isLoopable", &AICreator::isLoopable)
      .Field("isAttackOnAlert", &AICreator::isAttackOnAlert)
      .Field("isAlertLevelFail", &AICreator::isAlertLevelFail)
      .Field("_fDelayToCreate", &AICreator::_fDelayToCreate);
  // OnCreated schedules CreatePlayer by this name, so the two strings must match.
  c.Method("CreatePlayer", &AICreator::CreatePlayer);
  c.ContentRules(&AICreator::CheckContent);
}

// Failures are collected rather than stopping at the first, so one step can report both a missing
// point and a negative wait.
void AICreator::CheckContent(ContentCheck& check) const {
  if (_fDelayToCreate < 0) check.Fail("_fDelayToCreate", "must be 0 or more seconds (is " + std::to_string(_fDelayToCreate) + ")");
  if (_AiMovementProperties.empty())
    check.Fail("_AiMovementProperties", "the route has no step: give at least one (an Idle step with a wait stands still)");
  for (std::size_t i = 0; i < _AiMovementProperties.size(); ++i) {
    const AIPointProperties& step = _AiMovementProperties[i];
    // Steps are numbered from 1 in messages: index 0 is reported as "step 1".
    const std::string which = "step " + std::to_string(i + 1) + " ";
    const bool moves = step.mAnimState == eANIMATIONSTATE::Run || step.mAnimState == eANIMATIONSTATE::Walk;
    if (moves && !step._pointToReach)
      check.Fail("_AiMovementProperties",
                 which + "is a " + AnimationStateName(step.mAnimState) +
                     " with no \"_pointToReach\": name the point to go to, or make it a wait (\"Idle\")");
    if (step._fIdleTime < 0)
      check.Fail("_AiMovementProperties", which + "waits a negative time (" + std::to_string(step._fIdleTime) + " s)");
  }
}

void AICreator::OnCreated() {
  // A '3' anywhere in the scene name counts, so the names given to scenes decide the body size. It
  // is read here because CreatePlayer uses the result later.
  isScalePlayer = engine().scene_name().find('3') != std::string::npos;
  Schedule("CreatePlayer", _fDelayToCreate);
}

void AICreator::CreatePlayer() {
  const GameManager* gm = GameManager::_instance;
  if (!gm || gm->mg_AICharacters.empty()) {
    log::Error("spawn point ", entity().path(),
               " has no body to create: give the scene's GameManager character templates in mg_AICharacters");
    return;
  }
  const int count = static_cast<int>(gm->mg_AICharacters.size());
  const TemplateRef& body = gm->mg_AICharacters[static_cast<std::size_t>(engine().random().Range(0, count))];
  // Without _StPt the person appears at the spawn point's own position and heading.
  const Entity& at = _StPt ? *_StPt : entity();
  Entity* person = engine().Instantiate(body, at.position(), at.rotation());
  if (!person) return;
  if (isScalePlayer) person->set_local_scale(Vec3(kScaledBodySize));
  AIHandler* behaviour = person->Get<AIHandler>();
  if (!behaviour) {
    log::Error("character template ", body.path(), " has no AIHandler on its root: add one so the person can behave");
    return;
  }
  // The person keeps a reference to this spawn point, and its OnFirstActive starts the route only
  // if that reference is set.
  behaviour->SetDataInStart(*this);
}

}  // namespace vantage::game
