#pragma once
// Tells the player, with a toast, when their save could not be used at start or when
// progress stops (or starts again) reaching the disk. The store only records what went
// wrong; this turns each change into one message so a failing disk does not flood the screen.
#include "engine/prefs/pref_store.h"

namespace vantage::game {

class SaveNotices {
 public:
  // Shows what is new since the last call. Needs a running engine.
  void Poll(const PrefStore& store);

 private:
  bool told_open_problem_ = false;
  bool told_failing_ = false;
  int failures_seen_ = 0;
};

inline constexpr const char* kSavingAgainToast = "Progress is being saved again";

}  // namespace vantage::game
