/*
 * Works the menus, popups and result pages by queueing button presses, and decides between plays
 * whether to buy a better rifle. Step takes at most one action per call and tells the caller
 * whether the hunter must hold back; in the menu scene it hands over to the page for the current
 * state. PlayEnded books each result and, after repeated losses, leaves a shopping order in shop_
 * and lack_. LevelPage turns back while such an order stands, and RiflePage carries it out through
 * ChooseRifle and clears it. What the rifle page showed is kept in cards_, at rifle number less
 * one.
 */
#include "app/bot/menu_driver.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "engine/ui/ui.h"
#include "game/platform/platform_overlay.h"
#include "game/state/static_variables.h"

namespace vantage::bot {

namespace {
using game::eGameState;
using game::StaticVariables;

constexpr int kLookFrames = 6;           // a glance at a page before pressing on it
constexpr int kMenuSettleFrames = 100;   // the daily bonus pops up about a second after the menu
constexpr int kPopupCloseFrames = 60;
constexpr int kDetailsFrames = 12;       // the level page fills its details a moment after it opens
constexpr int kMaxPlaysPerLevel = 14;    // a level lost this often is reported, not played on
constexpr int kDifficultMargin = 20;     // the level page says "Difficult" beyond this shortfall

// Skips everything before the first digit, a minus sign included, and stops at the next non-digit:
// "x 12/30" gives 12. Text without digits, or a number too big for int, gives the fallback.
int LeadingNumber(const std::string& text, int fallback) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && (*begin < '0' || *begin > '9')) ++begin;
  int value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr != begin ? value : fallback;
}

// Unlike LeadingNumber this skips only white space: "4.5x" gives 4.5, while "x4.5" makes stof
// throw and gives 0.
float LeadingFloat(const std::string& text) {
  try {
    return std::stof(text);
  } catch (...) {
    return 0;
  }
}

const char* LackName(Lack lack) {
  switch (lack) {
    case Lack::Zoom: return "zoom";
    case Lack::MagazineAndRate: return "magazine and rate";
    case Lack::Damage: return "damage";
    case Lack::None: break;
  }
  return "hit value";
}

}  // namespace

// Rifles are numbered from 1, and 0 means nothing suitable can be bought. With no lack given, the
// cheapest rifle reaching need_damage wins: for a need of 80 and 1000 coins, one hitting for 85 at
// 500 coins is taken before one hitting for 120 at 900.
int ChooseRifle(const std::vector<RifleCard>& cards, const std::vector<int>& damage, int held, int coins, Lack lack,
                int need_damage) {
  const int count = static_cast<int>(std::min(cards.size(), damage.size()));
  if (held < 1 || held > count) return 0;
  const RifleCard& have = cards[static_cast<std::size_t>(held - 1)];
  const int have_damage = damage[static_cast<std::size_t>(held - 1)];
  auto cheapest = [&](const std::function<bool(const RifleCard&, int)>& fixes) {
    int best = 0, best_price = INT_MAX;
    for (int n = 1; n <= count; ++n) {
      const RifleCard& c = cards[static_cast<std::size_t>(n - 1)];
      // An unseen card is passed over because its price has not been read from the page yet. On
      // equal prices the lower number stays, as the comparison below is strict.
      if (n == held || !c.seen || c.owned || c.price > coins) continue;
      if (fixes(c, damage[static_cast<std::size_t>(n - 1)]) && c.price < best_price) {
        best = n;
        best_price = c.price;
      }
    }
    return best;
  };
  if (lack == Lack::None)
    return need_damage > 0 ? cheapest([&](const RifleCard&, int d) { return d >= need_damage; }) : 0;
  // What it lacked first; then the next thing down the list, if that cannot be bought.
  const Lack order[] = {Lack::Zoom, Lack::MagazineAndRate, Lack::Damage};
  // The search starts at the given lack and moves only down the list: Zoom may end in a rifle with
  // more damage, but Damage is not followed by a look at zoom.
  bool reached = false;
  for (Lack l : order) {
    reached |= l == lack;
    if (!reached) continue;
    int n = 0;
    // The small margin keeps rounding in the parsed zoom values from passing for an improvement.
    if (l == Lack::Zoom) n = cheapest([&](const RifleCard& c, int) { return c.zoom > have.zoom + 0.01f; });
    if (l == Lack::MagazineAndRate)
      n = cheapest([&](const RifleCard& c, int) { return c.bullets > have.bullets || c.fire_rate > have.fire_rate; });
    if (l == Lack::Damage) n = cheapest([&](const RifleCard&, int d) { return d > have_damage; });
    if (n) return n;
  }
  return 0;
}

