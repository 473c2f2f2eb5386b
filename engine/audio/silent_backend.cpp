// The headless twin: keeps every voice's position on the game's clock instead of mixing.
#include <cmath>
#include <unordered_map>

#include "engine/audio/audio_backend.h"

namespace vantage::audio {
namespace {

// CreateBuffer keeps just the clip's length, and StartVoice copies it into the voice. From then on
// Advance moves and ends voices, and between two calls of Advance only Seek can change a position.
class SilentBackend final : public AudioBackend {
 public:
  AudioBackendKind Kind() const override { return AudioBackendKind::Silent; }

  BufferId CreateBuffer(const AudioClip& clip) override {
    const BufferId id = next_buffer_++;
    lengths_[id] = clip.LengthSeconds();
    return id;
  }

  VoiceId StartVoice(const VoiceStart& start) override {
    auto length = lengths_.find(start.buffer);
    // An unknown buffer gives 0, which never names a voice here because ids start at 1. The
    // setters then find nothing and do nothing, and Ended reports true.
    if (length == lengths_.end()) return 0;
    const VoiceId id = next_voice_++;
    Voice& v = voices_[id];
    v.length = length->second;
    v.pitch = start.pitch;
    v.loop = start.loop;
    v.offset = start.offset_seconds;
    return id;
  }

  void SetGain(VoiceId, float) override {}
  void SetPitch(VoiceId voice, float pitch) override {
    if (Voice* v = Find(voice)) v->pitch = pitch;
  }
  void SetLoop(VoiceId voice, bool loop) override {
    if (Voice* v = Find(voice)) v->loop = loop;
  }
  void Pause(VoiceId voice) override {
    if (Voice* v = Find(voice)) v->paused = true;
  }
  void Resume(VoiceId voice) override {
    if (Voice* v = Find(voice)) v->paused = false;
  }
  void Seek(VoiceId voice, double offset_seconds) override {
    // An ended voice stays ended: seeking it changes nothing, and Advance skips it even if it is
    // set to loop afterwards.
    if (Voice* v = Find(voice); v && !v->ended) v->offset = offset_seconds;
  }
  void Release(VoiceId voice) override { voices_.erase(voice); }
  bool Ended(VoiceId voice) const override {
    auto it = voices_.find(voice);
    // A released or unknown voice counts as ended, so a caller waiting for its end is not left
    // waiting.
    return it == voices_.end() || it->second.ended;
  }
  double Offset(VoiceId voice) const override {
    auto it = voices_.find(voice);
    return it == voices_.end() || it->second.ended ? 0.0 : it->second.offset;
  }
  void SetMasterGain(float) override {}

  void Advance(double dt_seconds) override {
    for (auto& [id, v] : voices_) {
      if (v.paused || v.ended) continue;
      // Clip time runs at pitch times real time, as a resampling mixer plays it.
      v.offset += dt_seconds * v.pitch;
      // An offset that Seek put past the end is also caught here, at the next step.
      if (v.offset < v.length) continue;
      if (v.loop) {
        // The overshoot is kept so that loops hold their timing: a 2 s clip at 1.9 s, advanced by
        // 0.3 s at pitch 1, reaches 2.2 and goes on from 0.2.
        v.offset = std::fmod(v.offset, v.length);
      } else {
        v.ended = true;
        v.offset = 0;
      }
    }
  }

 private:
  struct Voice {
    double length = 0;
    double offset = 0;
    float pitch = 1;
    bool loop = false;
    bool paused = false;
    bool ended = false;
  };
  Voice* Find(VoiceId voice) {
    auto it = voices_.find(voice);
    return it == voices_.end() ? nullptr : &it->second;
  }

  std::unordered_map<BufferId, double> lengths_;
  std::unordered_map<VoiceId, Voice> voices_;
  BufferId next_buffer_ = 1;
  VoiceId next_voice_ = 1;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeSilentBackend() { return std::make_unique<SilentBackend>(); }

}  // namespace vantage::audio
