/*
 * Turns argv into an AppOptions and plays one run of the game with it, ending in the process exit
 * code. A run without --headless goes to RunWindowed first, and whatever code that returns is
 * final unless it is kNoDisplay; in that case the options are switched to headless and the run
 * carries on here. The headless path starts a GameApp, steps it once per frame, checks after each
 * step whether to stop, and then prints the state if asked. The options object is shared by the
 * parser, the fallback and the loop: a negative frame count in it means none was given, and level
 * 0 means no level was chosen.
 */
#include "app/program.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "app/game_app.h"
#include "app/windowed.h"
#include "engine/core/startup_timeline.h"
#include "engine/platform/clock.h"
#include "engine/render/renderer.h"
#include "game/state/static_variables.h"

namespace vantage {
namespace {

// main.cpp and windowed.cpp return these same numbers as plain literals (2 for a bad page address,
// 3 for a game that cannot start), so a renumbering has to reach them too. In a page, a non-zero
// code returned by RunProgram is also handed to the page's onGameEnded.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitContent = 3;
constexpr int kExitBotGaveUp = 4;
// 60 * 60 * 60 * 4 is 864,000 frames, which at 1/60 s each is 14,400 s. It only bounds a campaign
// started without --frames.
constexpr std::int64_t kCampaignFrameLimit = 60ll * 60 * 60 * 4;  // four hours of game time

// The figures in this text are typed by hand. The parser takes its level limit from
// game::kLevelCount, for instance, while the text says 1-25, so a changed limit or default must be
// changed here as well.
const char kHelp[] =
    "Usage: vantage [options]\n"
    "\n"
    "A first-person sniper game.\n"
    "\n"
    "Options:\n"
    "  --help             show this text and exit\n"
    "  --headless         run without a window or sound, at a fixed 1/60 s per frame\n"
    "  --frames N         stop after N frames (headless default: 3600, one minute)\n"
    "  --seed N           seed of the game's random source (default 1)\n"
    "  --data-dir DIR     where the save lives (default: $XDG_DATA_HOME/vantage or\n"
    "                     ~/.local/share/vantage)\n"
    "  --level N          start level N (1-25) through the loading screen\n"
    "  --input FILE       play timed input events from a JSON script, or replay a\n"
    "                     recording made with --record\n"
    "  --record FILE      record the run (seed, save, clock, frame times, input) to\n"
    "                     FILE, written at exit, for --input to replay\n"
    "  --clock TIME       start the local clock at TIME (\"YYYY-MM-DD HH:MM:SS\"); it\n"
    "                     then moves with the game's frames\n"
    "  --save-acks        print \"save landed N CRC\" each time the save is safely on\n"
    "                     disk (N counts this run's saves, CRC is the file's Crc32)\n"
    "  --dump-state       print the game state as one JSON object at exit\n"
    "  --screenshot FILE  save the last frame as a PNG (after --frames)\n"
    "  --window WxH       the window's size for this run (default: the size it had last\n"
    "                     time, at first 1280x720)\n"
    "  --quality Q        drawing quality for this run: low (for software rendering on a\n"
    "                     few cores) or default (default: the one chosen in the settings)\n"
    "  --autoplay         let the bot play: from the menu it plays the whole campaign\n"
    "                     (the run ends when the last level is won; --dump-state then\n"
    "                     holds its figures); with --level it plays that level\n"
    "  --assets DIR       use another asset folder\n"
    "  --verbose          print the game's debug lines\n";

// Returns the exit code so that a caller can report and leave in one statement.
int Usage(const std::string& message) {
  std::fprintf(stderr, "vantage: %s\nTry 'vantage --help'.\n", message.c_str());
  return kExitUsage;
}

template <class T>
bool ParseNumber(std::string_view text, T& out) {
  // from_chars stops at the first character it cannot use, so the end is compared too: "12x"
  // parses 12 but leaves ptr at the x and is refused. Empty text, a leading space or plus sign,
  // and a number too large for T are refused as well.
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

}  // namespace

int RunProgram(int argc, char** argv) {
  startup::MarkPhase("main");
  AppOptions options;
  options.headless = false;
  // Set only when the bot steps in for a missing display; it lets the loop below end by itself
  // once that demonstration is over.
  bool bot_fallback = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it again as an option. It does not look at what it takes: in "--frames --seed 3" the text
    // "--seed" becomes the frame count and fails to parse.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    // Arguments are handled from left to right, so a faulty option before --help is reported
    // instead of the help text, and whatever follows --help is not read.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--dump-state") {
      options.dump_state = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--autoplay") {
      options.autoplay = true;
    } else if (arg == "--frames") {
      if (!value(v) || !ParseNumber(v, options.frames) || options.frames < 0)
        return Usage("--frames takes a whole number of frames, 0 or more");
    } else if (arg == "--seed") {
      if (!value(v) || !ParseNumber(v, options.seed)) return Usage("--seed takes a whole number, 0 or more");
    } else if (arg == "--level") {
      // 0 is refused because the code further down reads it as no level chosen.
      if (!value(v) || !ParseNumber(v, options.level) || options.level < 1 || options.level > game::kLevelCount)
        return Usage("--level takes a level number from 1 to " + std::to_string(game::kLevelCount));
    } else if (arg == "--data-dir") {
      if (!value(options.data_dir) || options.data_dir.empty()) return Usage("--data-dir takes a folder");
    } else if (arg == "--input") {
      if (!value(options.input_file) || options.input_file.empty()) return Usage("--input takes a JSON file");
    } else if (arg == "--record") {
      if (!value(options.record_file) || options.record_file.empty()) return Usage("--record takes a file name");
    } else if (arg == "--clock") {
      // Parsed here only to reject a bad time early; the text itself is what options keeps.
      LocalDateTime start;
      if (!value(options.clock_start) || !LocalDateTime::Parse(options.clock_start, start))
        return Usage("--clock takes a local time such as \"2026-12-24 09:30:00\"");
    } else if (arg == "--save-acks") {
      options.save_acks = true;
    } else if (arg == "--screenshot") {
      if (!value(options.screenshot) || options.screenshot.empty()) return Usage("--screenshot takes a PNG file name");
    } else if (arg == "--window") {
      // For "1280x720" x is 4, giving "1280" and "720". A missing value and a value without an x
      // both end up as npos, and a side left empty, as in "x720", fails in ParseNumber.
      const std::size_t x = value(v) ? v.find('x') : std::string::npos;
      if (x == std::string::npos || !ParseNumber(std::string_view(v).substr(0, x), options.window_width) ||
          !ParseNumber(std::string_view(v).substr(x + 1), options.window_height) || options.window_width < 160 ||
          options.window_height < 120 || options.window_width > 8192 || options.window_height > 8192)
        return Usage("--window takes a size such as 1280x720 (160x120 to 8192x8192)");
      // Tells the windowed run not to restore the size the player left the window at.
      options.window_size_given = true;
    } else if (arg == "--quality") {
      // Checked and thrown away; the windowed run parses the kept text again when its renderer is
      // set up.
      render::RenderQuality quality;
      if (!value(options.quality) || !render::ParseQuality(options.quality, &quality))
        return Usage("--quality takes low or default");
    } else if (arg == "--assets") {
      if (!value(options.asset_dir) || options.asset_dir.empty()) return Usage("--assets takes a folder");
    } else {
      return Usage("unknown option '" + std::string(arg) + "'");
    }
  }

