#pragma once
// The bot between plays, through the pages a player uses: the main menu (and the daily
// bonus when it is offered), the rifle page (browsing, buying, choosing), the level page
// (reading the difficulty of the next level), the popups at the start of a play, and the
// result pages (Next, the gift rifle, Retry). It watches no videos: the free bullets and
// the continue after a failure are declined.
//
// When to buy: when the next level rates "Difficult" with the rifle held and a rifle it
// can afford rates it better, or when it has lost the same level twice. It then buys the
// cheapest rifle that fixes what it lacked, looked at in this order: zoom (it never got a
// shot at the target), magazine and rate of fire (the target got away though it was shot
// at), damage (a wound alerted the target or let it shoot back).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/bot/campaign_record.h"
#include "engine/core/engine.h"
#include "engine/input/scripted_input.h"

namespace vantage::bot {

// What the bot reads of one rifle on the rifle page.
struct RifleCard {
  bool seen = false;
  bool owned = false;
  int price = 0;
  float zoom = 0;
  int bullets = 0;
  int fire_rate = 0;
  std::string name;
};

enum class Lack { None, Zoom, MagazineAndRate, Damage };

// The cheapest rifle in `cards` (entry n - 1 for rifle n) better than `held` at what it
// lacked, or the cheapest that takes the level out of "Difficult" (`need_damage`, when
// above 0); 0 when none is affordable with `coins`. `damage` is the hit value per rifle.
int ChooseRifle(const std::vector<RifleCard>& cards, const std::vector<int>& damage, int held, int coins, Lack lack,
                int need_damage);

class MenuDriver {
 public:
  using Report = std::function<void(const std::string& line)>;
  // `campaign`: on through the levels until the last is won; otherwise one play of the
  // level the program started.
  MenuDriver(Engine& engine, bool campaign, Report report);

  // A step between plays; true while the bot is out of play (the hunter waits).
  bool Step(std::int64_t frame, ScriptedInput& gestures);
  // A result reached in the play that just ended, with what the hunter saw of it.
  void PlayEnded(bool won, const std::string& reason, int shots, double seconds);

  bool finished() const { return finished_; }
  bool gave_up() const { return gave_up_; }
  const CampaignRecord& record() const { return record_; }

 private:
  bool Click(std::int64_t frame, ScriptedInput& gestures, const std::string& element, const std::string& why);
  bool Shown(const std::string& element) const;
  std::string TextOf(const std::string& element) const;
  int Coins() const;
  int Videos() const;
  void MenuPage(std::int64_t frame, ScriptedInput& gestures);
  void RiflePage(std::int64_t frame, ScriptedInput& gestures);
  void LevelPage(std::int64_t frame, ScriptedInput& gestures);
  int ShownRifle() const;
  void ReadShownRifle();

  Engine& engine_;
  bool campaign_;
  Report report_;
  CampaignRecord record_;
  std::int64_t wait_until_ = 0;
  bool finished_ = false;
  bool gave_up_ = false;

  int level_ = 0;  // the level being played or about to be
  int losses_in_a_row_ = 0;
  Lack lack_ = Lack::None;
  bool shop_ = false;       // go to the rifle page to buy
  int need_damage_ = 0;     // the hit value that takes the level out of "Difficult"
  int shopped_for_ = 0;     // the level the last look at the rifles was for
  int wanted_rifle_ = 0;    // where the rifle page should end
  bool browsed_ = false;
  int bought_ = 0;
  std::vector<RifleCard> cards_;
  int result_seen_ = 0;     // the play whose result page was answered
  int plays_ = 0;
  bool in_play_ = false;
  int videos_at_start_ = 0;
  bool bonus_claimed_ = false;
  std::int64_t menu_seen_at_ = -1;
  std::int64_t details_from_ = -1;
  int shown_ = 0;           // the rifle the rifle page shows, 0 before the bot knows
};

}  // namespace vantage::bot
