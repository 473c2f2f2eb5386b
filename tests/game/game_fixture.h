#pragma once
// The real game, headless, on the real asset folder, with a save in memory.
#include <gtest/gtest.h>

#include "tests/game/headless_game.h"

namespace vantage::testing {

class GameFixture : public ::testing::Test, public HeadlessGame {
 protected:
  void TearDown() override { StopGame(); }
};

}  // namespace vantage::testing
