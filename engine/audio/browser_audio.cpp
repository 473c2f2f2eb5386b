// Web Audio glue for emscripten's OpenAL. The bodies are JavaScript squeezed onto one line by
// the preprocessor, so they hold no line comments.
//
// Which events count as a gesture differs between browsers: Chromium accepts keydown,
// mousedown, pointerdown from a mouse, pointerup and touchend, but not touchstart (a finger
// may still become a scroll), so a tap is caught on its way up. Listening on window in the
// capture phase sees them before the game's own handlers can stop them.
#include "engine/audio/browser_audio.h"

#include <emscripten.h>

EM_JS(int, vantage_browser_audio_running, (), {
  if (typeof AL == "undefined" || !AL.contexts) return 1;
  for (var id in AL.contexts) {
    var ctx = AL.contexts[id];
    if (ctx && ctx.audioCtx && ctx.audioCtx.state !== "running") return 0;
  }
  return 1;
});

EM_JS(void, vantage_browser_audio_resume_on_gesture, (), {
  if (typeof window == "undefined" || Module.vantageAudioGestureHooked) return;
  Module.vantageAudioGestureHooked = true;
  var events = ["pointerdown", "pointerup", "mousedown", "keydown", "touchstart", "touchend", "click"];
  var resume = function() {
    var waiting = false;
    if (typeof AL != "undefined" && AL.contexts) {
      for (var id in AL.contexts) {
        var ctx = AL.contexts[id];
        if (ctx && ctx.audioCtx && ctx.audioCtx.state === "suspended") {
          ctx.audioCtx.resume();
          waiting = true;
        }
      }
    }
    if (!waiting) {
      events.forEach(function(name) { window.removeEventListener(name, resume, true); });
      Module.vantageAudioGestureHooked = false;
    }
  };
  events.forEach(function(name) { window.addEventListener(name, resume, true); });
});

namespace vantage::audio {

bool BrowserAudioRunning() { return vantage_browser_audio_running() != 0; }

void ResumeBrowserAudioOnFirstGesture() { vantage_browser_audio_resume_on_gesture(); }

}  // namespace vantage::audio