MenuDriver::MenuDriver(Engine& engine, bool campaign, Report report)
    : engine_(engine), campaign_(campaign), report_(std::move(report)) {
  cards_.resize(game::kRifleCount);
}

bool MenuDriver::Shown(const std::string& element) const { return FindUiElement(engine_, element) != nullptr; }

// A missing element and one without text both give an empty string, which LeadingNumber turns into
// its fallback.
std::string MenuDriver::TextOf(const std::string& element) const {
  Entity* e = FindUiElement(engine_, element);
  const UIText* t = e ? e->Get<UIText>() : nullptr;
  return t ? t->text : "";
}

// The press is only queued here. The result says whether the element was shown, so callers use it
// as a test too, and a caller that needs a longer pause must set wait_until_ after this call,
// which overwrites it.
bool MenuDriver::Click(std::int64_t frame, ScriptedInput& gestures, const std::string& element,
                       const std::string& why) {
  if (!Shown(element)) return false;
  if (!why.empty()) report_(why);
  gestures.Add(ScriptedEvent::ClickOn(element, frame));
  wait_until_ = frame + kLookFrames;
  return true;
}

int MenuDriver::Coins() const {
  // The counter on the main menu; elsewhere the balance the last page showed is the same.
  const std::string shown = TextOf("txt_Coins");
  return LeadingNumber(shown, StaticVariables::iTotalCoins());
}

int MenuDriver::Videos() const {
  auto* house = dynamic_cast<game::HouseAdService*>(&engine_.Service<AdService>());
  return house ? house->rewarded_shown() : 0;
}

void MenuDriver::PlayEnded(bool won, const std::string& reason, int shots, double seconds) {
  in_play_ = false;
  LevelRecord& r = record_.Open(level_, StaticVariables::iTotalCoins());
  ++r.attempts;
  r.shots += shots;
  r.seconds += seconds;
  r.coinsAfter = StaticVariables::iTotalCoins();
  // The count is measured from the value taken at MissionStart, so videos shown before this play
  // began are left out.
  r.videos += Videos() - videos_at_start_;
  // Outside a campaign one play is the whole run, won or lost, and gave_up_ is left alone.
  if (!campaign_) {
    r.won = won;
    r.rifle = StaticVariables::iSelectedGun();
    finished_ = true;
    return;
  }
  if (won) {
    r.won = true;
    r.rifle = StaticVariables::iSelectedGun();
    losses_in_a_row_ = 0;
    lack_ = Lack::None;
    report_("campaign: level " + std::to_string(level_) + " won in " + std::to_string(r.attempts) +
            (r.attempts == 1 ? " play" : " plays") + " with rifle " + std::to_string(r.rifle) + ", coins " +
            std::to_string(r.coinsAfter));
    if (level_ >= game::kLevelCount) {
      finished_ = true;
      report_("campaign: the last level is won");
    }
    ++level_;
    return;
  }
  r.fails.push_back(reason);
  ++losses_in_a_row_;
  if (r.attempts >= kMaxPlaysPerLevel) {
    report_("campaign: level " + std::to_string(level_) + " lost " + std::to_string(r.attempts) + " times; giving up");
    gave_up_ = finished_ = true;
    return;
  }
  // Every second loss in a row places an order, and the latest loss alone decides which. No shot
  // at all points to zoom, since the hunter holds fire while the head is too small in the scope.
  if (losses_in_a_row_ % 2 == 0) {
    // Two plays lost: what the rifle lacked, judged from how they were lost.
    const bool never_fired = shots == 0;
    if (never_fired) lack_ = Lack::Zoom;
    else if (reason == "Enemy Escaped..!!") lack_ = Lack::MagazineAndRate;
    else lack_ = Lack::Damage;
    shop_ = true;
    report_(std::string("campaign: lost twice, the rifle lacked ") + LackName(lack_));
  }
}

