#pragma once
// What the bot's run through the campaign did, level by level: how many plays each level
// took, the balance before its first play and after its win, the rifle that won it and
// the videos watched on the way (the bot watches none; the count is read from the advert
// service, so a video started by mistake would show).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantage::bot {

struct LevelRecord {
  int level = 0;
  int attempts = 0;
  bool won = false;
  int coinsBefore = 0;
  int coinsAfter = 0;
  int rifle = 0;
  int videos = 0;
  double seconds = 0;  // game time spent in its plays
  int shots = 0;
  std::vector<std::string> fails;  // the reason of each lost play
  std::vector<int> bought;          // rifles bought for it
};

class CampaignRecord {
 public:
  // The record of `level`, opened with the balance before its first play when it is new.
  LevelRecord& Open(int level, int coins);
  LevelRecord* Find(int level);
  const std::vector<LevelRecord>& levels() const { return levels_; }
  bool Won(int level) const;
  nlohmann::json ToJson() const;

 private:
  std::vector<LevelRecord> levels_;
};

}  // namespace vantage::bot
