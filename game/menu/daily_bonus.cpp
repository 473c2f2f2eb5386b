#include "game/menu/daily_bonus.h"

#include <algorithm>
#include <charconv>

#include "engine/prefs/pref_store.h"
#include "game/platform/external_interface_handler.h"
#include "game/state/static_variables.h"

namespace vantage::game {

namespace {
PrefStore& Save() { return StaticVariables::Store(); }

// At least two digits, the sign in front: -5 is "-05", 7 is "07".
// Appends `v` in at least two digits, with its sign.
void AppendTwoDigits(std::string& out, std::int64_t v) {
  if (v < 0) out += '-';
  const std::int64_t magnitude = v < 0 ? -v : v;
  if (magnitude < 10) out += '0';
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, magnitude);
  out.append(digits, written.ptr);
}
}  // namespace

// ------------------------------------------------------------------ DailyBonusScript

int DailyBonusScript::i_DailyBonusClaimedState() { return Save().GetInt(_dailyBonusClaimed, 0); }
void DailyBonusScript::i_DailyBonusClaimedState(int v) { Save().SetInt(_dailyBonusClaimed, v); }

int DailyBonusScript::RewardIndexOfDay(int streak_day) {
  return std::max(std::min(streak_day, static_cast<int>(kRewards.size())) - 1, 0);
}

int DailyBonusScript::RewardForDay(int streak_day) {
  return kRewards[static_cast<std::size_t>(RewardIndexOfDay(streak_day))];
}

void DailyBonusScript::EvaluateDay() {
  PrefStore& save = Save();
  const LocalDateTime today = engine().Service<Clock>().Today();

  LocalDateTime last;
  bool first_run = !save.HasKey(_dailyBonusStrin);
  if (!first_run && !LocalDateTime::Parse(save.GetString(_dailyBonusStrin), last)) {
    // A date this game did not write (an older form, a hand-edited or damaged save):
    // there is no telling how many days passed, so the streak starts again, unclaimed.
    log::Warning("daily bonus: the saved date \"", save.GetString(_dailyBonusStrin), "\" under \"", _dailyBonusStrin,
                 "\" is not a date of the form YYYY-MM-DD HH:MM:SS; the streak starts again at day 1");
    first_run = true;
  }
  if (first_run) {
    isDailyBonusAvaliable = true;
    save.SetString(_dailyBonusStrin, today.ToText());
    save.SetInt(_dailyBonusDaysCount, 1);
    save.SetInt(_dailyBonusClaimed, 0);
    return;
  }

  int days = save.GetInt(_dailyBonusDaysCount, 0);
  const std::int64_t d = today.DaysSince(last);
  if (d == 1 && save.GetInt(_dailyBonusClaimed, 0) == 1) {
    // Claimed yesterday, back today: the streak goes on.
    isDailyBonusAvaliable = true;
    save.SetInt(_dailyBonusClaimed, 0);
    days = days + 1;
  } else if (d > 0) {
    // A day went by without a claim: the streak starts again.
    save.SetInt(_dailyBonusClaimed, 0);
    isDailyBonusAvaliable = true;
    days = 1;
  } else {
    // The same day, or the clock was set back: today's claim stands as it is.
    isDailyBonusAvaliable = save.GetInt(_dailyBonusClaimed, 0) == 0;
  }
  save.SetString(_dailyBonusStrin, today.ToText());
  save.SetInt(_dailyBonusDaysCount, days);
}

// ------------------------------------------------------------------ DailyBonusUIHandler

void DailyBonusUIHandler::Bind(ClassBuilder<DailyBonusUIHandler>& c) {
  c.Field("_TodayButton", &DailyBonusUIHandler::_TodayButton)
      .Field("_ClaimBonusTimer", &DailyBonusUIHandler::_ClaimBonusTimer)
      .Field("btn_Claim", &DailyBonusUIHandler::btn_Claim);
  c.Method("OnClaimClick", &DailyBonusUIHandler::OnClaimClick)
      .Method("OnCloseClick", &DailyBonusUIHandler::OnCloseClick)
      .Method("setDataBasedOnSelected", &DailyBonusUIHandler::setDataBasedOnSelected)
      .Method("CheckDailyBonus", &DailyBonusUIHandler::CheckDailyBonus);
}

