// The file-backed store. Every change rewrites the whole save, which is a few hundred bytes,
// so the simple scheme below is also the fast one:
//
//   1. write path.tmp and fsync it;
//   2. hard-link the current good path to path.bak.new and rename that over path.bak, so the
//      previous save becomes the backup without ever leaving a moment with no good file;
//   3. rename path.tmp over path and fsync the folder.
//
// A crash at any step leaves path holding either the old or the new save, whole. The header
// checksum catches what the scheme cannot rule out (a disk that lies, a hand edit), and then
// the backup is read instead.
//
// Those two flushes take milliseconds, too long for a frame, so a store may hand the
// writes to a worker thread. The game thread then only encodes the table and leaves the
// bytes in a one-slot mailbox: a newer save replaces one still waiting there, the worker
// writes whatever it takes out, one save at a time, with the same steps as above. Only the
// status and the mailbox are shared, under one lock; the worker never sees the table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/prefs/pref_file_format.h"
#include "engine/prefs/pref_store.h"
#include "engine/prefs/pref_table.h"

namespace vantage {
namespace {

using prefs_detail::PrefTable;

// Each damaged save found is kept under its own name; past this many, something keeps
// destroying saves and keeping more helps nobody.
constexpr int kMaxDamagedCopies = 20;

std::string ErrnoText(int error) { return std::strerror(error); }

enum class ReadStatus { kOk, kMissing, kFailed };

ReadStatus ReadWholeFile(const std::string& path, std::string& out, std::string& error) {
  out.clear();
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return ReadStatus::kMissing;
    error = "it cannot be opened: " + ErrnoText(errno);
    return ReadStatus::kFailed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = "it is not a regular file";
    return ReadStatus::kFailed;
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxPrefFileBytes) {
    ::close(fd);
    error = "it is " + std::to_string(info.st_size) + " bytes, larger than any save can be";
    return ReadStatus::kFailed;
  }
  out.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  // Read to end of file rather than trusting st_size, but never past the size cap.
  while (true) {
    if (done == out.size()) {
      if (out.size() > kMaxPrefFileBytes) break;
      out.resize(out.size() + 4096);
    }
    const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = "it cannot be read: " + ErrnoText(errno);
      ::close(fd);
      return ReadStatus::kFailed;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  out.resize(done);
  return ReadStatus::kOk;
}

// Writes `bytes` to `path` (created or truncated) and returns only once they are on disk.
bool WriteFileDurably(const std::string& path, std::string_view bytes, std::string& error) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = "cannot create " + path + ": " + ErrnoText(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      error = "cannot write " + path + ": " + ErrnoText(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  if (::fsync(fd) != 0) {
    error = "cannot flush " + path + " to disk: " + ErrnoText(errno);
    ::close(fd);
    return false;
  }
  // A failing close can report a delayed write error (network file systems); take it seriously.
  if (::close(fd) != 0 && errno != EINTR) {
    error = "cannot close " + path + ": " + ErrnoText(errno);
    return false;
  }
  return true;
}

// A rename is durable only once the folder that holds the names is flushed.
bool SyncFolder(const std::string& folder, std::string& error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open folder " + folder + ": " + ErrnoText(errno);
    return false;
  }
  const bool ok = ::fsync(fd) == 0;
  if (!ok) error = "cannot flush folder " + folder + ": " + ErrnoText(errno);
  ::close(fd);
  return ok;
}

// Renames `from` over `to`. Emscripten's in-memory file system, which holds the browser's
// save folder, keeps a file replaced by a rename reachable under its name: it comes back once
// the new file moves away, and every save would keep the one before alive. There the old file
// is removed first, which lasting storage never sees: it only gets the folder's next sync.
int RenameOver(const std::string& from, const std::string& to) {
#ifdef __EMSCRIPTEN__
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) return -1;
#endif
  return ::rename(from.c_str(), to.c_str());
}

class FilePrefStore;
// Set on a store's worker thread, so its log lines wait for the game's thread.
thread_local const FilePrefStore* t_worker_of = nullptr;

class FilePrefStore final : public PrefStore {
 public:
  FilePrefStore(std::string path, std::function<void(const std::string&)> log, SaveWrites writes)
      : path_(std::move(path)), log_(std::move(log)) {
    try {
      Open();
    } catch (const std::exception& e) {
      table_.clear();
      Log("preferences: could not open " + path_ + " (" + e.what() +
          "); starting with empty preferences");
      open_problem_ = std::string("Your save could not be opened (") + e.what() + "); progress starts over";
    }
#ifdef __EMSCRIPTEN__
    writes = SaveWrites::kOnCaller;  // no threads in the browser build
#endif
    if (writes == SaveWrites::kOnWorker && !disabled_) {
      try {
        worker_ = std::thread([this] { WorkerLoop(); });
      } catch (const std::system_error& e) {
        Log(std::string("preferences: cannot start the save writer (") + e.what() +
            "); saves are written on the game's thread");
      }
    }
  }

