/*
 * Compares the store's status with what the player has already been told, and toasts only the
 * differences.
 */
#include "game/platform/save_notices.h"

#include "game/platform/external_interface_handler.h"

namespace vantage::game {

namespace {
void Toast(const std::string& text) {
  // Without a handler the text is dropped, though Poll still counts it as told.
  if (ExternalInterfaceHandler* facade = ExternalInterfaceHandler::Instance()) facade->ShowToastMsg(text);
}
}  // namespace

void SaveNotices::Poll(const PrefStore& store) {
  const PrefStoreStatus status = store.status();
  if (!told_open_problem_ && !status.open_problem.empty()) {
    told_open_problem_ = true;
    Toast(status.open_problem);
  }
  if (status.failed_saves != failures_seen_) {
    failures_seen_ = status.failed_saves;
    if (!status.save_problem.empty() && !told_failing_) {
      told_failing_ = true;
      Toast(status.save_problem);
    }
  }
  // Clearing the flag lets a later run of failures be announced again.
  if (told_failing_ && status.save_problem.empty()) {
    told_failing_ = false;
    Toast(kSavingAgainToast);
  }
}

}  // namespace vantage::game
