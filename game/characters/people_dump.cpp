/*
 * Turns the live state of people and player into JSON by reading component accessors, without
 * changing the scene.
 */
#include "game/characters/people_dump.h"

#include "game/characters/ai_handler.h"
#include "game/characters/player_controller.h"

namespace vantage::game {

nlohmann::json DumpPeople(Engine& engine) {
  nlohmann::json people = nlohmann::json::array();
  for (AIHandler* p : engine.FindComponents<AIHandler>()) {
    const Entity& e = p->entity();
    const Vec3 at = e.position();
    const AIAnimationHandler* anim = p->animation();
    people.push_back({{"name", e.name()},
                      {"tag", e.tag()},
                      {"target", p->is_target()},
                      {"dead", p->is_dead()},
                      {"health", p->_AIHealth},
                      {"moving", p->is_moving()},
                      {"attacking", p->is_attacking()},
                      {"routeStep", p->current_point()},
                      {"animState", anim ? AnimationStateName(anim->mAnimState) : ""},
                      {"position", {at.x, at.y, at.z}}});
  }
  return people;
}

// Reads the first player body found. The null pointer becomes JSON null, so a missing player
// differs from one at 0 hit points.
nlohmann::json DumpPlayerHitpoints(Engine& engine) {
  if (const playercontroller* player = engine.FindComponent<playercontroller>()) return player->hitpoints;
  return nullptr;
}

}  // namespace vantage::game
