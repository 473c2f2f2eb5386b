#include <emscripten.h>

#include <cstdio>
#include <iostream>

#include "app/frame_loop.h"

namespace vantage {
namespace {

struct BrowserRun {
  std::unique_ptr<FrameLoop> loop;
  AppOptions options;
  bool bot_reported = false;
};

// The run the browser is stepping, for the page's calls in between frames.
BrowserRun* g_run = nullptr;

// The page says the game has stopped rather than leaving its last frame up as if frozen.
EM_JS(void, TellPageGameEnded, (int exit_code), {
  if (typeof Module['onGameEnded'] === 'function') Module['onGameEnded'](exit_code);
});

// A page never exits the way a program does, so the bot's result is printed when it comes:
// that line (and the state after it) is what a browser test waits for.
void ReportBot(BrowserRun& run) {
  Autoplayer* bot = run.loop->app().autoplayer();
  if (run.bot_reported || !bot || !bot->finished()) return;
  run.bot_reported = true;
  std::printf("vantage: the bot's play is over: %s\n", bot->gave_up() ? "gave up" : "won");
  if (run.options.dump_state) std::cout << run.loop->app().DumpState().dump() << std::endl;
  std::fflush(stdout);
}

void BrowserFrame(void* arg) {
  auto* run = static_cast<BrowserRun*>(arg);
  if (run->loop->Frame()) {
    ReportBot(*run);
    return;
  }
  emscripten_cancel_main_loop();
  const int exit_code = run->loop->Finish();
  g_run = nullptr;
  delete run;
  std::printf("vantage: the game has ended (exit code %d)\n", exit_code);
  std::fflush(stdout);
  TellPageGameEnded(exit_code);
}

}  // namespace

void RunInBrowser(std::unique_ptr<FrameLoop> loop, const AppOptions& options) {
  auto* run = new BrowserRun{std::move(loop), options};
  g_run = run;
  // 0 frames per second: at the display's refresh (requestAnimationFrame). Not simulating an
  // endless loop lets main() return normally; the run lives on the heap meanwhile.
  emscripten_set_main_loop_arg(&BrowserFrame, run, 0, 0);
}

}  // namespace vantage

// The page (or a test driving it) asks for the state a desktop run prints with --dump-state
// at exit: printed as one JSON line, since a page has no exit to print it at.
extern "C" EMSCRIPTEN_KEEPALIVE void vantage_print_state() {
  if (!vantage::g_run) return;
  std::cout << vantage::g_run->loop->app().DumpState().dump() << std::endl;
}