  std::string why;
  if (!options.headless) {
    const int code = RunWindowed(options, &why);
    // Any code other than kNoDisplay comes from a run that had its display, whether it worked or
    // failed, so no headless run follows it.
    if (code != kNoDisplay) return code;
    if (!options.input_file.empty()) {
      // The input given (a script or a recording) is played headless instead; the bot
      // taking over would play something else.
      std::fprintf(stderr, "vantage: no display to open a window on (%s).\nPlaying %s headless instead.\n",
                   why.c_str(), options.input_file.c_str());
      options.headless = true;
    }
  }
  // Skipped when the branch above has already switched an --input run to headless.
  if (!options.headless) {
    // No screen here: show what the game does by letting the bot play a level headless.
    std::fprintf(stderr,
                 "vantage: no display to open a window on (%s).\n"
                 "Playing a level headless with the bot instead; its moves are printed below.\n"
                 "(Run with --headless for scripted runs, or --frames 120 --screenshot shot.png for a picture.)\n",
                 why.c_str());
    options.headless = true;
    options.autoplay = true;
    // Any value but 0 keeps the campaign test below false, so this demonstration gets the ordinary
    // frame count rather than the campaign's limit.
    if (options.level == 0) options.level = -1;
    bot_fallback = true;
  }
  // Only headless runs reach this point, whether asked for or fallen back to, so a screenshot
  // cannot be met any more.
  if (!options.screenshot.empty()) return Usage("--screenshot draws a frame, which --headless does not");
  // The bot's campaign runs until it is over, unless a frame count says otherwise.
  const bool campaign = options.autoplay && options.level == 0;
  // Has to come before the general default further down, which would otherwise fill in the
  // negative count and cut the campaign short.
  if (options.frames < 0 && campaign) options.frames = kCampaignFrameLimit;

