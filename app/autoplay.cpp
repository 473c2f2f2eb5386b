/*
 * Runs the bot frame by frame: Poll notices a finished play, lets the menu driver act, hands the
 * frame to the hunter while the level is running, then plays the queued gestures into the input
 * frame. The menu driver and the hunter write to the same gestures_ script and share one
 * time-stamped report. in_play_ spans a play: Poll sets it on the first running frame and
 * WatchOutcomes clears it at the result.
 */
#include "app/autoplay.h"

#include <cstdio>

#include "engine/ui/ui.h"
#include "game/state/static_variables.h"

namespace vantage {

namespace {
using game::StaticVariables;

// Every line says when it happened, in game seconds.
Autoplayer::Report Timed(Engine& engine, Autoplayer::Report report) {
  return [&engine, report = std::move(report)](const std::string& line) {
    char when[48];
    std::snprintf(when, sizeof when, "%7.2fs (frame %lld) ", engine.time().time,
                  static_cast<long long>(engine.time().frame));
    report(when + line);
  };
}
}  // namespace

Autoplayer::Autoplayer(Engine& engine, std::uint64_t seed, Report report, bool campaign)
    : engine_(engine),
      random_(seed ^ 0x9e3779b97f4a7c15ull),
      report_(Timed(engine, std::move(report))),
      campaign_(campaign),
      hunter_(engine, random_, report_),
      menus_(engine, campaign, report_) {
  gestures_.set_locator([this](const std::string& name) -> std::optional<Vec2> {
    Entity* e = FindUiElement(engine_, name);
    if (!e) return std::nullopt;
    return e->Get<UIRect>()->ScreenRect().center();
  });
}

void Autoplayer::Poll(InputFrame& out, std::int64_t frame, double time, Vec2 screen_size) {
  // Outcomes come first, so that menus_ has booked the result before Step meets the result page in
  // the same frame.
  WatchOutcomes();
  if (!menus_.finished()) {
    const bool out_of_play = menus_.Step(frame, gestures_);
    const bool playing = StaticVariables::mGameState == game::eGameState::GamePlay && engine_.time().scale > 0;
    if (!out_of_play && playing) {
      if (!in_play_) {
        in_play_ = true;
        play_started_ = engine_.time().time;
        hunter_.Begin();
      }
      hunter_.Frame(frame, gestures_);
    }
  }
  gestures_.Poll(out, frame, time, screen_size);
}

void Autoplayer::WatchOutcomes() {
  const std::string state = game::GameStateName(StaticVariables::mGameState);
  if (state == last_state_) return;
  last_state_ = state;
  // Other state changes leave in_play_ set, so the hunter's Begin does not run twice in one play.
  if ((state != "LevelWin" && state != "LevelFail") || !in_play_) return;
  in_play_ = false;
  const bool won = state == "LevelWin";
  report_("result: " + state + (won ? "" : " (" + StaticVariables::str_DeathReason + ")") + ", coins " +
          std::to_string(StaticVariables::iTotalCoins()));
  menus_.PlayEnded(won, StaticVariables::str_DeathReason, hunter_.shots(), engine_.time().time - play_started_);
}

}  // namespace vantage