bool MenuDriver::Step(std::int64_t frame, ScriptedInput& gestures) {
  if (finished_) return true;
  const eGameState state = StaticVariables::mGameState;
  const bool playing = state == eGameState::GamePlay && engine_.time().scale > 0 && in_play_;
  // The pause holds back menu presses only: during play the hunter still gets its frames, and its
  // own drags keep the script busy without blocking it.
  if (frame < wait_until_ || !gestures.idle()) return !playing;

  // A house advert: the card is closed; a video (never asked for) runs to its end.
  if (Shown("btn_AdSkip")) return true;
  if (Click(frame, gestures, "btn_AdClose", "close the advert")) return true;

  if (engine_.scene_name() == game::kMenuScene) {
    in_play_ = false;
    switch (state) {
      case eGameState::Menu: MenuPage(frame, gestures); break;
      case eGameState::Upgrades: RiflePage(frame, gestures); break;
      case eGameState::LevelSelection: LevelPage(frame, gestures); break;
      default: break;
    }
    return true;
  }

  // At the start of a play: the free bullets cost a video, so they are declined as soon as
  // the popup lets the player close it.
  if (Click(frame, gestures, "CloseBullets", "decline the free bullets")) return true;
  if (Shown("ClaimBullets") || Shown("HelpImage")) return true;
  // in_play_ is what lets Step release the hunter, so a play has to pass through here. level_ is
  // still 0 when LevelPage did not set it, and is then taken from the game, held within the valid
  // levels.
  if (Shown("MissionStart")) {
    if (level_ == 0) level_ = std::clamp(StaticVariables::iCurrentLevel(), 1, game::kLevelCount);
    if (!record_.Find(level_)) record_.Open(level_, StaticVariables::iTotalCoins());
    videos_at_start_ = Videos();
    in_play_ = true;
    Click(frame, gestures, "MissionStart", "start mission");
    return true;
  }
  if (state == eGameState::LevelWin) {
    if (Click(frame, gestures, "GiftClaim", "claim the gift rifle")) {
      // Index 4 is rifle 5. It is marked here because the rifles are browsed only once, and the
      // choice of the best owned one relies on these flags.
      cards_[4].owned = true;
      return true;
    }
    // One press per result: the page gets no second one until LevelPage raises plays_ again. By
    // now PlayEnded has already moved level_ on.
    if (result_seen_ != plays_ && Click(frame, gestures, "LCNext", "next")) result_seen_ = plays_;
    return true;
  }
  if (state == eGameState::LevelFail) {
    if (result_seen_ != plays_ && Click(frame, gestures, "LFRetry", "retry")) result_seen_ = plays_;
    return true;
  }
  return !playing;
}

void MenuDriver::MenuPage(std::int64_t frame, ScriptedInput& gestures) {
  // The claim is tried once per run; if the button still shows later, the popup is closed instead.
  if (Shown("obj_DailyBonus/btn_Claim") && !bonus_claimed_) {
    bonus_claimed_ = true;
    Click(frame, gestures, "obj_DailyBonus/btn_Claim", "menu: claim the daily bonus");
    return;
  }
  if (Click(frame, gestures, "obj_DailyBonus/btn_DailyBonusClose", "menu: close the daily bonus")) {
    wait_until_ = frame + kPopupCloseFrames;  // it slides away before the menu takes presses again
    return;
  }
  // A moment on the main menu: the daily bonus, when there is one, opens over it.
  if (menu_seen_at_ < 0) {
    menu_seen_at_ = frame;
    wait_until_ = frame + kMenuSettleFrames;
    return;
  }
  menu_seen_at_ = -1;
  Click(frame, gestures, "obj_Menu/btn_Play", "menu: play");
}

void MenuDriver::ReadShownRifle() {
  if (shown_ < 1 || shown_ > game::kRifleCount) return;
  RifleCard& c = cards_[static_cast<std::size_t>(shown_ - 1)];
  c.seen = true;
  c.name = TextOf("obj_Upgrades/txt_Name");
  // The play button stands for ownership. The price is read only while the rifle is unowned, and
  // keeps its old value if the text has no number.
  c.owned = Shown("obj_Upgrades/obj_Play");
  if (!c.owned) c.price = LeadingNumber(TextOf("obj_Upgrades/txt_Cost"), c.price);
  c.zoom = LeadingFloat(TextOf("obj_Upgrades/txt_Zoom"));
  c.bullets = LeadingNumber(TextOf("obj_Upgrades/txt_BulletCount"), 0);
  c.fire_rate = LeadingNumber(TextOf("obj_Upgrades/txt_FireRate"), 0);
}

