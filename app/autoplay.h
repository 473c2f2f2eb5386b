#pragma once
// The bot: from the menu it plays the whole campaign (or, with a level started on the
// command line, that one play) through the input path only: the pages' and popups'
// buttons, drags on the view, the zoom bar and the fire button, like a careful player.
// It reads what a player sees to decide and never touches game state itself. The parts:
// app/bot/menu_driver (pages and rifles), app/bot/hunter (the play), app/bot/campaign_record.
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "app/bot/campaign_record.h"
#include "app/bot/hunter.h"
#include "app/bot/menu_driver.h"
#include "engine/core/engine.h"
#include "engine/input/scripted_input.h"

namespace vantage {

class Autoplayer final : public InputSource {
 public:
  using Report = std::function<void(const std::string& line)>;
  // `campaign`: from the menu through every level; otherwise the one play started.
  Autoplayer(Engine& engine, std::uint64_t seed, Report report, bool campaign = false);

  void Poll(InputFrame& out, std::int64_t frame, double time, Vec2 screen_size) override;

  // The play (or the campaign) is over: won through, or given up.
  bool finished() const { return menus_.finished(); }
  bool gave_up() const { return menus_.gave_up(); }
  bool campaign() const { return campaign_; }
  // Shots of the current or last play.
  int shots() const { return hunter_.shots(); }
  const bot::CampaignRecord& record() const { return menus_.record(); }

 private:
  void WatchOutcomes();

  Engine& engine_;
  std::mt19937_64 random_;
  Report report_;
  bool campaign_;
  ScriptedInput gestures_;
  bot::Hunter hunter_;
  bot::MenuDriver menus_;
  bool in_play_ = false;
  double play_started_ = 0;
  std::string last_state_;
};

}  // namespace vantage
