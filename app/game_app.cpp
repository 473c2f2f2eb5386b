#include "app/game_app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/anim/anim_system.h"
#include "engine/audio/audio_components.h"
#include "engine/content/json_file.h"
#include "engine/nav/nav_components.h"
#include "engine/physics/physics_components.h"
#include "engine/prefs/idb_pref_sync.h"
#include "engine/prefs/pref_store.h"
#include "engine/render/render_components.h"
#include "engine/services/standard_services.h"
#include "engine/ui/ui.h"
#include "game/platform/platform_overlay.h"
#include "game/register_game.h"
#include "game/scene_flow/scene_flow.h"
#include "game/settings/settings_install.h"
#include "game/state/state_dump.h"
#include "game/state/static_variables.h"

namespace vantage {

using game::StaticVariables;

namespace {

// Starts a new count of frame times with every scene.
class FrameTimesSceneWatch final : public System {
 public:
  explicit FrameTimesSceneWatch(FrameTimes* times) : times_(times) {}
  const char* name() const override { return "FrameTimesSceneWatch"; }
  void SceneLoaded(Engine&, const std::string&) override { times_->SceneStarted(); }

 private:
  FrameTimes* times_;
};

}  // namespace

void RegisterAllComponents(Registry& r) {
  RegisterUiComponents(r);
  RegisterPhysicsComponents(r);
  RegisterNavComponents(r);
  RegisterAnimComponents(r);
  RegisterAudioComponents(r);
  RegisterRenderComponents(r);
  game::RegisterGameComponents(r);
}

std::string DefaultAssetDir() {
  // An installed game keeps its assets in <prefix>/share/vantage/assets, beside <prefix>/bin.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path installed = exe.parent_path().parent_path() / "share" / "vantage" / "assets";
    if (std::filesystem::is_regular_file(installed / "scenes" / "scene_list.json", ec)) return installed.string();
  }
#ifdef VANTAGE_HOST_ASSET_DIR
  if (!std::filesystem::is_regular_file(VANTAGE_DEFAULT_ASSET_DIR "/scenes/scene_list.json", ec)) {
    return VANTAGE_HOST_ASSET_DIR;
  }
#endif
  return VANTAGE_DEFAULT_ASSET_DIR;
}

std::string DefaultDataDir() {
#ifdef __EMSCRIPTEN__
  return kBrowserSaveFolder;  // mounted on IndexedDB before the game starts
#endif
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/vantage";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/vantage";
  return ".vantage";
}

GameApp::GameApp(AppOptions options) : options_(std::move(options)) { RegisterAllComponents(registry_); }

GameApp::~GameApp() {
  engine_.reset();
  StaticVariables::SetStore(nullptr);
  if (save_) {
    // Every save asked for reaches the disk before the game ends, and is acknowledged.
    save_->WaitForSaves();
    if (options_.save_acks) AcknowledgeSaves();
  }
}

