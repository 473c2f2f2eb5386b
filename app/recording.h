#pragma once
// A recorded run: everything the game's course depends on, so that a replay of it plays
// out exactly as the run did. `--record FILE` writes one; `--input FILE` with a recording
// (rather than an input script) replays it.
//
// The file is one JSON object:
//   {"recording": 1,                       the format
//    "seed": 1, "level": 0,                the random source's seed; the level started (0: the menu)
//    "clockStart": "2026-12-23 18:00:00",  the local clock at the first frame
//    "save": {"iTotalCoins": 1500, ...},   the save as the run found it (numbers and texts)
//    "frameSeconds": [0.016666668, ...],   each frame's length, one per frame played
//    "screenSizes": [{"frame": 1, "width": 1280, "height": 720}, ...],   whenever it changed
//    "events": [ ... ]}                    the input, as scripted events (engine/input/scripted_input.h)
// A save whose keys or texts are not UTF-8 is kept byte for byte as "saveFile": the save
// file's own form in hexadecimal.
//
// During a recorded or replayed run the local clock starts at "clockStart" and moves with
// the frames' time, so what the game reads from it is part of the recording too.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/math.h"
#include "engine/core/time.h"
#include "engine/input/scripted_input.h"
#include "engine/platform/clock.h"
#include "engine/prefs/pref_store.h"

namespace vantage {

struct Recording {
  static constexpr int kFormat = 1;
  struct ScreenSize {
    std::int64_t frame = 1;
    Vec2 size{1280, 720};
  };

  std::uint64_t seed = 1;
  int level = 0;
  LocalDateTime clock_start;
  std::map<std::string, PrefValue> save;
  std::vector<float> frame_seconds;
  std::vector<ScreenSize> screen_sizes;
  std::vector<ScriptedEvent> events;

  // Whether `doc` is a recording rather than an input script (a list of events).
  static bool IsRecording(const nlohmann::json& doc);
  nlohmann::json ToJson() const;
  // False with `error` naming the field (or the event) that is wrong.
  static bool FromJson(const nlohmann::json& doc, Recording& out, std::string& error);
  // The first screen size of the recording in `file`; false when it is no recording (or
  // unreadable, which the replay itself reports).
  static bool PeekScreenSize(const std::string& file, Vec2& size);
  // Writes the file whole or not at all (a temporary file renamed over it).
  bool Write(const std::string& file, std::string& error) const;
};

// The local clock of recorded and replayed runs: a fixed start moved on by the game's
// unscaled time, whole seconds as a wall clock shows them.
class FrameClock final : public Clock {
 public:
  FrameClock(LocalDateTime start, const Time& time) : start_(start), time_(time) {}
  LocalDateTime Now() const override;

 private:
  LocalDateTime start_;
  const Time& time_;
};

}  // namespace vantage