  ~FilePrefStore() override {
    if (worker_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
      }
      wake_.notify_one();
      worker_.join();  // the worker writes what is still waiting before it stops
    }
    DeliverWorkerLog();
  }
  FilePrefStore(const FilePrefStore&) = delete;
  FilePrefStore& operator=(const FilePrefStore&) = delete;

  std::int32_t GetInt(const std::string& key, std::int32_t fallback) const override {
    return prefs_detail::ReadInt(table_, key, fallback);
  }
  std::string GetString(const std::string& key, const std::string& fallback) const override {
    return prefs_detail::ReadString(table_, key, fallback);
  }
  bool HasKey(const std::string& key) const override { return table_.count(key) != 0; }
  std::map<std::string, PrefValue> Snapshot() const override { return table_; }
  PrefStoreStatus status() const override {
    DeliverWorkerLog();
    std::lock_guard<std::mutex> lock(mutex_);
    return {open_problem_, save_problem_, failed_saves_, saves_landed_, landed_checksum_};
  }
  void WaitForSaves() override {
    if (worker_.joinable()) {
      std::unique_lock<std::mutex> lock(mutex_);
      settled_.wait(lock, [this] { return !pending_ && !writing_; });
    }
    DeliverWorkerLog();
  }

  void SetInt(const std::string& key, std::int32_t value) override { Change(key, value); }
  void SetString(const std::string& key, const std::string& value) override { Change(key, value); }
  void DeleteKey(const std::string& key) override {
    try {
      if (table_.erase(key) != 0 || RetryDue()) Persist();
    } catch (const std::exception& e) {
      Log("preferences: could not delete \"" + key + "\": " + e.what());
    }
  }

 private:
  void Change(const std::string& key, PrefValue value) {
    try {
      // An unchanged value is already on disk unless an earlier save failed.
      if (prefs_detail::Assign(table_, key, std::move(value)) || RetryDue()) Persist();
    } catch (const std::exception& e) {
      SetRetryDue(true);
      Log("preferences: could not store \"" + key + "\": " + e.what());
    }
  }

