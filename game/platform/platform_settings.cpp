/*
 * Reads the platform JSON into a checked PlatformSettings and opens the web addresses listed in
 * it. Load fills a local copy and hands it over only after every field has passed, so a failed
 * read leaves the caller's settings as they were and puts the reason in the error text.
 * OpenListedAddress reads the settings held by the engine, so they have to be in place before a
 * link can open. A link that is unset or fails to open ends in a toast if an interface handler
 * exists.
 */
#include "game/platform/platform_settings.h"

#include <fstream>

#include "engine/platform/device.h"
#include "game/platform/external_interface_handler.h"

namespace vantage::game {

namespace {

// The words are used in the middle of a sentence, after "The" or "the", so they stay lower case
// and carry no article.
const char* PageName(PlatformAddress which) {
  switch (which) {
    case PlatformAddress::kRate: return "rating page";
    case PlatformAddress::kMoreGames: return "more games page";
    case PlatformAddress::kChannel: return "channel";
  }
  return "page";
}

// Fills the card while it checks it, so a failure can leave it half written. Load only passes in
// cards that it throws away on failure. The icon may be left out.
bool ReadCard(const Json& j, const std::string& where, HouseCardText& out, std::string& error) {
  if (!j.is_object()) {
    error = where + ": expected an object with \"title\" and \"text\"";
    return false;
  }
  for (const auto& [key, value] : j.items()) {
    // A null slot marks a key the card does not have, so a misspelled field is reported instead of
    // being ignored.
    std::string* slot = key == "title" ? &out.title : key == "text" ? &out.text : key == "icon" ? &out.icon : nullptr;
    if (!slot) {
      error = where + ": unknown field \"" + key + "\" (known: title, text, icon)";
      return false;
    }
    if (!value.is_string()) {
      error = where + "." + key + ": expected a text";
      return false;
    }
    *slot = value.get<std::string>();
  }
  // Tested after the loop because the keys can come in any order; a missing text and an empty one
  // are refused alike.
  if (out.title.empty() || out.text.empty()) {
    error = where + ": a card needs a \"title\" and a \"text\"";
    return false;
  }
  return true;
}

}  // namespace

const std::string& PlatformSettings::address(PlatformAddress which) const {
  switch (which) {
    case PlatformAddress::kRate: return rate_address;
    case PlatformAddress::kMoreGames: return more_games_address;
    case PlatformAddress::kChannel: return channel_address;
  }
  // Reached only by a value outside the enum; the function returns a reference, so it needs a
  // member to refer to.
  return rate_address;
}

bool PlatformSettings::Load(const std::string& path, PlatformSettings& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  // The last argument turns exceptions off: broken JSON comes back as a discarded value, tested
  // next.
  Json j = Json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = path + ": not a JSON object";
    return false;
  }
  PlatformSettings s;
  s.interstitials.clear();
  for (const auto& [key, value] : j.items()) {
    const std::string where = path + ": \"" + key + "\"";
    if (key == "houseAds") {
      if (!value.is_boolean()) {
        error = where + ": expected true or false";
        return false;
      }
      s.house_ads = value.get<bool>();
    } else if (key == "addresses") {
      if (!value.is_object()) {
        error = where + ": expected an object of addresses";
        return false;
      }
      for (const auto& [name, url] : value.items()) {
        std::string* slot = name == "rate"        ? &s.rate_address
                            : name == "moreGames" ? &s.more_games_address
                            : name == "channel"   ? &s.channel_address
                                                  : nullptr;
        if (!slot) {
          error = where + "." + name + ": unknown address (known: rate, moreGames, channel)";
          return false;
        }
        if (!url.is_string()) {
          error = where + "." + name + ": expected a text";
          return false;
        }
        std::string why;
        const std::string text = url.get<std::string>();
        // An empty address is accepted and means the page is not set, which OpenListedAddress
        // answers with a toast. Any other text has to pass the check here, so a bad address is
        // found at load and not at the player's click.
        if (!text.empty() && !IsOpenableAddress(text, &why)) {
          error = where + "." + name + ": \"" + text + "\" cannot be opened: " + why;
          return false;
        }
        *slot = text;
      }
    } else if (key == "interstitials") {
      if (!value.is_array() || value.empty()) {
        error = where + ": expected a list of one or more cards";
        return false;
      }
      for (std::size_t i = 0; i < value.size(); ++i) {
        HouseCardText card;
        // The index goes into the message: a number as the title of the second card is reported as
        // "interstitials"[1].title.
        if (!ReadCard(value[i], where + "[" + std::to_string(i) + "]", card, error)) return false;
        s.interstitials.push_back(std::move(card));
      }
    } else if (key == "rewarded" || key == "coinVideo" || key == "banner") {
      HouseCardText& card = key == "rewarded" ? s.rewarded : key == "coinVideo" ? s.coin_video : s.banner;
      if (!ReadCard(value, where, card, error)) return false;
    } else {
      error = where + ": unknown field (known: houseAds, addresses, interstitials, rewarded, coinVideo, banner)";
      return false;
    }
  }
  // ReadCard refuses empty titles, so an empty one here means the whole key was missing. The
  // houseAds and addresses fields may be left out: adverts then stay on and the addresses empty.
  if (s.interstitials.empty() || s.rewarded.title.empty() || s.coin_video.title.empty() || s.banner.title.empty()) {
    error = path + ": needs \"interstitials\", \"rewarded\", \"coinVideo\" and \"banner\" cards";
    return false;
  }
  out = std::move(s);
  return true;
}

PlatformSettings& PlatformSettingsOf(Engine& engine) { return engine.Service<PlatformSettings>(); }

bool OpenListedAddress(Engine& engine, PlatformAddress which) {
  const std::string& url = PlatformSettingsOf(engine).address(which);
  // The handler can be null; the result then still tells the caller whether the address opened,
  // but the player sees no toast.
  ExternalInterfaceHandler* facade = ExternalInterfaceHandler::Instance();
  if (url.empty()) {
    log::Info("no address is set for the ", PageName(which), " in ", PlatformSettings::kFile);
    if (facade) facade->ShowToastMsg(std::string("The ") + PageName(which) + " is not available in this version");
    return false;
  }
  if (!engine.device().OpenAddress(url)) {
    if (facade) facade->ShowToastMsg(std::string("Could not open the ") + PageName(which) + ": no web browser was found");
    return false;
  }
  return true;
}

}  // namespace vantage::game
