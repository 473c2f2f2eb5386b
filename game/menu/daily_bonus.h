#pragma once
// The daily bonus: free coins once per calendar day, more for each day in a row that the
// player claims them. DailyBonusScript judges the day when the menu scene is created and
// keeps the streak in the save; DailyBonusUIHandler is the popup that shows the streak
// day, the time left until midnight and pays the claim. The menu opens the popup.
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/clock.h"
#include "engine/ui/ui.h"

namespace vantage::game {

class DailyBonusScript : public Component {
 public:
  // Save keys (their texts are the save format).
  static inline const std::string _dailyBonusStrin = "CheckDailyBonus";          // date of the last visit
  static inline const std::string _dailyBonusDaysCount = "CheckDailyBonusDays";  // streak day
  static inline const std::string _dailyBonusClaimed = "IsDailyBonusClaimed";    // 1 once today's is paid

  // Whether today's bonus may be claimed, as the last evaluation found it.
  static inline bool isDailyBonusAvaliable = false;
  // 1 once today's bonus has been claimed, else 0 (read from and written to the save).
  static int i_DailyBonusClaimedState();
  static void i_DailyBonusClaimedState(int v);

  // Coins for streak days 1..6; the sixth pays for every later day too.
  static constexpr std::array<int, 6> kRewards{500, 1000, 1500, 3000, 5000, 7500};
  // The reward of a streak day; days below 1 (a damaged save) pay as day 1.
  static int RewardForDay(int streak_day);
  // Index of the streak day's highlight and reward: min(day, 6) - 1, never below 0.
  static int RewardIndexOfDay(int streak_day);

  void OnCreated() override { EvaluateDay(); }
  // Compares today with the date of the last visit and moves the streak on, keeps it or
  // starts it again.
  void EvaluateDay();
};

class DailyBonusUIHandler : public Component {
 public:
  static void Bind(ClassBuilder<DailyBonusUIHandler>& c);

  std::vector<Ref<UIImage>> _TodayButton;  // one highlight per streak day 1..6
  Ref<UIText> _ClaimBonusTimer;            // the message line; may be unset
  LocalDateTime _NextClaimDay;             // the next local midnight, fixed on first showing
  // The claim control: it takes no presses once today's bonus is claimed, so a second tap
  // while the popup closes pays nothing.
  Ref<UIButton> btn_Claim;

  void OnClaimClick();
  // Closing goes through the menu's "DailyBonusClose" command; nothing to do here.
  void OnCloseClick() {}
  void setDataBasedOnSelected();
  void CheckDailyBonus();

  // "Bonus Ends in\n" and the hours, minutes and seconds components of `seconds_left`,
  // each with at least two digits; past the moment they turn negative ("00:-01:-05").
  static std::string CountdownText(std::int64_t seconds_left);
  // The same, written over `text` in the room it already has.
  static void WriteCountdownText(std::int64_t seconds_left, std::string& text);

  void OnEnabled() override { UpdateClaimControl(); }
  void OnFirstActive() override;
  void OnFrame() override;

 private:
  static bool OfferOpen();
  void UpdateClaimControl();

  static constexpr std::int64_t kNothingShown = INT64_MIN;
  std::int64_t shown_seconds_left_ = kNothingShown;
};

}  // namespace vantage::game