// Spread over many calls, one press each: browse up to the last rifle, settle on one, step to it,
// buy it if needed, then play. shown_ follows the page by counting the presses of next and
// previous.
void MenuDriver::RiflePage(std::int64_t frame, ScriptedInput& gestures) {
  // The page opens on the rifle in use. Only the rifles above it are worth a look, and
  // looking only upward selects no owned rifle on the way, so nothing is saved for nothing.
  if (shown_ == 0) shown_ = std::clamp(StaticVariables::iSelectedGun(), 1, game::kRifleCount);
  ReadShownRifle();
  if (!browsed_) {
    if (shown_ < game::kRifleCount) {
      Click(frame, gestures, "obj_Upgrades/obj_Next", "");
      ++shown_;
    } else {
      browsed_ = true;
      report_("rifles: looked through them up to the last");
    }
    return;
  }
  if (wanted_rifle_ == 0) {
    // Best means the highest number owned, with rifle 1 as the floor.
    int best_owned = 1;
    for (int n = 1; n <= game::kRifleCount; ++n)
      if (cards_[static_cast<std::size_t>(n - 1)].owned) best_owned = n;
    wanted_rifle_ = best_owned;
    if (shop_) {
      std::vector<int> damage(StaticVariables::_bullethitValues.begin(), StaticVariables::_bullethitValues.end());
      const int choice = ChooseRifle(cards_, damage, best_owned, StaticVariables::iTotalCoins(), lack_, need_damage_);
      if (choice) {
        wanted_rifle_ = choice;
        report_(std::string("rifles: buy rifle ") + std::to_string(choice) + " for its " +
                LackName(lack_) + " (" + std::to_string(cards_[static_cast<std::size_t>(choice - 1)].price) +
                " coins)");
      } else {
        report_(std::string("rifles: none affordable better in ") + LackName(lack_));
      }
      // The order is used up whether or not a rifle was found, so the next visit does not shop
      // again for the same loss.
      shop_ = false;
      lack_ = Lack::None;
      need_damage_ = 0;
    }
  }
  if (shown_ < wanted_rifle_) {
    Click(frame, gestures, "obj_Upgrades/obj_Next", "");
    ++shown_;
    return;
  }
  if (shown_ > wanted_rifle_) {
    Click(frame, gestures, "obj_Upgrades/Obj_Prev", "");
    --shown_;
    return;
  }
  RifleCard& c = cards_[static_cast<std::size_t>(shown_ - 1)];
  // After a purchase wanted_rifle_ stays put: the next call reads the card again, finds it owned
  // and goes on to play.
  if (!c.owned) {
    if (StaticVariables::iTotalCoins() >= c.price && Click(frame, gestures, "obj_Upgrades/btn_Buy", "rifles: buy")) {
      bought_ = shown_;
      if (LevelRecord* r = record_.Find(level_)) r->bought.push_back(shown_);
      else record_.Open(level_, StaticVariables::iTotalCoins()).bought.push_back(shown_);
    } else {
      wanted_rifle_ = 0;  // back to the best one owned
    }
    return;
  }
  if (Click(frame, gestures, "obj_Upgrades/btn_Play", "rifles: play with rifle " + std::to_string(shown_))) {
    wanted_rifle_ = 0;
    // Makes LevelPage wait afresh for its details.
    details_from_ = -1;
  }
}

void MenuDriver::LevelPage(std::int64_t frame, ScriptedInput& gestures) {
  // Two passes: the first notes the frame and waits, the second reads the filled page and resets
  // the mark for the next visit.
  if (details_from_ < 0) {
    details_from_ = frame;
    wait_until_ = frame + kDetailsFrames;
    return;
  }
  details_from_ = -1;
  if (level_ == 0) level_ = std::clamp(StaticVariables::iCurrentLevel(), 1, game::kLevelCount);
  if (!record_.Find(level_)) record_.Open(level_, Coins());
  const std::string difficulty = TextOf("txt_Difficulty");
  // A level's rating prompts one shopping trip at most, and a standing order from lost plays is
  // not overwritten.
  if (difficulty == "Difficult" && shopped_for_ != level_ && !shop_) {
    shopped_for_ = level_;
    const int required = LeadingNumber(TextOf("txt_ReqBulletVal"), 0);
    // A required value of 100 gives a need of 80, which a rifle of exactly 80 meets. A requirement
    // of 20 or less leaves no need, and ChooseRifle then returns 0.
    need_damage_ = required - kDifficultMargin;
    std::vector<int> damage(StaticVariables::_bullethitValues.begin(), StaticVariables::_bullethitValues.end());
    int held = 1;
    for (int n = 1; n <= game::kRifleCount; ++n)
      if (cards_[static_cast<std::size_t>(n - 1)].owned) held = n;
    // A trial run of the choice RiflePage will make: without an affordable rifle the trip is
    // skipped and the level is played as it is.
    if (ChooseRifle(cards_, damage, held, StaticVariables::iTotalCoins(), Lack::None, need_damage_)) {
      shop_ = true;
      lack_ = Lack::None;
      Click(frame, gestures, "obj_LevelSelection/btn_Back",
            "level " + std::to_string(level_) + " rates Difficult: back to the rifles");
      return;
    }
    need_damage_ = 0;
  }
  if (shop_) {
    Click(frame, gestures, "obj_LevelSelection/btn_Back", "back to the rifles");
    return;
  }
  if (Click(frame, gestures, "obj_LevelSelection/btn_Play",
            "level " + std::to_string(level_) + " (" + difficulty + "): play")) {
    ++plays_;
  }
}

}  // namespace vantage::bot
