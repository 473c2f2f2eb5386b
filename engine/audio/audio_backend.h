#pragma once
// What an audio backend does for the engine: holds clip buffers and plays voices (one
// playing instance of one buffer). The engine owns every rule about sources; a backend
// only mixes, so the silent twin and the OpenAL backends cannot disagree on behaviour.
// Ids are never 0. Calls on an id the backend no longer knows are ignored.
#include <cstdint>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_engine.h"

namespace vantage::audio {

class AudioBackend {
 public:
  using BufferId = std::uint32_t;
  using VoiceId = std::uint32_t;

  struct VoiceStart {
    BufferId buffer = 0;
    float gain = 1;
    float pitch = 1;
    bool loop = false;
    double offset_seconds = 0;
  };

  virtual ~AudioBackend() = default;
  virtual AudioBackendKind Kind() const = 0;

  virtual BufferId CreateBuffer(const AudioClip& clip) = 0;
  // Returns 0 when the backend has no voice left.
  virtual VoiceId StartVoice(const VoiceStart& start) = 0;
  virtual void SetGain(VoiceId voice, float gain) = 0;
  virtual void SetPitch(VoiceId voice, float pitch) = 0;
  virtual void SetLoop(VoiceId voice, bool loop) = 0;
  virtual void Pause(VoiceId voice) = 0;
  virtual void Resume(VoiceId voice) = 0;
  virtual void Seek(VoiceId voice, double offset_seconds) = 0;
  // Stops the voice and releases it; the id is dead afterwards.
  virtual void Release(VoiceId voice) = 0;
  // The voice reached the end of a non-looping buffer. A paused voice has not ended.
  virtual bool Ended(VoiceId voice) const = 0;
  virtual double Offset(VoiceId voice) const = 0;

  virtual void SetMasterGain(float gain) = 0;
  virtual void Advance(double dt_seconds) = 0;

  // Loopback only; the others return nothing and 0.
  virtual std::vector<float> TakeRendered() { return {}; }
  virtual int RenderSampleRate() const { return 0; }
};

std::unique_ptr<AudioBackend> MakeSilentBackend();
// Both throw AudioError with the reason when OpenAL cannot give what they need.
std::unique_ptr<AudioBackend> MakeOpenAlDeviceBackend();
std::unique_ptr<AudioBackend> MakeOpenAlLoopbackBackend(int sample_rate);

}  // namespace vantage::audio