bool GameApp::Start(std::string& error, StandardServices services,
                    const std::function<bool(Engine&, std::string&)>& before_first_scene) {
  log::SetVerbose(options_.verbose);
  StaticVariables::ResetForLaunch();

  if (!options_.input_file.empty() && !ReadInputFile(error)) return false;
  if (replay_) {
    if (options_.autoplay) {
      error = options_.input_file + " is a recording, which holds every move of the run: replay it without --autoplay";
      return false;
    }
    options_.seed = replay_->seed;
    options_.level = replay_->level;
  }

  // A replay starts from the recorded save: in memory unless a data folder is named, so
  // watching a replay never changes the player's own progress.
  if (options_.memory_save || (replay_ && options_.data_dir.empty())) {
    save_ = MakeMemoryPrefStore();
  } else {
    const std::string dir = options_.data_dir.empty() ? DefaultDataDir() : options_.data_dir;
    // The disk flushes of a save take milliseconds: a worker does them, off the frame.
    save_ = OpenFilePrefStore(dir + "/save.prefs", [](const std::string& line) { log::Warning("save: ", line); },
                              SaveWrites::kOnWorker);
#ifdef __EMSCRIPTEN__
    // The browser's save folder lives in the page's memory; only a sync makes a save last.
    if (dir == kBrowserSaveFolder) save_ = WithFolderSync(std::move(save_), BrowserFolderSync());
#endif
  }
  if (replay_) {
    for (const auto& [key, value] : save_->Snapshot())
      if (!replay_->save.count(key)) save_->DeleteKey(key);
    for (const auto& [key, value] : replay_->save) {
      if (const auto* number = std::get_if<std::int32_t>(&value)) save_->SetInt(key, *number);
      else save_->SetString(key, std::get<std::string>(value));
    }
  }

  // Recorded and replayed runs read the local time from a clock that moves with the
  // frames, so the replay reads what the run read.
  std::optional<LocalDateTime> clock_start;
  if (replay_) {
    clock_start = replay_->clock_start;
  } else if (!options_.clock_start.empty()) {
    LocalDateTime start;
    if (!LocalDateTime::Parse(options_.clock_start, start)) {
      error = "the clock's start \"" + options_.clock_start + "\" is not a local time \"YYYY-MM-DD HH:MM:SS\"";
      return false;
    }
    clock_start = start;
  } else if (!options_.record_file.empty()) {
    clock_start = SystemClock().Now();
  }
  if (!options_.record_file.empty()) {
    record_ = std::make_unique<Recording>();
    record_->seed = options_.seed;
    record_->clock_start = *clock_start;
    record_->save = save_->Snapshot();  // before the repair, which the replay runs again
  }
  StaticVariables::RepairSave(*save_);

  EngineConfig config;
  config.asset_dir = options_.asset_dir.empty() ? DefaultAssetDir() : options_.asset_dir;
  log::Debug("assets: ", config.asset_dir);
  config.seed = options_.seed;
  engine_ = std::make_unique<Engine>(config, registry_);
  Engine& e = *engine_;
  e.set_prefs(save_.get());
  StaticVariables::SetStore(save_.get());
  if (!e.content_error().empty()) {
    error = e.content_error();
    return false;
  }

  if (clock_start && !services.clock) services.clock = std::make_unique<FrameClock>(*clock_start, e.time());
  InstallStandardServices(e, std::move(services));
  game::InstallSettings(e);
  // The platform settings are checked before the first scene: a bad address stops the start.
  if (!game::InstallPlatformServices(e, error)) return false;

  scripted_.set_locator([this](const std::string& name) -> std::optional<Vec2> {
    Entity* found = FindUiElement(*engine_, name);
    if (!found) return std::nullopt;
    return found->Get<UIRect>()->ScreenRect().center();
  });
  set_input_source(&scripted_);
  if (options_.autoplay) {
    // The bot tells what it does; headless, that is all there is to see.
    autoplayer_ = std::make_unique<Autoplayer>(e, options_.seed, [this](const std::string& line) {
      if (!options_.bot_lines) return;
      if (options_.headless) std::printf("bot: %s\n", line.c_str());
      else log::Info("bot: ", line);
    }, /*campaign=*/options_.level == 0);
    set_input_source(autoplayer_.get());
  }

  game::CommonUIHandler::next_scene_override.clear();
  if (options_.level == -1) options_.level = std::clamp(StaticVariables::iCurrentLevel(), 1, game::kLevelCount);
  if (options_.level != 0 && !game::StartLevelAfterStartUp(options_.level)) {
    error = "level " + std::to_string(options_.level) + " cannot be started";
    return false;
  }
  if (record_) record_->level = options_.level;

  if (e.scene_list().empty()) {
    error = config.asset_dir + "/scenes/scene_list.json lists no scenes";
    return false;
  }
  if (before_first_scene && !before_first_scene(e, error)) return false;
  e.AddSystem(std::make_unique<FrameTimesSceneWatch>(&frame_times_));
  if (!e.LoadFirstScene(e.scene_list().front())) {
    error = e.content_error();
    return false;
  }
  if (options_.save_acks) AcknowledgeSaves();
  return true;
}

