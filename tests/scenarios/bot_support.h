#pragma once
// What the bot's level and campaign tests share: the rifle the campaign holds at each
// level, how many seeds a level is played with, and whether a level has anyone in it yet.
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "game/state/static_variables.h"

namespace vantage::testing {

// The rifle the bot's campaign from a fresh save holds when it plays each level (element
// L - 1 for level L): rifle 1 until the gift rifle 5 after level 2, then what it buys
// when a level rates "Difficult" with the rifle it holds. docs/campaign.md shows the run
// these come from; the campaign test checks they still hold. The level checks in
// tests/content keep a copy of this table for their zoom and damage checks.
inline constexpr std::array<int, game::kLevelCount> kCampaignRifle = {
    1, 1,                // the first rifle
    5, 5, 5, 5, 5, 5, 5, // the gift rifle
    8, 8, 8, 8,          // 10-13
    11, 11, 11, 11, 11,  // 14-18
    12, 12, 12, 12, 12, 12, 12};  // 19-25

// Seeds per level: VANTAGE_BOT_SEEDS (the sanitizer run sets it lower), 10 by default.
inline int BotSeeds() {
  const char* text = std::getenv("VANTAGE_BOT_SEEDS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 10;
}

// Whether the level's content places anybody: a level still being designed has only its
// mission text and vantage point, and can be neither won nor lost.
inline bool LevelHasSpawnPoints(int level) {
  char name[32];
  std::snprintf(name, sizeof name, "/templates/levels/level%02d.json", level);
  std::ifstream in(std::string(VANTAGE_TEST_ASSET_DIR) + name);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  return s.find("\"AICreator\"") != std::string::npos || s.find("\"VehicleCreator\"") != std::string::npos;
}

}  // namespace vantage::testing
