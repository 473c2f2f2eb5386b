#pragma once
// The one door through which the game asks the platform for things outside itself: a
// video for coins or to resume, the more-games page, sharing, rating, a gift box, a
// channel, game-services sign-in and scores, advert placements and toast messages. It
// also answers the few questions the menu asks before it shows buttons.
//
// This class is the default facade: it only logs each request, answers the requests that
// expect an answer at once through the stored callback, and gives fixed answers to the
// queries. Its request and query calls are virtual so a platform can put real services
// behind them; DesktopInterfaceHandler is the one the game runs with.
//
// Callers reach it through Instance(), which makes it on first use (from any scene) and
// keeps it for the rest of the run.
#include <functional>
#include <string>

#include "engine/core/engine.h"

namespace vantage::game {

// The kinds of request. The numbers are fixed: platform code keys on them.
enum class eBUTTON_CALL_STATE {
  None = 0,
  SignIn = 1,
  ShowLeaderboard = 2,
  ShowAchievement = 3,
  SubmitScore = 4,
  SubmitAchievement = 5,
  CoinVideoAds = 7,
  ResumeVideoAds = 8,
  MoreGames = 10,
  FBShare = 11,
  Rate = 13,
  GiftBox = 18,
  YouTubeSubscribe = 19,
  AdsState = 20,
};

// Advert placements.
enum class eADS_STATE {
  None = 0,
  Menu = 1,
  GamePlay = 2,
  LevelComplete = 3,
  LevelFailed = 4,
  ResumePage = 5,
  LevelSelection = 6,
  Pause = 7,
};

// What a rewarded video was watched for.
enum class eVIDEO_ADS_STATE { None = 0, Coin = 1, ResumeGame = 2 };

// Identifiers offered to game-services back ends; the game itself submits none.
enum class eACHIEVEMENTS_STATE {
  Achievement_1 = 0, Achievement_2, Achievement_3, Achievement_4, Achievement_5,
  Achievement_6, Achievement_7, Achievement_8, Achievement_9, Achievement_10,
  Achievement_11, Achievement_12, Achievement_13, Achievement_14, Achievement_15,
  Achievement_16, Achievement_17, Achievement_18, Achievement_19, Achievement_20,
  Achievement_21, Achievement_22, Achievement_23, Achievement_24, Achievement_25,
};

// The answer to a pending request: which kind of request is being answered.
using ExternalInterfaceCallBack = std::function<void(eBUTTON_CALL_STATE)>;

const char* ButtonCallStateName(eBUTTON_CALL_STATE s);
const char* AdsStateName(eADS_STATE s);
const char* VideoAdsStateName(eVIDEO_ADS_STATE s);

class ExternalInterfaceHandler : public Component {
 public:
  static void Bind(ClassBuilder<ExternalInterfaceHandler>& c);

  // The single facade, made on first use: an entity "ExternalInterfaceHandler" kept
  // across scene loads, holding the desktop handler. The first use also keeps the screen
  // awake for the rest of the run. Needs a running engine.
  static ExternalInterfaceHandler* Instance();
  // The facade if one exists, without making one.
  static ExternalInterfaceHandler* Existing() { return mInstance; }

  // The callback of the pending request, consumed by the next answer. May be empty.
  ExternalInterfaceCallBack OnInterfaceCallback;

  // --- requests and queries (a platform replaces these) ---
  virtual void OnAdsRelatedCalls(eADS_STATE mAdsState, int levelNo, ExternalInterfaceCallBack onCallBack = {});
  virtual void OnExternalCallFromGame(eBUTTON_CALL_STATE _touchState, ExternalInterfaceCallBack onCallBack = {});
  virtual void ShowToastMsg(const std::string& description);
  virtual void OnPGSRelatedCalls(eBUTTON_CALL_STATE _touchState, int ScoreVal);
  virtual std::string getStringForPopUps(eBUTTON_CALL_STATE buttonId);
  virtual bool getSocialButtonStatus(eBUTTON_CALL_STATE mState);
  virtual bool getRateShareStatus(eBUTTON_CALL_STATE mState, int levelNo);

  // --- answers coming back from the platform ---
  // Delivers the answer of the pending request (None: the kind of the last request)
  // and clears the callback. `_status` is not used.
  void OnReturn(eBUTTON_CALL_STATE mState, const std::string& _status);
  // A rewarded video has ended: only a resume video answers the pending callback, with
  // ResumeVideoAds; the callback is cleared either way. Nothing is paid here.
  void OnVideoAdsViewSuccess(eVIDEO_ADS_STATE mRewardType);
  // Sign-in news; nothing happens by default.
  void OnSignedInResponse();
  void OnSignedOutResponse();

  eBUTTON_CALL_STATE button_state() const { return mButtonState; }

 protected:
  // Logs the request and stores it; the shared first steps of OnExternalCallFromGame.
  void BeginRequest(eBUTTON_CALL_STATE kind, ExternalInterfaceCallBack& onCallBack);

  eBUTTON_CALL_STATE mButtonState = eBUTTON_CALL_STATE::None;

 private:
  friend class DesktopInterfaceHandler;
  static inline ExternalInterfaceHandler* mInstance = nullptr;
};

}  // namespace vantage::game
