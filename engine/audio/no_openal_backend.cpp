// Builds with no OpenAL device to play on (the browser, until its sound lands): asking for
// sound says why there is none, and the game plays silently as it does with no sound card.
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"

namespace vantage::audio {

std::unique_ptr<AudioBackend> MakeOpenAlDeviceBackend() {
  throw AudioError("audio: this build has no sound device backend");
}

std::unique_ptr<AudioBackend> MakeOpenAlLoopbackBackend(int) {
  throw AudioError("audio: this build has no loopback mixer");
}

}  // namespace vantage::audio
