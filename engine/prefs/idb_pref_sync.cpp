// The synced save: a file store in a folder that only lasts once a sync has copied it.
#include "engine/prefs/idb_pref_sync.h"

#include <exception>
#include <utility>

namespace vantage {
namespace {

// One sync at a time, and one more after it when a save landed meanwhile. It lives in a
// shared block because a sync's completion can arrive after the store is gone (the page
// keeps running its callback).
class SyncQueue {
 public:
  struct Save {
    std::uint64_t number = 0;
    std::uint32_t checksum = 0;
  };

  explicit SyncQueue(StartFolderSync start) : start_(std::move(start)) {}

  static void Request(const std::shared_ptr<SyncQueue>& self, Save save) {
    self->wanted_ = save;
    if (self->in_flight_) {
      self->again_ = true;
      return;
    }
    Start(self);
  }

  Save synced() const { return synced_; }
  const std::string& problem() const { return problem_; }
  int failures() const { return failures_; }

 private:
  static void Start(const std::shared_ptr<SyncQueue>& self) {
    self->in_flight_ = true;
    self->again_ = false;
    const Save covering = self->wanted_;
    std::weak_ptr<SyncQueue> weak = self;
    try {
      self->start_([weak, covering](const std::string& error) {
        if (auto queue = weak.lock()) Finished(queue, covering, error);
      });
    } catch (const std::exception& e) {
      Finished(self, covering, e.what());
    }
  }

  static void Finished(const std::shared_ptr<SyncQueue>& self, Save covering, const std::string& error) {
    if (!self->in_flight_) return;  // a second call of one completion
    self->in_flight_ = false;
    if (error.empty()) {
      // Syncs copy the whole folder, so a finished one covers every save it started after.
      if (covering.number > self->synced_.number) self->synced_ = covering;
      self->problem_.clear();
    } else {
      ++self->failures_;
      self->problem_ = error;
    }
    // A failure is not retried at once (a full store would only fail again); a save that
    // landed meanwhile, or the next save, tries again.
    if (self->again_) Start(self);
  }

  StartFolderSync start_;
  Save wanted_;
  Save synced_;
  bool in_flight_ = false;
  bool again_ = false;
  std::string problem_;
  int failures_ = 0;
};

class FolderSyncedStore final : public PrefStore {
 public:
  FolderSyncedStore(std::unique_ptr<PrefStore> inner, StartFolderSync start)
      : inner_(std::move(inner)), queue_(std::make_shared<SyncQueue>(std::move(start))) {
    // Opening can already have changed the folder: a repaired save written, a damaged one
    // moved aside. Both must reach lasting storage like any save.
    const PrefStoreStatus s = inner_->status();
    seen_landed_ = s.saves_landed;
    if (s.saves_landed > 0 || !s.open_problem.empty()) {
      SyncQueue::Request(queue_, {s.saves_landed, s.landed_checksum});
    }
  }

  std::int32_t GetInt(const std::string& key, std::int32_t fallback) const override {
    return inner_->GetInt(key, fallback);
  }
  std::string GetString(const std::string& key, const std::string& fallback) const override {
    return inner_->GetString(key, fallback);
  }
  bool HasKey(const std::string& key) const override { return inner_->HasKey(key); }
  std::map<std::string, PrefValue> Snapshot() const override { return inner_->Snapshot(); }

  void SetInt(const std::string& key, std::int32_t value) override {
    inner_->SetInt(key, value);
    SyncIfSaved();
  }
  void SetString(const std::string& key, const std::string& value) override {
    inner_->SetString(key, value);
    SyncIfSaved();
  }
  void DeleteKey(const std::string& key) override {
    inner_->DeleteKey(key);
    SyncIfSaved();
  }

  // The folder's syncs are the page's to finish and cannot be waited for here (the browser
  // runs them between frames); the file writes before them can.
  void WaitForSaves() override {
    inner_->WaitForSaves();
    SyncIfSaved();
  }

  PrefStoreStatus status() const override {
    PrefStoreStatus s = inner_->status();
    s.failed_saves += queue_->failures();
    if (s.save_problem.empty() && !queue_->problem().empty()) {
      s.save_problem = "Progress is not being saved: the browser did not store it (" + queue_->problem() +
                       "). Retrying at the next save";
    }
    // What a closed tab or a reload would still find.
    s.saves_landed = queue_->synced().number;
    s.landed_checksum = queue_->synced().checksum;
    return s;
  }

 private:
  void SyncIfSaved() {
    const PrefStoreStatus s = inner_->status();
    if (s.saves_landed == seen_landed_) return;
    seen_landed_ = s.saves_landed;
    SyncQueue::Request(queue_, {s.saves_landed, s.landed_checksum});
  }

  std::unique_ptr<PrefStore> inner_;
  std::shared_ptr<SyncQueue> queue_;
  std::uint64_t seen_landed_ = 0;
};

}  // namespace

std::unique_ptr<PrefStore> WithFolderSync(std::unique_ptr<PrefStore> folder_store, StartFolderSync start_sync) {
  return std::make_unique<FolderSyncedStore>(std::move(folder_store), std::move(start_sync));
}

}  // namespace vantage
