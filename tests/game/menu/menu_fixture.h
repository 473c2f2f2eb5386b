#pragma once
// The menu tests drive the real game headless as a player drives it (headless_game.h).
#include "tests/game/game_fixture.h"

namespace vantage::testing {

using MenuFixture = GameFixture;

}  // namespace vantage::testing