  GameApp app(options);
  // Counts only steps on which the bot is already finished, because the && chain stops before the
  // increment otherwise. The old value is compared, so the loop breaks on the 182nd such step,
  // about three seconds at 1/60 s.
  int frames_after_result_ = 0;
  std::string error;
  if (!app.Start(error)) {
    std::fprintf(stderr, "vantage: %s\n", error.c_str());
    return kExitContent;
  }
  // A replay lasts as long as its run did.
  if (options.frames < 0) options.frames = app.replaying() ? app.replay_frames() : kDefaultHeadlessFrames;
  // Shared by the failure exit and the normal one. Only the normal one turns a false result into
  // an exit code.
  auto finish_recording = [&app]() {
    std::string not_written;
    if (app.FinishRecording(not_written)) return true;
    std::fprintf(stderr, "vantage: the recording was not written: %s\n", not_written.c_str());
    return false;
  };
  for (std::int64_t f = 0; f < options.frames; ++f) {
    app.Step();
    // The bot's demonstration ends a few seconds after its result page.
    if (bot_fallback && app.autoplayer() && app.autoplayer()->finished() && (frames_after_result_++ > 180)) break;
    // The bot's campaign ends with the last level won (or with a level it gave up on).
    if (campaign && app.autoplayer() && app.autoplayer()->finished()) break;
    // State and recording still go out for a run that broke, so the failure can be looked into.
    // The exit code stays kExitContent even if the recording cannot be written.
    if (const std::string failure = app.failure(); !failure.empty()) {
      std::fprintf(stderr, "vantage: %s\n", failure.c_str());
      if (options.dump_state) std::cout << app.DumpState().dump() << std::endl;
      finish_recording();
      return kExitContent;
    }
  }
  // The messages of this function go to stderr, so they do not mix with the JSON object on stdout.
  if (options.dump_state) std::cout << app.DumpState().dump() << std::endl;
  if (campaign && app.autoplayer() && !app.autoplayer()->finished())
    std::fprintf(stderr, "vantage: the bot's campaign stopped after %lld frames, before its end\n",
                 static_cast<long long>(options.frames));
  if (campaign && app.autoplayer() && app.autoplayer()->gave_up()) {
    std::fprintf(stderr, "vantage: the bot gave up on a level; see its lines above\n");
    return kExitBotGaveUp;
  }
  return finish_recording() ? kExitOk : kExitFailure;
}

}  // namespace vantage
