#pragma once
// The content settings of the platform services: the web addresses the game may open
// (its rating page, the maker's other games, the channel), whether house adverts are
// shown, and the texts of the house cards. One file, assets/settings/platform.json; the
// game opens no address that is not written there.
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace vantage::game {

enum class PlatformAddress { kRate, kMoreGames, kChannel };

// What one house card says.
struct HouseCardText {
  std::string title;
  std::string text;
  std::string icon;  // an interface sprite name
};

struct PlatformSettings {
  static constexpr const char* kFile = "settings/platform.json";

  bool house_ads = true;
  std::string rate_address;
  std::string more_games_address;
  std::string channel_address;
  std::vector<HouseCardText> interstitials;  // shown in turn
  HouseCardText rewarded;                    // the general rewarded video
  HouseCardText coin_video;                  // the free-coins video: how coins are earned
  HouseCardText banner;

  const std::string& address(PlatformAddress which) const;

  // Reads and checks `path`; false with `error` naming the file and the field.
  static bool Load(const std::string& path, PlatformSettings& out, std::string& error);
};

// The settings the game started with (InstallPlatformServices); tests may change them.
PlatformSettings& PlatformSettingsOf(Engine& engine);

// Opens one of the listed addresses in the browser. When no address is set or the
// browser cannot be reached, a toast tells the player; the result says whether it opened.
bool OpenListedAddress(Engine& engine, PlatformAddress which);

}  // namespace vantage::game
