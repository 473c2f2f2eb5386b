#pragma once
// The people of the running scene for the program's state dump.
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace vantage::game {

// One object per spawned person (AIHandler): name, tag, target, dead, health, moving,
// attacking, route step, animation state, position. Empty array without people.
nlohmann::json DumpPeople(Engine& engine);
// Hit points of the player's body, or null when the scene has none.
nlohmann::json DumpPlayerHitpoints(Engine& engine);

}  // namespace vantage::game