bool GameApp::ReadInputFile(std::string& error) {
  nlohmann::json doc;
  if (!ReadJsonFile(options_.input_file, doc, error)) {
    error = "input script " + error;
    return false;
  }
  if (Recording::IsRecording(doc)) {
    auto recording = std::make_unique<Recording>();
    if (!Recording::FromJson(doc, *recording, error)) {
      error = options_.input_file + ": " + error;
      return false;
    }
    scripted_.Add(recording->events);
    replay_ = std::move(recording);
    return true;
  }
  std::vector<ScriptedEvent> events;
  if (!ScriptedInput::Parse(doc, events, error)) {
    error = options_.input_file + ": " + error;
    return false;
  }
  scripted_.Add(events);
  return true;
}

void GameApp::set_input_source(InputSource* source) {
  if (record_) {
    recorder_.set_source(source);
    engine_->set_input_source(&recorder_);
  } else {
    engine_->set_input_source(source);
  }
}

std::int64_t GameApp::replay_frames() const {
  return replay_ ? static_cast<std::int64_t>(replay_->frame_seconds.size()) : 0;
}

bool GameApp::FinishRecording(std::string& error) {
  if (!record_) return true;
  record_->events = recorder_.events();
  return record_->Write(options_.record_file, error);
}

void GameApp::AcknowledgeSaves() {
  // Printed only once the store says the save is on disk, so whoever reads these lines
  // (a crash test) may hold the game to the last one.
  const PrefStoreStatus status = save_->status();
  if (status.saves_landed == saves_acknowledged_) return;
  saves_acknowledged_ = status.saves_landed;
  std::printf("save landed %llu %08x\n", static_cast<unsigned long long>(status.saves_landed),
              static_cast<unsigned>(status.landed_checksum));
  std::fflush(stdout);
}

void GameApp::Step() { Step(kHeadlessFrameSeconds); }
void GameApp::Step(float seconds) {
  const std::int64_t frame = engine_->time().frame + 1;
  if (replay_) {
    const auto index = static_cast<std::size_t>(frame - 1);
    if (index < replay_->frame_seconds.size()) seconds = replay_->frame_seconds[index];
    // Set every frame: a window sets its own size before each step.
    for (const Recording::ScreenSize& s : replay_->screen_sizes) {
      if (s.frame > frame) break;
      replay_screen_ = s.size;
    }
    if (replay_screen_) engine_->set_screen_size(*replay_screen_);
  }
  if (record_) {
    record_->frame_seconds.push_back(seconds);
    const Vec2 size = engine_->screen_size();
    if (record_->screen_sizes.empty() || record_->screen_sizes.back().size != size)
      record_->screen_sizes.push_back(Recording::ScreenSize{frame, size});
  }
  // The sample is the frame that just ended, counted in the scene it was played in:
  // a scene change happens inside the step below.
  const auto now = std::chrono::steady_clock::now();
  if (stepped_) frame_times_.Record(std::chrono::duration<double, std::milli>(now - last_step_start_).count());
  last_step_start_ = now;
  stepped_ = true;
  engine_->Step(seconds);
  save_notices_.Poll(*save_);
  if (options_.save_acks) AcknowledgeSaves();
}

std::string GameApp::failure() const {
  if (!engine_) return "";
  if (!engine_->content_error().empty()) return engine_->content_error();
  if (!scripted_.errors().empty()) return "input script: " + scripted_.errors().front();
  return "";
}

nlohmann::json GameApp::DumpState() const {
  const Engine& e = *engine_;
  nlohmann::json j = game::DumpGameState(*engine_);
  j["scene"] = e.scene_name();
  j["frame"] = e.time().frame;
  j["time"] = e.time().time;
  j["timeScale"] = e.time().scale;
  j["frameTimes"] = frame_times_.ToJson();
  if (autoplayer_ && autoplayer_->campaign()) j["campaign"] = autoplayer_->record().ToJson();
  return j;
}

}  // namespace vantage
