#pragma once
// The game's state as one JSON object, for the program's --dump-state and for tools:
// game state, progress, the level being played, the rifle, the people and the player,
// what the screen offers (`ui`) and every key of the save (`prefs`).
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace vantage::game {

nlohmann::json DumpGameState(Engine& engine);

}  // namespace vantage::game
