#pragma once
// What the characters and the rifle tell the play screen. The play screen's controller
// (UIHandler) is the one that listens in play; scenes without a play screen (a test
// range, a street of people under test) have nobody to tell, and the calls are skipped
// with a warning.
namespace vantage::game {

class PlayScreenEvents {
 public:
  virtual ~PlayScreenEvents() = default;
  virtual void ShowLevelComplete() = 0;
  virtual void ShowLevelFail() = 0;
  virtual void OnHeadShot() = 0;
  virtual void PlayerGetHit(int health) = 0;
  virtual void SetAimPointerVisibility(bool isVisible) = 0;
  virtual void SetInGameUIVisibility(bool isVisible) = 0;
};

// The play screen of the running scene: UIHandler.Instance, or the stand-in while one is
// set. Null, after a warning naming `what` was to be told, when there is neither.
PlayScreenEvents* PlayScreen(const char* what);

// Tests of characters without a play screen listen through a stand-in; null removes it.
void SetPlayScreenStandIn(PlayScreenEvents* stand_in);

}  // namespace vantage::game