  bool RetryDue() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return retry_due_;
  }
  void SetRetryDue(bool due) {
    std::lock_guard<std::mutex> lock(mutex_);
    retry_due_ = due;
  }

  // The logger belongs to the game's thread: the worker's lines wait until the game next
  // calls into the store.
  void Log(const std::string& line) const noexcept {
    if (!log_) return;
    try {
      if (t_worker_of == this) {
        std::lock_guard<std::mutex> lock(mutex_);
        worker_log_.push_back(line);
        return;
      }
      DeliverWorkerLog();
      log_(line);
    } catch (...) {
      // A failing logger must not turn a logged problem into a crash.
    }
  }
  void DeliverWorkerLog() const noexcept {
    if (!log_) return;
    try {
      std::vector<std::string> lines;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lines.swap(worker_log_);
      }
      for (const std::string& line : lines) log_(line);
    } catch (...) {
    }
  }

  void WorkerLoop() {
    t_worker_of = this;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return pending_.has_value() || stopping_; });
      if (!pending_) break;  // stopping, and nothing is left to write
      const std::string bytes = std::move(*pending_);
      pending_.reset();
      writing_ = true;
      lock.unlock();
      bool landed = false;
      try {
        landed = WriteSave(bytes);
      } catch (const std::exception& e) {
        Log(std::string("preferences: could not save ") + path_ + " (" + e.what() + ")");
      }
      lock.lock();
      writing_ = false;
      // A newer save already waiting carries this one's content too.
      if (!pending_) retry_due_ = !landed;
      settled_.notify_all();
    }
  }

  void Open() {
    if (path_.empty()) {
      disabled_ = true;
      Log("preferences: no save file was given; changes will last only until the game exits");
      return;
    }
    const std::filesystem::path file(path_);
    folder_ = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    tmp_path_ = path_ + ".tmp";
    bak_path_ = path_ + ".bak";
    bak_new_path_ = path_ + ".bak.new";
    std::error_code ec;
    const bool created = std::filesystem::create_directories(folder_, ec);
    if (ec) {
      Log("preferences: cannot create the folder " + folder_ + " (" + ec.message() +
          "); changes cannot be saved until it exists");
    } else if (created) {
      // A new folder's own name must reach the disk too, or the first save can vanish
      // with it after a power cut.
      const std::filesystem::path parent = std::filesystem::path(folder_).parent_path();
      std::string error;
      if (!SyncFolder(parent.empty() ? std::string(".") : parent.string(), error)) {
        Log("preferences: created " + folder_ + " but " + error);
      }
    }

    std::string bytes;
    std::string main_problem;
    const ReadStatus main_status = ReadWholeFile(path_, bytes, main_problem);
    if (main_status == ReadStatus::kOk) {
      if (DecodePrefFile(bytes, table_, main_problem)) {
        main_is_good_ = true;
        on_disk_ = std::move(bytes);
        return;
      }
    }

    std::string bak_bytes;
    std::string bak_problem;
    const ReadStatus bak_status = ReadWholeFile(bak_path_, bak_bytes, bak_problem);
    if (main_status == ReadStatus::kMissing && bak_status == ReadStatus::kMissing) return;  // first run

    const std::string main_says = main_status == ReadStatus::kMissing
                                      ? path_ + " is missing"
                                      : path_ + " is damaged (" + main_problem + ")";
    bool restored = false;
    if (bak_status == ReadStatus::kOk && DecodePrefFile(bak_bytes, table_, bak_problem)) {
      restored = true;
      Log("preferences: " + main_says + "; restored " + std::to_string(table_.size()) +
          " entries from the backup " + bak_path_);
    } else {
      table_.clear();
      const std::string bak_says = bak_status == ReadStatus::kMissing
                                       ? "there is no backup"
                                       : "the backup " + bak_path_ + " is damaged too (" +
                                             bak_problem + ")";
      Log("preferences: " + main_says + " and " + bak_says +
          "; starting with empty preferences");
    }

    std::string player_says = main_status == ReadStatus::kMissing
                                  ? "Your save was missing"
                                  : "Your save could not be read";
    player_says += restored ? "; playing on from its backup" : "; progress starts over";
    if (main_status != ReadStatus::kMissing) {
      // Whatever is there (unreadable, damaged, a folder) may still hold the player's
      // progress: it is moved aside before anything is written, never written over.
      main_in_the_way_ = true;
      std::string aside;
      if (MoveMainAside(aside)) {
        player_says += ". Old file kept as " + WithoutFolder(aside);
      } else {
        player_says += ". It cannot be moved aside, so nothing is saved until it can be";
      }
    }
    open_problem_ = player_says;
    if (main_in_the_way_) return;  // the next change retries moving it and tells the player
    // Write the repaired save now so the next start reads it without another repair.
    // main_is_good_ is false here, so the backup is left as it is.
    if (Persist()) {
      Log("preferences: repaired " + path_ + (restored ? " from the backup" : " as empty"));
    }
  }

  // Renames the unusable save to an unused `.damaged` name, so an earlier damaged file is
  // kept too. True (with the name) once nothing is in the way of a new save.
  bool MoveMainAside(std::string& aside) {
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
      aside = path_ + ".damaged" + (n == 1 ? std::string() : "." + std::to_string(n));
      struct stat info {};
      if (::lstat(aside.c_str(), &info) == 0) continue;
      if (::rename(path_.c_str(), aside.c_str()) == 0) {
        main_in_the_way_ = false;
        Log("preferences: kept the damaged file as " + aside);
        return true;
      }
      if (errno == ENOENT) {  // gone meanwhile: nothing left to protect
        main_in_the_way_ = false;
        aside.clear();
        return true;
      }
      Log("preferences: cannot move the damaged file " + path_ + " aside: " + ErrnoText(errno));
      return false;
    }
    Log("preferences: cannot move the damaged file " + path_ + " aside: " +
        std::to_string(kMaxDamagedCopies) + " damaged copies are already kept");
    return false;
  }

  // Player messages name the save files, not the whole folder path (which is in the log).
  std::string WithoutFolder(std::string text) const {
    const std::string prefix = folder_ + "/";
    for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
  }

  void SaveFailed(const std::string& log_line, const std::string& why) {
    Log(log_line);
    const std::string problem =
        "Progress is not being saved: " + WithoutFolder(why) + ". Retrying at the next save";
    std::lock_guard<std::mutex> lock(mutex_);
    save_problem_ = problem;
    ++failed_saves_;
  }

  // Saves the whole table. On the caller's thread, returns false (and logs) when the save
  // did not reach the disk; the table keeps the change and the next change retries. With a
  // worker, returns once the save waits for it.
  bool Persist() {
    if (disabled_) return false;
    std::string bytes = EncodePrefFile(table_);
    if (!worker_.joinable()) {
      const bool landed = WriteSave(bytes);
      SetRetryDue(!landed);
      return landed;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ = std::move(bytes);  // replaces a save that has not started: it is older
      retry_due_ = false;
    }
    wake_.notify_one();
    return true;
  }

  // The disk side of a save, on whichever thread writes.
  bool WriteSave(const std::string& bytes) {
    static constexpr const char* kKept =
        "; the change is kept for this session and saving is retried with the next change";
    std::string aside;
    if (main_in_the_way_ && !MoveMainAside(aside)) {
      SaveFailed("preferences: could not save " + path_ + " (the damaged file is in the way)" + kKept,
                 "the damaged save " + path_ + " cannot be moved aside");
      return false;
    }
    std::string error;
    if (!WriteFileDurably(tmp_path_, bytes, error)) {
      ::unlink(tmp_path_.c_str());
      SaveFailed("preferences: could not save " + path_ + " (" + error + ")" + kKept, error);
      return false;
    }
    if (main_is_good_) KeepBackup();
    if (RenameOver(tmp_path_, path_) != 0) {
      error = "cannot rename " + tmp_path_ + " over " + path_ + ": " + ErrnoText(errno);
      ::unlink(tmp_path_.c_str());
      SaveFailed("preferences: could not save " + path_ + " (" + error + ")" + kKept, error);
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      save_problem_.clear();
    }
    main_is_good_ = true;
    on_disk_ = bytes;
    if (!SyncFolder(folder_, error)) {
      Log("preferences: saved " + path_ + " but " + error +
          "; a power cut now could undo the change, so saving is retried with the next change");
      return false;
    }
    const std::uint32_t checksum = Crc32(bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    ++saves_landed_;
    landed_checksum_ = checksum;
    return true;
  }

  // Makes the current save the backup. A failure here is logged, not fatal: the new save is
  // still written, it just has an older (or no) backup behind it.
  void KeepBackup() {
    ::unlink(bak_new_path_.c_str());
    if (::link(path_.c_str(), bak_new_path_.c_str()) != 0) {
      const int link_error = errno;
      if (link_error == ENOENT) return;  // someone removed the save; nothing to keep
      // Some file systems have no hard links; copy the bytes we know are in the save.
      std::string error;
      if (!WriteFileDurably(bak_new_path_, on_disk_, error)) {
        ::unlink(bak_new_path_.c_str());
        Log("preferences: could not refresh the backup " + bak_path_ + " (" + error + ")");
        return;
      }
    }
    if (RenameOver(bak_new_path_, bak_path_) != 0) {
      const std::string error = ErrnoText(errno);
      ::unlink(bak_new_path_.c_str());
      Log("preferences: could not refresh the backup " + bak_path_ + " (" + error + ")");
    }
  }

  std::string path_;
  std::function<void(const std::string&)> log_;
  std::string folder_;
  std::string tmp_path_;
  std::string bak_path_;
  std::string bak_new_path_;
  PrefTable table_;            // the game's thread only
  bool disabled_ = false;      // no path: a memory store that said so once
  std::string open_problem_;   // set while opening, then only read

  // The disk side: touched by whichever thread writes, one save at a time.
  std::string on_disk_;        // the bytes path_ holds, for the backup copy fallback
  bool main_is_good_ = false;  // path_ holds a save we read or wrote, so it may become the backup
  bool main_in_the_way_ = false;  // path_ holds an unusable save not yet moved aside

  // Shared with the worker, under mutex_.
  mutable std::mutex mutex_;
  bool retry_due_ = false;     // the latest save failed: the next change writes even if unchanged
  std::string save_problem_;
  int failed_saves_ = 0;
  std::uint64_t saves_landed_ = 0;
  std::uint32_t landed_checksum_ = 0;
  std::optional<std::string> pending_;  // the newest save not yet taken by the worker
  bool writing_ = false;
  bool stopping_ = false;
  mutable std::vector<std::string> worker_log_;
  std::condition_variable wake_;     // the worker waits here for a save or the stop
  std::condition_variable settled_;  // WaitForSaves waits here for the worker to go idle
  std::thread worker_;               // last: started once everything above exists
};

}  // namespace

std::unique_ptr<PrefStore> OpenFilePrefStore(const std::string& path,
                                             std::function<void(const std::string&)> log,
                                             SaveWrites writes) {
  return std::make_unique<FilePrefStore>(path, std::move(log), writes);
}

}  // namespace vantage
