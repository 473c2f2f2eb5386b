#include "crash_harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "engine/prefs/pref_file_format.h"

namespace vantage::testing {
namespace {

constexpr int kWriterSaveFailedExit = 4;

[[noreturn]] void RunWriterChild(const std::string& path, const WriterFactory& make_writer,
                                 std::int32_t start, int report_fd) {
  std::unique_ptr<PrefStore> store = make_writer(path);
  for (std::int32_t value = start + 1;; ++value) {
    store->SetInt(kCrashCounterKey, value);
    // A save the store reported as failed (a full disk, say) was never acknowledged; stop
    // with its reason rather than let the round blame the store for losing it.
    const PrefStoreStatus status = store->status();
    if (status.failed_saves > 0) {
      std::fprintf(stderr, "crash writer: a save failed: %s\n", status.save_problem.c_str());
      _exit(kWriterSaveFailedExit);
    }
    // Reported only now: the parent may hold the store to every value it has heard of.
    if (::write(report_fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) _exit(3);
  }
}

// Blocks until one whole report arrives; false when the child's end closed first.
bool ReadOneReport(int fd, std::int32_t& value) {
  std::int32_t got_value = 0;
  std::size_t have = 0;
  char* bytes = reinterpret_cast<char*>(&got_value);
  while (have < sizeof got_value) {
    const ssize_t got = ::read(fd, bytes + have, sizeof got_value - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    have += static_cast<std::size_t>(got);
  }
  value = got_value;
  return true;
}

// Reads every report until the child's end of the pipe closes; returns the last one.
bool DrainReports(int fd, std::int32_t& last, std::int64_t& count) {
  std::int32_t value = 0;
  std::size_t have = 0;
  char* bytes = reinterpret_cast<char*>(&value);
  while (true) {
    const ssize_t got = ::read(fd, bytes + have, sizeof value - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return have == 0;  // a torn report is impossible for pipe writes this small
    have += static_cast<std::size_t>(got);
    if (have == sizeof value) {
      last = value;
      ++count;
      have = 0;
    }
  }
}

class NaiveInPlaceWriter final : public PrefStore {
 public:
  explicit NaiveInPlaceWriter(std::string path) : path_(std::move(path)) {}
  std::int32_t GetInt(const std::string& key, std::int32_t fallback) const override {
    const auto it = table_.find(key);
    return it != table_.end() && std::holds_alternative<std::int32_t>(it->second)
               ? std::get<std::int32_t>(it->second)
               : fallback;
  }
  std::string GetString(const std::string&, const std::string& fallback) const override {
    return fallback;
  }
  bool HasKey(const std::string& key) const override { return table_.count(key) != 0; }
  void SetInt(const std::string& key, std::int32_t value) override {
    table_[key] = value;
    Save();
  }
  void SetString(const std::string& key, const std::string& value) override {
    table_[key] = value;
    Save();
  }
  void DeleteKey(const std::string& key) override {
    table_.erase(key);
    Save();
  }
  std::map<std::string, PrefValue> Snapshot() const override { return table_; }

 private:
  void Save() {
    const std::string bytes = EncodePrefFile(table_);
    if (std::FILE* file = std::fopen(path_.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
  }
  std::string path_;
  std::map<std::string, PrefValue> table_;
};

}  // namespace

std::unique_ptr<PrefStore> MakeNaiveInPlaceWriter(const std::string& path) {
  return std::make_unique<NaiveInPlaceWriter>(path);
}

CrashRunResult RunCrashRounds(const std::string& path, const WriterFactory& make_writer,
                              const CrashRunOptions& options) {
  CrashRunResult result;
  std::mt19937 random(options.seed);
  std::uniform_int_distribution<int> delay_us(0, options.max_delay_microseconds);
  std::int32_t verified = 0;  // the value on disk after the last round; 0 before any write

  auto fail = [&](const std::string& what) {
    ++result.failures;
    if (result.first_failure.empty()) {
      result.first_failure = "round " + std::to_string(result.rounds) + ": " + what;
    }
  };

  for (int round = 0; round < options.rounds; ++round) {
    result.rounds = round + 1;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
      fail("pipe() failed");
      break;
    }
    std::fflush(nullptr);  // so the child does not write out the parent's buffered output
    const pid_t child = ::fork();
    if (child < 0) {
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
      fail("fork() failed");
      break;
    }
    if (child == 0) {
      ::close(pipe_fds[0]);
      RunWriterChild(path, make_writer, verified, pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    // The kill clock starts at the child's first acknowledged write, so a slow, busy
    // machine still kills writers in the middle of their work, not while they open.
    std::int32_t acknowledged = verified;
    std::int64_t writes = 0;
    const bool first_report = ReadOneReport(pipe_fds[0], acknowledged);
    if (first_report) ++writes;
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    const bool clean_reports = DrainReports(pipe_fds[0], acknowledged, writes) && first_report;
    ::close(pipe_fds[0]);
    result.acknowledged_writes += writes;
    if (writes > 0) ++result.rounds_with_writes;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kWriterSaveFailedExit) {
      fail("the writer's store reported a failed save (its reason is printed above); "
           "this machine's disk, not the store, stopped the round: free space and rerun");
      break;
    }
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      fail("the writer stopped on its own (status " + std::to_string(status) + ")");
      break;
    }
    if (!clean_reports) fail("a report from the writer was cut in half");

    std::string repairs;
    auto reader = OpenFilePrefStore(path, [&](const std::string& line) { repairs += line + "; "; });
    const std::int32_t found =
        reader->HasKey(kCrashCounterKey) ? reader->GetInt(kCrashCounterKey, -1) : 0;
    if (!repairs.empty()) fail("the save needed repair after the kill: " + repairs);
    if (found != acknowledged && found != acknowledged + 1) {
      fail("read " + std::to_string(found) + " after " + std::to_string(acknowledged) +
           " was acknowledged");
    }
    if (found == acknowledged + 1) ++result.rounds_in_flight_landed;
    if (result.failures > 0 && options.stop_at_first_failure) break;
    verified = found;
  }
  return result;
}

}  // namespace vantage::testing
