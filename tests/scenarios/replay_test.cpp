// A recorded run replays to the same world: the bot's win of each of the first four levels is
// recorded, replayed from the file, and the world is compared every second of the run, part by
// part, so a difference is caught in the second it appears and named by what it touched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include <unistd.h>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "engine/content/json_file.h"
#include "engine/prefs/pref_store.h"
#include "game/state/state_dump.h"
#include "game/state/static_variables.h"

namespace vantage::testing {
namespace {

using game::eGameState;
using game::StaticVariables;

constexpr int kMaxFrames = 7200;
constexpr int kFramesAfterResult = 240;  // the result page's payout and its save

class Fnv {
 public:
  void Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001b3ull;
  }
  void Text(const std::string& s) {
    Bytes(s.data(), s.size());
    Bytes("", 1);
  }
  template <class T> void Value(const T& v) { Bytes(&v, sizeof v); }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

std::uint64_t HashOf(const nlohmann::json& j) {
  Fnv h;
  h.Text(j.dump());
  return h.value();
}

// The world at one moment, in parts that say where a difference lies.
struct WorldSample {
  std::int64_t second = 0;
  std::int64_t frame = 0;
  std::map<std::string, std::uint64_t> parts;
  std::vector<std::pair<std::string, std::uint64_t>> entities;  // each entity's transform
};

WorldSample Sample(GameApp& app, std::int64_t second) {
  Engine& e = app.engine();
  WorldSample s;
  s.second = second;
  s.frame = e.time().frame;
  Fnv transforms;
  e.ForEachEntity([&](Entity& entity) {
    Fnv one;
    one.Text(entity.name());
    one.Value(entity.active_self());
    const Vec3 p = entity.position();
    const Quat q = entity.rotation();
    const Vec3 k = entity.local_scale();
    const float numbers[] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, k.x, k.y, k.z};
    one.Bytes(numbers, sizeof numbers);
    s.entities.emplace_back(entity.name(), one.value());
    transforms.Value(one.value());
  });
  s.parts["transforms"] = transforms.value();
  const nlohmann::json dump = game::DumpGameState(e);
  s.parts["people"] = HashOf({dump["people"], dump["vehicles"]});
  s.parts["rifle"] = HashOf({dump["rifle"], dump["rifleMount"], dump["playerHitpoints"]});
  s.parts["coins"] = HashOf({dump["coins"], dump["diamonds"], dump["prefs"]});
  s.parts["game"] = HashOf({dump["gameState"], e.scene_name(), e.time().time, e.time().scale});
  return s;
}

struct RunLog {
  std::vector<WorldSample> samples;
  std::int64_t frames = 0;
  eGameState outcome = eGameState::None;
  std::string death_reason;
  int coins = 0;
};

// Steps `app` with `frame_seconds` (the recorded lengths in a replay) and samples the world
// each time the run's clock passes a whole second, until `more` says stop.
RunLog Play(GameApp& app, const std::function<float()>& frame_seconds, const std::function<bool(std::int64_t)>& more) {
  RunLog run;
  std::int64_t next_second = 1;
  for (std::int64_t f = 0; more(f); ++f) {
    app.Step(frame_seconds());
    EXPECT_EQ(app.failure(), "");
    if (app.engine().time().unscaled_time >= static_cast<double>(next_second)) {
      run.samples.push_back(Sample(app, next_second));
      next_second = static_cast<std::int64_t>(std::floor(app.engine().time().unscaled_time)) + 1;
    }
    ++run.frames;
  }
  run.outcome = StaticVariables::mGameState;
  run.death_reason = StaticVariables::str_DeathReason;
  run.coins = StaticVariables::iTotalCoins();
  return run;
}

std::string TempFile(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("vantage_replay_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

// The bot plays `level`; the run is recorded to `file`.
RunLog RecordBotRun(int level, std::uint64_t seed, const std::string& file, const std::function<float()>& frame_seconds) {
  AppOptions o;
  o.headless = true;
  o.memory_save = true;
  o.level = level;
  o.seed = seed;
  o.autoplay = true;
  o.bot_lines = false;
  o.record_file = file;
  GameApp app(o);
  std::string error;
  EXPECT_TRUE(app.Start(error)) << error;
  if (!error.empty()) return {};
  int after_result = 0;
  RunLog run = Play(app, frame_seconds, [&](std::int64_t f) {
    if (app.autoplayer()->finished()) ++after_result;
    return f < kMaxFrames && after_result < kFramesAfterResult;
  });
  EXPECT_TRUE(app.FinishRecording(error)) << error;
  return run;
}

RunLog Replay(const std::string& file) {
  AppOptions o;
  o.headless = true;
  o.input_file = file;
  o.bot_lines = false;
  GameApp app(o);
  std::string error;
  EXPECT_TRUE(app.Start(error)) << error;
  if (!error.empty()) return {};
  EXPECT_TRUE(app.replaying());
  // The step's own length is ignored: the recorded one is played.
  const std::int64_t frames = app.replay_frames();
  return Play(app, [] { return 1.0f; }, [&](std::int64_t f) { return f < frames; });
}

// Fails at the first second whose world differs, naming the part (and for transforms the
// first entity) that differs.
void ExpectSameWorld(const RunLog& recorded, const RunLog& replayed, const std::string& what) {
  ASSERT_FALSE(recorded.samples.empty()) << what;
  EXPECT_EQ(replayed.frames, recorded.frames) << what;
  const std::size_t n = std::min(recorded.samples.size(), replayed.samples.size());
  for (std::size_t i = 0; i < n; ++i) {
    const WorldSample& a = recorded.samples[i];
    const WorldSample& b = replayed.samples[i];
    ASSERT_EQ(a.frame, b.frame) << what << ": second " << a.second << " was sampled at another frame";
    std::string differ;
    for (const auto& [part, hash] : a.parts) {
      if (b.parts.at(part) == hash) continue;
      differ += (differ.empty() ? "" : ", ") + part;
      if (part != "transforms") continue;
      for (std::size_t k = 0; k < std::min(a.entities.size(), b.entities.size()); ++k) {
        if (a.entities[k] == b.entities[k]) continue;
        differ += " (first at entity " + std::to_string(k) + " \"" + a.entities[k].first + "\"" +
                  (a.entities[k].first != b.entities[k].first ? " / \"" + b.entities[k].first + "\"" : "") + ")";
        break;
      }
      if (a.entities.size() != b.entities.size())
        differ += " (" + std::to_string(a.entities.size()) + " entities recorded, " +
                  std::to_string(b.entities.size()) + " replayed)";
    }
    ASSERT_TRUE(differ.empty()) << what << ": at second " << a.second << " (frame " << a.frame
                                << ") the replay differs from the recording in: " << differ;
  }
  EXPECT_EQ(replayed.samples.size(), recorded.samples.size()) << what;
}

float FixedFrame() { return 1.0f / 60.0f; }

TEST(Replay, BotWinsOfTheFirstFourLevelsReplayToTheSameWorldEverySecond) {
  for (int level = 1; level <= 4; ++level) {
    const std::string file = TempFile("level" + std::to_string(level) + ".json");
    // The bot wins nine times in ten; the first seed it wins with is recorded.
    RunLog recorded;
    std::uint64_t seed = 1;
    for (; seed <= 5; ++seed) {
      recorded = RecordBotRun(level, seed, file, FixedFrame);
      if (recorded.outcome == eGameState::LevelWin && recorded.death_reason.empty()) break;
    }
    ASSERT_LE(seed, 5u) << "the bot won level " << level << " with none of seeds 1 to 5";
    EXPECT_GT(recorded.coins, 0) << "the win paid nothing";
    const RunLog replayed = Replay(file);
    ExpectSameWorld(recorded, replayed, "level " + std::to_string(level) + " seed " + std::to_string(seed));
    EXPECT_EQ(replayed.outcome, eGameState::LevelWin);
    EXPECT_EQ(replayed.coins, recorded.coins);
    std::filesystem::remove(file);
  }
}

TEST(Replay, AWindowedRunsUnevenFramesReplayExactly) {
  // A window's frames: around 1/60 s with jitter, and now and then a stall up to the cap.
  std::mt19937 jitter(7);
  std::uniform_real_distribution<float> spread(0.4f / 60.0f, 1.9f / 60.0f);
  std::uniform_int_distribution<int> stall(0, 199);
  auto uneven = [&] { return stall(jitter) == 0 ? 0.1f : spread(jitter); };
  const std::string file = TempFile("uneven.json");
  const RunLog recorded = RecordBotRun(1, 1, file, uneven);
  ASSERT_GT(recorded.frames, 0);
  const RunLog replayed = Replay(file);
  ExpectSameWorld(recorded, replayed, "level 1 with uneven frames");
  EXPECT_EQ(replayed.outcome, recorded.outcome);
  std::filesystem::remove(file);
}

TEST(Replay, AReplayStartsFromTheRecordedSaveAndClockAndLeavesThePlayersSaveAlone) {
  // The bot from the menu with progress in the save, the clock near midnight so the day
  // turns during the run.
  const std::string file = TempFile("menu.json");
  const std::filesystem::path dir = TempFile("menu_data");
  std::filesystem::create_directories(dir);
  const std::string save_file = (dir / "save.prefs").string();
  OpenFilePrefStore(save_file)->SetInt("ZR_TotalCoins", 1234);
  RunLog recorded;
  {
    AppOptions o;
    o.headless = true;
    o.data_dir = dir.string();
    o.record_file = file;
    o.clock_start = "2026-03-01 23:59:30";
    o.bot_lines = false;
    o.autoplay = true;
    GameApp app(o);
    std::string error;
    ASSERT_TRUE(app.Start(error)) << error;
    recorded = Play(app, FixedFrame, [](std::int64_t f) { return f < 2400; });
    ASSERT_TRUE(app.FinishRecording(error)) << error;
  }
  nlohmann::json doc;
  std::string error;
  ASSERT_TRUE(ReadJsonFile(file, doc, error)) << error;
  EXPECT_EQ(doc["clockStart"], "2026-03-01 23:59:30");
  EXPECT_EQ(doc["save"]["ZR_TotalCoins"], 1234);
  EXPECT_EQ(doc["frameSeconds"].size(), 2400u);

  // The player plays on after the recording was made; the replay must not undo that.
  OpenFilePrefStore(save_file)->SetInt("ZR_TotalCoins", 99);
  const RunLog replayed = Replay(file);
  ExpectSameWorld(recorded, replayed, "menu run");
  EXPECT_EQ(OpenFilePrefStore(save_file)->GetInt("ZR_TotalCoins"), 99);
  std::filesystem::remove(file);
  std::filesystem::remove_all(dir);
}

// The last line the program printed, as JSON (its --dump-state), and its exit status.
nlohmann::json RunProgram(const std::string& arguments, int& status) {
  const std::string command = std::string("'") + VANTAGE_BINARY + "' " + arguments + " 2>/dev/null";
  std::FILE* out = ::popen(command.c_str(), "r");
  std::string text;
  char buf[4096];
  for (std::size_t n; out && (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
  status = out ? ::pclose(out) : -1;
  const std::size_t start = text.rfind("\n{");
  return nlohmann::json::parse(start == std::string::npos ? text : text.substr(start + 1), nullptr, false);
}

TEST(Replay, TheProgramsRecordingReplaysInAnotherProcessToTheSameState) {
  // Separate processes: nothing left over in memory from the recorded run can help.
  const std::string file = TempFile("program.json");
  const std::string dir = TempFile("program_data");
  int status = 0;
  nlohmann::json recorded = RunProgram("--headless --level 1 --autoplay --frames 3000 --dump-state --record '" +
                                           file + "' --data-dir '" + dir + "'",
                                       status);
  ASSERT_EQ(status, 0);
  nlohmann::json replayed = RunProgram("--headless --dump-state --input '" + file + "'", status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(recorded.is_object() && replayed.is_object());
  // Wall-clock frame times are the one thing a replay does not repeat.
  recorded.erase("frameTimes");
  replayed.erase("frameTimes");
  EXPECT_EQ(replayed["frame"], 3000);
  EXPECT_EQ(replayed, recorded);
  std::filesystem::remove(file);
  std::filesystem::remove_all(dir);
}

TEST(Replay, ABadRecordingIsRefusedWithWhatIsWrong) {
  const std::string file = TempFile("bad.json");
  struct Case {
    const char* patch;  // replaces one field of a good recording
    const char* says;
  };
  const Case cases[] = {
      {R"({"recording": 2})", "format"},
      {R"({"seed": -1})", "\"seed\""},
      {R"({"clockStart": "2026-02-30 10:00:00"})", "\"clockStart\""},
      {R"({"save": {"iTotalCoins": 1.5}})", "iTotalCoins"},
      {R"({"frameSeconds": [0.016, 5]})", "entry 2"},
      {R"({"events": [{"frame": 1, "type": "jump"}]})", "event 1"},
  };
  const nlohmann::json good = nlohmann::json::parse(
      R"({"recording": 1, "seed": 3, "level": 0, "clockStart": "2026-01-01 00:00:00", "save": {},
          "frameSeconds": [0.016], "events": []})");
  for (const Case& c : cases) {
    nlohmann::json doc = good;
    doc.merge_patch(nlohmann::json::parse(c.patch));
    {
      std::FILE* f = std::fopen(file.c_str(), "w");
      ASSERT_NE(f, nullptr);
      const std::string text = doc.dump();
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    AppOptions o;
    o.headless = true;
    o.input_file = file;
    GameApp app(o);
    std::string error;
    EXPECT_FALSE(app.Start(error)) << c.patch;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.patch << " gave: " << error;
    EXPECT_NE(error.find(file), std::string::npos) << error;
  }
  // The bot cannot play over a recording of moves.
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    const std::string text = good.dump();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    AppOptions o;
    o.headless = true;
    o.input_file = file;
    o.autoplay = true;
    GameApp app(o);
    std::string error;
    EXPECT_FALSE(app.Start(error));
    EXPECT_NE(error.find("--autoplay"), std::string::npos) << error;
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace vantage::testing
