#pragma once
// A run of the game stepped one frame per call, by a loop of our own on the desktop or by
// the browser's frame callback.
#include <memory>

#include "app/game_app.h"

namespace vantage {

class FrameLoop {
 public:
  virtual ~FrameLoop() = default;
  // One frame: input, settings, the game's step, drawing, presenting. False once the
  // run is over (the window closed, the frames asked for are done, or a failure).
  virtual bool Frame() = 0;
  // After the last frame: the state dump and the recording; the program's exit code.
  virtual int Finish() = 0;
  virtual GameApp& app() = 0;
};

#if defined(__EMSCRIPTEN__)
// Hands the run to the browser, which calls a frame at each display refresh, and returns
// at once. The run is freed when it ends.
void RunInBrowser(std::unique_ptr<FrameLoop> run, const AppOptions& options);
#endif

}  // namespace vantage
