// The real game, killed while it plays and saves: the vantage program runs headless as a
// child (the bot from the menu into a level, a new day each start for the daily bonus), is
// SIGKILLed at random moments, and after every kill its save must read back at the last
// value the game acknowledged ("save landed N CRC" on its output, printed only once the save
// is on disk) or at a newer one: never missing, never torn, never rolled back.
//
// The test looks at the program from outside only, so it holds whatever the store does
// inside (in the calling thread or on a worker) to the same promise.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/clock.h"
#include "engine/prefs/pref_file_format.h"
#include "engine/prefs/pref_store.h"

namespace vantage::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 160;

std::string ReadBytes(const std::string& path, bool& exists) {
  exists = false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  exists = true;
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  std::fclose(f);
  return out;
}

// One run of the game, killed when `kill_when` says so (or left to end by itself).
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, STDERR_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  bool started() const { return pid_ > 0 && out_ >= 0; }

  // Reads output until `deadline` or until `acks_wanted` acknowledgements arrived (0: no
  // limit); false once the output ended (the program exited).
  bool ReadUntil(Clock::time_point deadline, int acks_wanted) {
    while (acks_wanted == 0 || static_cast<int>(acks_.size()) < acks_wanted) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return true;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      if (!ReadSome()) return false;
    }
    return true;
  }
  // Kills the program at once and collects every line it got out before it died.
  int Kill() {
    ::kill(pid_, SIGKILL);
    return Reap();
  }
  int Reap() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    while (ReadSome()) {
    }
    return status;
  }
  const std::vector<std::uint32_t>& acks() const { return acks_; }
  Clock::time_point first_ack() const { return first_ack_; }

 private:
  bool ReadSome() {
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      unsigned long long count = 0;
      unsigned crc = 0;
      if (std::sscanf(line.c_str(), "save landed %llu %x", &count, &crc) != 2) continue;
      if (acks_.empty()) first_ack_ = Clock::now();
      acks_.push_back(crc);
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string pending_;
  std::vector<std::uint32_t> acks_;
  Clock::time_point first_ack_{};
};

TEST(KilledGame, TheSaveAlwaysReadsBackAtTheLastAcknowledgedValueOrANewerOne) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vantage_kill_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string save = (dir / "save.prefs").string();
  std::mt19937 random(20261223);
  const LocalDateTime first_day{2027, 1, 1, 9, 0, 0};

  std::vector<std::uint32_t> acknowledged;  // every acknowledgement, over all runs
  int rounds_with_acks = 0, rounds_ahead = 0, kills = 0;
  // The kills that land anywhere do so within three times the game's first save: a slower
  // build (sanitizers) gets a wider window.
  constexpr auto kMinWindow = std::chrono::milliseconds(500);
  auto window = kMinWindow;
  auto fastest_first_save = std::chrono::milliseconds::max();
  for (int round = 0; round < kRounds; ++round) {
    // Each start is a new day, so the daily bonus is there to be claimed and saved.
    const std::vector<std::string> args = {VANTAGE_BINARY,     "--headless", "--autoplay", "--save-acks",
                                           "--frames",         "1000000",       "--data-dir", dir.string(),
                                           "--clock",          first_day.AddDays(round).ToText()};
    Child child(args);
    ASSERT_TRUE(child.started());
    // Half the kills come right after a save was acknowledged (where a slow or torn write
    // would show), half anywhere in the start-up, the menu and the first moments of play.
    const auto started = Clock::now();
    bool alive = true;
    if (round % 2 == 0) {
      alive = child.ReadUntil(started + std::chrono::seconds(2), std::uniform_int_distribution<int>(1, 5)(random));
      if (alive) {
        const auto extra = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random));
        alive = child.ReadUntil(Clock::now() + extra, 0);
      }
    } else {
      const auto delay =
          std::chrono::milliseconds(std::uniform_int_distribution<int>(0, static_cast<int>(window.count()))(random));
      alive = child.ReadUntil(started + delay, 0);
    }
    const int status = alive ? child.Kill() : child.Reap();
    // From the quickest first save yet, not the first round's: a round that started while
    // the machine was busy would otherwise widen the window for good, and rounds that long
    // let the bot win level after level until the campaign is over and the game ends by
    // itself before the kill (64 of 160 rounds did on a loaded machine).
    if (!child.acks().empty()) {
      const auto first_save = std::chrono::duration_cast<std::chrono::milliseconds>(child.first_ack() - started);
      fastest_first_save = std::min(fastest_first_save, first_save);
      window = std::max(kMinWindow, 3 * fastest_first_save);
    }
    if (alive) ++kills;
    if (!alive) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": the game failed by itself";
    }
    const bool acked_before = !acknowledged.empty();
    acknowledged.insert(acknowledged.end(), child.acks().begin(), child.acks().end());
    if (!child.acks().empty()) ++rounds_with_acks;
    if (acknowledged.empty()) continue;  // nothing promised yet

    const std::string where = "round " + std::to_string(round) + " (" + std::to_string(child.acks().size()) +
                              " saves acknowledged in it" + (acked_before ? ", more before" : "") + "): ";
    bool exists = false;
    const std::string bytes = ReadBytes(save, exists);
    ASSERT_TRUE(exists) << where << "the save is missing";
    std::map<std::string, PrefValue> entries;
    std::string damage;
    ASSERT_TRUE(DecodePrefFile(bytes, entries, damage)) << where << "the save is torn: " << damage;
    const std::uint32_t crc = Crc32(bytes);
    if (crc != acknowledged.back()) {
      // Not the last acknowledged save: it must be one the game wrote after it (the kill
      // came between the write and its acknowledgement), never an earlier one.
      const std::set<std::uint32_t> earlier(acknowledged.begin(), acknowledged.end() - 1);
      ASSERT_EQ(earlier.count(crc), 0u) << where << "the save rolled back to an earlier acknowledged one";
      ++rounds_ahead;
    }
    // And the game reads it as it is, with nothing to repair.
    std::vector<std::string> repairs;
    const auto store = OpenFilePrefStore(save, [&](const std::string& line) { repairs.push_back(line); });
    EXPECT_TRUE(repairs.empty()) << where << repairs.front();
    EXPECT_EQ(store->Snapshot(), entries) << where;
  }
  // The kills hit a game that was saving: most runs saved, some between a save and its line.
  EXPECT_GE(rounds_with_acks, kRounds / 2);
  EXPECT_EQ(kills, kRounds);
  RecordProperty("acknowledged_saves", static_cast<int>(acknowledged.size()));
  RecordProperty("rounds_ahead_of_the_last_acknowledgement", rounds_ahead);
  std::printf("%d kills, %zu saves acknowledged, %d rounds found a save newer than its last acknowledgement\n",
              kills, acknowledged.size(), rounds_ahead);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantage::testing