bool DailyBonusUIHandler::OfferOpen() {
  return DailyBonusScript::isDailyBonusAvaliable && DailyBonusScript::i_DailyBonusClaimedState() == 0;
}

void DailyBonusUIHandler::UpdateClaimControl() {
  if (UIButton* button = btn_Claim.get()) button->interactable = OfferOpen();
}

void DailyBonusUIHandler::OnFirstActive() {
  _NextClaimDay = engine().Service<Clock>().Today().AddDays(1);
  setDataBasedOnSelected();
}

void DailyBonusUIHandler::setDataBasedOnSelected() {
  const int n = Save().GetInt(DailyBonusScript::_dailyBonusDaysCount, 0);
  for (const Ref<UIImage>& image : _TodayButton)
    if (image) image->entity().SetActive(false);
  const int index = DailyBonusScript::RewardIndexOfDay(n);
  if (static_cast<std::size_t>(index) < _TodayButton.size() && _TodayButton[static_cast<std::size_t>(index)])
    _TodayButton[static_cast<std::size_t>(index)]->entity().SetActive(true);
  if (UIText* label = _ClaimBonusTimer.get())
    label->text = "Congratulations! You got " + std::to_string(DailyBonusScript::kRewards[static_cast<std::size_t>(index)]) +
                  " coins for free today.";
}

std::string DailyBonusUIHandler::CountdownText(std::int64_t seconds_left) {
  std::string text;
  WriteCountdownText(seconds_left, text);
  return text;
}

void DailyBonusUIHandler::WriteCountdownText(std::int64_t seconds_left, std::string& text) {
  // Components, as a clock face shows them: whole days drop out, and each part keeps the
  // sign of the whole span. Written over the old text, whose room it reuses: the menu
  // ticks this once a second and a steady frame allocates nothing.
  const std::int64_t hours = seconds_left / 3600 % 24;
  const std::int64_t minutes = seconds_left / 60 % 60;
  const std::int64_t seconds = seconds_left % 60;
  text.assign("Bonus Ends in\n");
  AppendTwoDigits(text, hours);
  text += ':';
  AppendTwoDigits(text, minutes);
  text += ':';
  AppendTwoDigits(text, seconds);
}

void DailyBonusUIHandler::OnFrame() {
  UpdateClaimControl();
  UIText* label = _ClaimBonusTimer.get();
  if (!label) return;
  if (!OfferOpen()) {
    label->text.clear();
    shown_seconds_left_ = kNothingShown;
    return;
  }
  // Rewritten only when the second changes: the line is redrawn once a second, not every frame.
  const std::int64_t left = _NextClaimDay.SecondsSince(engine().Service<Clock>().Now());
  if (left == shown_seconds_left_ && !label->text.empty()) return;
  shown_seconds_left_ = left;
  WriteCountdownText(left, label->text);
}

void DailyBonusUIHandler::OnClaimClick() { CheckDailyBonus(); }

void DailyBonusUIHandler::CheckDailyBonus() {
  const int n = Save().GetInt(DailyBonusScript::_dailyBonusDaysCount, 0);
  const int reward = DailyBonusScript::RewardForDay(n);
  if (ExternalInterfaceHandler* platform = ExternalInterfaceHandler::Instance())
    platform->ShowToastMsg("congratulations, " + std::to_string(reward) + " Coins Added Successfully");
  StaticVariables::iTotalCoins(StaticVariables::iTotalCoins() + reward);
  DailyBonusScript::i_DailyBonusClaimedState(1);
}

}  // namespace vantage::game
