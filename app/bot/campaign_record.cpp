/*
 * Keeps one record per level, in the order the levels were first opened, and writes them out as a
 * JSON array. Lookups scan by level number.
 */
#include "app/bot/campaign_record.h"

namespace vantage::bot {

// The reference points into levels_, so opening another new level may move the records and leave
// it dangling; finish with it before the next Open.
LevelRecord& CampaignRecord::Open(int level, int coins) {
  if (LevelRecord* r = Find(level)) return *r;
  LevelRecord& r = levels_.emplace_back();
  r.level = level;
  r.coinsBefore = coins;
  r.coinsAfter = coins;
  return r;
}

LevelRecord* CampaignRecord::Find(int level) {
  for (LevelRecord& r : levels_)
    if (r.level == level) return &r;
  return nullptr;
}

// A level without a record counts as not won.
bool CampaignRecord::Won(int level) const {
  for (const LevelRecord& r : levels_)
    if (r.level == level) return r.won;
  return false;
}

nlohmann::json CampaignRecord::ToJson() const {
  nlohmann::json out = nlohmann::json::array();
  for (const LevelRecord& r : levels_) {
    out.push_back({{"level", r.level},
                   {"attempts", r.attempts},
                   {"won", r.won},
                   {"coinsBefore", r.coinsBefore},
                   {"coinsAfter", r.coinsAfter},
                   {"rifle", r.rifle},
                   {"videos", r.videos},
                   {"seconds", r.seconds},
                   {"shots", r.shots},
                   {"fails", r.fails},
                   {"bought", r.bought}});
  }
  return out;
}

}  // namespace vantage::bot
