#pragma once
// The game assembled: every component class registered, the engine with its services,
// the save, and the frame loop. The program runs one; scenario tests and benchmarks
// run the same thing headless.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/services/standard_services.h"
#include "app/autoplay.h"
#include "app/frame_times.h"
#include "app/recording.h"
#include "engine/input/input_recorder.h"
#include "engine/input/scripted_input.h"
#include "game/platform/save_notices.h"

namespace vantage {

class PrefStore;

struct AppOptions {
  bool headless = true;
  std::int64_t frames = -1;        // -1: until the window closes (headless: see kDefaultHeadlessFrames)
  std::uint64_t seed = 1;
  std::string data_dir;            // empty: the user's data folder
  bool memory_save = false;        // keep the save in memory only (tests)
  int level = 0;                   // 0: normal start; 1..25: start that level; -1: the saved level
  std::string input_file;          // an input script, or a recording to replay
  std::string record_file;         // write a recording of the run here (FinishRecording)
  std::string clock_start;         // "YYYY-MM-DD HH:MM:SS": the local clock starts there and moves with the frames
  bool save_acks = false;          // print a line each time the save is safely on disk
  bool dump_state = false;
  bool verbose = false;
  std::string asset_dir;           // empty: the built-in asset folder
  std::string screenshot;
  int window_width = 1280;         // the window's size in screen points
  int window_height = 720;
  bool window_size_given = false; // --window: this run's size, not the one kept from the last run
  bool autoplay = false;
  std::string quality;             // "low" or "default"; empty: the player's stored choice
  bool bot_lines = true;           // the bot prints what it does (headless) or logs it
};

inline constexpr std::int64_t kDefaultHeadlessFrames = 3600;
inline constexpr float kHeadlessFrameSeconds = 1.0f / 60.0f;

// Registers the engine's and the game's component classes, from one list.
void RegisterAllComponents(Registry& registry);

// The asset folder: the installed one beside the program (<prefix>/share/vantage/assets)
// when there is one, else the source tree's.
std::string DefaultAssetDir();

// The user's data folder for the save: $XDG_DATA_HOME/vantage or ~/.local/share/vantage.
std::string DefaultDataDir();

class GameApp {
 public:
  explicit GameApp(AppOptions options);
  ~GameApp();

  // Opens the save, builds the engine with the standard services and loads the first
  // scene. False with `error`. A window passes its renderer and sound device in
  // `services`; `before_first_scene` runs once the services are in, before anything is
  // created (the window hooks its interface drawing onto the renderer there).
  bool Start(std::string& error, StandardServices services = {},
             const std::function<bool(Engine&, std::string&)>& before_first_scene = {});
  // One headless frame of 1/60 s.
  void Step();
  void Step(float seconds);
  // Where the game's input comes from (the window's source); a recording sees it too.
  void set_input_source(InputSource* source);

  // A replay plays the recorded frames' lengths and screen sizes whatever Step is given;
  // its run is over after replay_frames() frames.
  bool replaying() const { return replay_ != nullptr; }
  std::int64_t replay_frames() const;
  // Writes the --record file with what was played so far. False with `error`.
  bool FinishRecording(std::string& error);

  Engine& engine() { return *engine_; }
  ScriptedInput& scripted_input() { return scripted_; }
  Autoplayer* autoplayer() { return autoplayer_.get(); }
  const AppOptions& options() const { return options_; }
  // Problems that should end the run with a failure (content errors, script errors).
  std::string failure() const;

  // The game state as one JSON object (the --dump-state output).
  nlohmann::json DumpState() const;
  // Wall-clock time from one Step to the next (in a window that includes drawing and the
  // wait for the display), per scene.
  const FrameTimes& frame_times() const { return frame_times_; }
  // The window showed its first frame.
  void FirstFrameShown() { frame_times_.FirstFrameShown(); }

 private:
  AppOptions options_;
  Registry registry_;
  std::unique_ptr<PrefStore> save_;
  std::unique_ptr<Engine> engine_;
  ScriptedInput scripted_;
  std::unique_ptr<Autoplayer> autoplayer_;
  FrameTimes frame_times_;
  std::chrono::steady_clock::time_point last_step_start_{};
  bool stepped_ = false;
  game::SaveNotices save_notices_;
  std::unique_ptr<Recording> replay_;
  std::unique_ptr<Recording> record_;
  InputRecorder recorder_;
  std::optional<Vec2> replay_screen_;
  std::uint64_t saves_acknowledged_ = 0;

  bool ReadInputFile(std::string& error);
  void AcknowledgeSaves();
};

}  // namespace vantage
