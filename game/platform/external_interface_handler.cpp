/*
 * Takes the game's platform requests, logs them and answers some of them at once through a single
 * stored callback. A request records its kind and callback, and OnReturn or OnVideoAdsViewSuccess
 * later takes that callback out and may call it. There is one slot and no queue, so a newer
 * request with a callback replaces the one still waiting. The facade object is a desktop handler
 * that Instance() builds on first use, and its overrides run the base versions here before adding
 * their own work.
 */
#include "game/platform/external_interface_handler.h"

#include "engine/platform/device.h"
#include "game/platform/desktop_interface_handler.h"

namespace vantage::game {

namespace {
constexpr int kMoreGamesBadgeMin = 1;
constexpr int kMoreGamesBadgeMax = 4;
// These two levels are matched exactly, not as minimums: the share offer belongs to level 5 alone
// and the rate offer to level 2 alone.
constexpr int kShareOfferLevel = 5;
constexpr int kRateOfferLevel = 2;
}  // namespace

const char* ButtonCallStateName(eBUTTON_CALL_STATE s) {
  switch (s) {
    case eBUTTON_CALL_STATE::None: return "None";
    case eBUTTON_CALL_STATE::SignIn: return "SignIn";
    case eBUTTON_CALL_STATE::ShowLeaderboard: return "ShowLeaderboard";
    case eBUTTON_CALL_STATE::ShowAchievement: return "ShowAchievement";
    case eBUTTON_CALL_STATE::SubmitScore: return "SubmitScore";
    case eBUTTON_CALL_STATE::SubmitAchievement: return "SubmitAchievement";
    case eBUTTON_CALL_STATE::CoinVideoAds: return "CoinVideoAds";
    case eBUTTON_CALL_STATE::ResumeVideoAds: return "ResumeVideoAds";
    case eBUTTON_CALL_STATE::MoreGames: return "MoreGames";
    case eBUTTON_CALL_STATE::FBShare: return "FBShare";
    case eBUTTON_CALL_STATE::Rate: return "Rate";
    case eBUTTON_CALL_STATE::GiftBox: return "GiftBox";
    case eBUTTON_CALL_STATE::YouTubeSubscribe: return "YouTubeSubscribe";
    case eBUTTON_CALL_STATE::AdsState: return "AdsState";
  }
  // Reached only by a number that matches no enumerator, such as 6 or 9 cast to the type. The
  // switch has no default, so a compiler can warn when a new enumerator lacks a name.
  return "Unknown";
}

const char* AdsStateName(eADS_STATE s) {
  switch (s) {
    case eADS_STATE::None: return "None";
    case eADS_STATE::Menu: return "Menu";
    case eADS_STATE::GamePlay: return "GamePlay";
    case eADS_STATE::LevelComplete: return "LevelComplete";
    case eADS_STATE::LevelFailed: return "LevelFailed";
    case eADS_STATE::ResumePage: return "ResumePage";
    case eADS_STATE::LevelSelection: return "LevelSelection";
    case eADS_STATE::Pause: return "Pause";
  }
  return "Unknown";
}

const char* VideoAdsStateName(eVIDEO_ADS_STATE s) {
  switch (s) {
    case eVIDEO_ADS_STATE::None: return "None";
    case eVIDEO_ADS_STATE::Coin: return "Coin";
    case eVIDEO_ADS_STATE::ResumeGame: return "ResumeGame";
  }
  return "Unknown";
}

void ExternalInterfaceHandler::Bind(ClassBuilder<ExternalInterfaceHandler>& c) {
  c.SingleInstance(&mInstance, InstanceRule::kSetOnCreate);
  c.Method("OnSignedInResponse", &ExternalInterfaceHandler::OnSignedInResponse)
      .Method("OnSignedOutResponse", &ExternalInterfaceHandler::OnSignedOutResponse);
}

// Returns the registered facade, or builds an entity with the desktop handler on it. The result is
// nullptr when no engine is running or the component cannot be added, so callers have to check it.
ExternalInterfaceHandler* ExternalInterfaceHandler::Instance() {
  if (mInstance) return mInstance;
  Engine* engine = Engine::Current();
  if (!engine) {
    log::Error("ExternalInterfaceHandler asked for before the engine runs");
    return nullptr;
  }
  Entity& holder = engine->CreateEntity("ExternalInterfaceHandler");
  // The facade may be asked for first in any scene; without this it would go away with that scene,
  // along with a pending callback.
  holder.KeepAcrossLoads();
  // The registration rule makes the new component the instance as it is created.
  if (!holder.Add<DesktopInterfaceHandler>()) return nullptr;
  // Runs only on the path that creates the facade here, not on later calls.
  engine->device().set_sleep_timeout(Device::kNeverSleep);
  return mInstance;
}

void ExternalInterfaceHandler::BeginRequest(eBUTTON_CALL_STATE kind, ExternalInterfaceCallBack& onCallBack) {
  log::Debug("::", ButtonCallStateName(kind));
  mButtonState = kind;
  // An empty callback leaves an earlier one in the slot. That earlier callback is then called with
  // the kind of the newer request when an answer arrives.
  if (onCallBack) OnInterfaceCallback = std::move(onCallBack);
}

void ExternalInterfaceHandler::OnExternalCallFromGame(eBUTTON_CALL_STATE _touchState,
                                                      ExternalInterfaceCallBack onCallBack) {
  BeginRequest(_touchState, onCallBack);
  // Only resume videos, sharing and rating are answered within this call. For the other kinds the
  // callback stays in the slot until OnReturn or OnVideoAdsViewSuccess takes it.
  bool answer_now = false;
  switch (_touchState) {
    case eBUTTON_CALL_STATE::CoinVideoAds: log::Debug("************* COIN VIDEO Success:"); break;
    case eBUTTON_CALL_STATE::ResumeVideoAds:
      log::Debug("************* RESUME VIDEO Success:");
      answer_now = true;
      break;
    case eBUTTON_CALL_STATE::MoreGames: log::Debug("************* MORE GAMES Success:"); break;
    case eBUTTON_CALL_STATE::FBShare:
      log::Debug("************* FBSHARE Success:");
      answer_now = true;
      break;
    case eBUTTON_CALL_STATE::Rate:
      log::Debug("************* Rate Success:");
      answer_now = true;
      break;
    case eBUTTON_CALL_STATE::GiftBox: log::Debug("************* Gift Box Success:"); break;
    case eBUTTON_CALL_STATE::YouTubeSubscribe: log::Debug("************* Subscribe Success:"); break;
    default: break;
  }
  // None tells OnReturn to use the kind that BeginRequest has just stored, so a Rate request calls
  // back with Rate. This comes last because the callback may start another request and overwrite
  // that kind.
  if (answer_now) OnReturn(eBUTTON_CALL_STATE::None, "");
}

void ExternalInterfaceHandler::OnAdsRelatedCalls(eADS_STATE mAdsState, int /*levelNo*/,
                                                 ExternalInterfaceCallBack onCallBack) {
  log::Debug("Ads State::", AdsStateName(mAdsState));
  // All placements share the one kind AdsState, so a later OnReturn with None reports AdsState and
  // not which placement it was.
  mButtonState = eBUTTON_CALL_STATE::AdsState;
  // Stored but not answered in this method, which only logs the placement.
  if (onCallBack) OnInterfaceCallback = std::move(onCallBack);
  switch (mAdsState) {
    case eADS_STATE::Menu: log::Debug("************* MENU Ads Success:"); break;
    case eADS_STATE::GamePlay: log::Debug("************* GAME PLAY Ads Success:"); break;
    case eADS_STATE::LevelComplete: log::Debug("************* LEVEL COMPLETE Ads Success:"); break;
    case eADS_STATE::LevelFailed: log::Debug("************* LEVEL FAIL Ads Success:"); break;
    case eADS_STATE::ResumePage: log::Debug("************* Resume Page Ads Success:"); break;
    case eADS_STATE::LevelSelection: log::Debug("************* Level Selection Ads Success:"); break;
    case eADS_STATE::Pause: log::Debug("************* Pause Ads Success:"); break;
    case eADS_STATE::None: break;
  }
}

// Leaves the stored kind and callback alone, so a sign-in or score call does not disturb a request
// that is still waiting.
void ExternalInterfaceHandler::OnPGSRelatedCalls(eBUTTON_CALL_STATE _touchState, int ScoreVal) {
  switch (_touchState) {
    case eBUTTON_CALL_STATE::SignIn: log::Debug("SIGN IN :: SUCCESS"); break;
    case eBUTTON_CALL_STATE::ShowLeaderboard:
    case eBUTTON_CALL_STATE::ShowAchievement: log::Debug("************* Show Achievement Success:"); break;
    case eBUTTON_CALL_STATE::SubmitScore: log::Debug("************* Submit Score Success:", ScoreVal); break;
    case eBUTTON_CALL_STATE::SubmitAchievement:
      log::Debug("************* Show Achievement Success:", ScoreVal);
      break;
    default: break;
  }
}

// The log line is the whole effect here; the desktop override calls this first and then draws the
// toast.
void ExternalInterfaceHandler::ShowToastMsg(const std::string& description) {
  log::Debug("SHOW TOAST SUCCESS :: ", description);
}

std::string ExternalInterfaceHandler::getStringForPopUps(eBUTTON_CALL_STATE buttonId) {
  switch (buttonId) {
    case eBUTTON_CALL_STATE::MoreGames:
      // The added 1 treats the upper bound of Range as exclusive, which gives a badge from 1 to 4.
      // The number is drawn afresh on each call, so asking twice can give two different badges.
      return std::to_string(engine().random().Range(kMoreGamesBadgeMin, kMoreGamesBadgeMax + 1));
    case eBUTTON_CALL_STATE::FBShare:
      return "Like Playing" + engine().device().product_name() + " Please Share your happiness!!";
    case eBUTTON_CALL_STATE::Rate:
      return "Like Playing" + engine().device().product_name() + " Please Rate Us!!";
    // Kinds without a text of their own get an empty string, so callers need not expect an error.
    default: return "";
  }
}

bool ExternalInterfaceHandler::getSocialButtonStatus(eBUTTON_CALL_STATE mState) {
  // Sign-in is the only social button reported as available; the other kinds give false.
  return mState == eBUTTON_CALL_STATE::SignIn;
}

bool ExternalInterfaceHandler::getRateShareStatus(eBUTTON_CALL_STATE mState, int levelNo) {
  // Level 5 gives true for FBShare, while levels 4 and 6 give false.
  if (mState == eBUTTON_CALL_STATE::FBShare) return levelNo == kShareOfferLevel;
  if (mState == eBUTTON_CALL_STATE::Rate) return levelNo == kRateOfferLevel;
  return false;
}

void ExternalInterfaceHandler::OnReturn(eBUTTON_CALL_STATE mState, const std::string& /*_status*/) {
  // None stands for the kind of the last request; an explicit kind is passed to the callback as it
  // is.
  if (mState == eBUTTON_CALL_STATE::None) mState = mButtonState;
  // Taken out first: the callback may make a new request that stores its own.
  ExternalInterfaceCallBack callback = std::move(OnInterfaceCallback);
  // A moved-from std::function is left in an unspecified state, so the slot is emptied explicitly;
  // otherwise a second answer might call the old callback again.
  OnInterfaceCallback = nullptr;
  if (callback) callback(mState);
}

void ExternalInterfaceHandler::OnVideoAdsViewSuccess(eVIDEO_ADS_STATE mRewardType) {
  log::Debug("TYPE ::", VideoAdsStateName(mRewardType));
  // Taken out before the call, as in OnReturn, so that a request made inside the callback keeps
  // the callback it stores.
  ExternalInterfaceCallBack callback = std::move(OnInterfaceCallback);
  OnInterfaceCallback = nullptr;
  if (mRewardType == eVIDEO_ADS_STATE::ResumeGame && callback) callback(eBUTTON_CALL_STATE::ResumeVideoAds);
}

void ExternalInterfaceHandler::OnSignedInResponse() {}
void ExternalInterfaceHandler::OnSignedOutResponse() {}

}  // namespace vantage::game
