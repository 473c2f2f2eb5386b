// OpenAL Soft voices, on the default device or on a loopback device that mixes into
// memory. Sounds are 2D: every source sits on the listener with no attenuation.
// In the browser the same voices play on emscripten's OpenAL over Web Audio, which has only
// the default device and which the page keeps silent until the player's first gesture.
#include <AL/al.h>
#include <AL/alc.h>
#ifdef __EMSCRIPTEN__
#include "engine/audio/browser_audio.h"
#else
#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>
#include <AL/efx.h>
#endif

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_backend.h"

namespace vantage::audio {
namespace {

// Only one OpenAL context is current per process. Every call below first makes its own
// context current, so tests may keep several engines side by side.
ALCcontext* g_current_context = nullptr;

constexpr double kMaxCapturedSeconds = 60.0;

#ifndef __EMSCRIPTEN__
// The game plays no effects (no reverb, no echo), so its voices need no effect sends:
// each send costs every voice of the context its mixing state, most of a megabyte in all.
const ALCint kNoEffectSends[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};

// How loud the current context's OpenAL plays a mono source at the listener on each side
// of a plain stereo mix, where that is known; 0 otherwise. OpenAL Soft 1.19 pans it
// through its first-order stereo decoder, 0.5 + 0.0552305643 * sqrt(3) per side. Mixing
// a test sound on a loopback device would find it for any version, but the memory such a
// device takes and gives back at start-up raises the game's peak by more than keeping
// clips mono saves.
float MonoLevelAtListener() {
  const char* version = alGetString(AL_VERSION);
  if (version && std::string_view(version).find("ALSOFT 1.19.") != std::string_view::npos)
    return 0.5f + 0.0552305643f * std::sqrt(3.0f);
  return 0;
}
#endif

class OpenAlBackend final : public AudioBackend {
 public:
  enum class Mode { Device, Loopback };

  OpenAlBackend(Mode mode, int sample_rate) : mode_(mode), sample_rate_(sample_rate) {
    if (mode_ == Mode::Device) {
      device_ = alcOpenDevice(nullptr);
      if (!device_) {
#ifdef __EMSCRIPTEN__
        throw AudioError("audio: this browser offers no Web Audio, so the game plays without sound");
#else
        throw AudioError(
            "audio: no output device could be opened; run with --headless, or set ALSOFT_DRIVERS=null "
            "to play without sound");
#endif
      }
#ifdef __EMSCRIPTEN__
      context_ = alcCreateContext(device_, nullptr);
#else
      context_ = alcCreateContext(device_, kNoEffectSends);
#endif
    } else {
#ifdef __EMSCRIPTEN__
      throw AudioError("audio: the browser's OpenAL cannot mix into memory (it has no loopback device)");
#else
      if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        throw AudioError("audio: this OpenAL has no ALC_SOFT_loopback extension; install OpenAL Soft (libopenal1)");
      }
      device_ = alcLoopbackOpenDeviceSOFT(nullptr);
      if (!device_) throw AudioError("audio: OpenAL refused to open a loopback device");
      if (!alcIsRenderFormatSupportedSOFT(device_, sample_rate_, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        alcCloseDevice(device_);
        throw AudioError("audio: the loopback device cannot render stereo float at " +
                         std::to_string(sample_rate_) + " Hz");
      }
      // No limiter and no HRTF: what is rendered is the plain sum of the voices, which is
      // what tests measure.
      const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                   ALC_FLOAT_SOFT,           ALC_FREQUENCY,   sample_rate_,
                                   ALC_HRTF_SOFT,            ALC_FALSE,       ALC_OUTPUT_LIMITER_SOFT,
                                   ALC_FALSE,                ALC_MAX_AUXILIARY_SENDS, 0,
                                   0};
      context_ = alcCreateContext(device_, attributes);
#endif
    }
    if (!context_) {
      alcCloseDevice(device_);
      throw AudioError("audio: OpenAL could not create a context on the device");
    }
    MakeCurrent();
#ifdef __EMSCRIPTEN__
    ResumeBrowserAudioOnFirstGesture();
#else
    direct_channels_ = alIsExtensionPresent("AL_SOFT_direct_channels");
    // The game's sounds are 2D, heard at full level on both sides. Mono clips stay mono
    // (half the memory of a stereo copy) and make up for the centre panning with their
    // gain, where that panning is the plain stereo mix's; through HRTF, which colours a
    // panned source, they go up as stereo and play on direct channels as they are.
    ALCint hrtf = ALC_FALSE;
    if (alcIsExtensionPresent(device_, "ALC_SOFT_HRTF")) alcGetIntegerv(device_, ALC_HRTF_SOFT, 1, &hrtf);
    if (const float level = MonoLevelAtListener(); direct_channels_ && hrtf == ALC_FALSE && level > 0)
      mono_gain_ = 1 / level;
#endif
    alDistanceModel(AL_NONE);
  }

  ~OpenAlBackend() override {
    MakeCurrent();
    for (auto& [id, source] : voices_) {
      alSourceStop(source);
      alDeleteSources(1, &source);
    }
    for (ALuint source : idle_sources_) alDeleteSources(1, &source);
    for (auto& [id, buffer] : buffers_) alDeleteBuffers(1, &buffer.name);
    alcMakeContextCurrent(nullptr);
    g_current_context = nullptr;
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }

  OpenAlBackend(const OpenAlBackend&) = delete;
  OpenAlBackend& operator=(const OpenAlBackend&) = delete;

  AudioBackendKind Kind() const override {
    return mode_ == Mode::Device ? AudioBackendKind::Device : AudioBackendKind::Loopback;
  }

  BufferId CreateBuffer(const AudioClip& clip) override {
    MakeCurrent();
    alGetError();
    Buffer b;
    b.rate = clip.SampleRate();
    alGenBuffers(1, &b.name);
    const std::vector<std::int16_t>* samples = &clip.Samples();
    std::vector<std::int16_t> widened;
    if (clip.Channels() == 1 && mono_gain_ > 0) {
      b.gain_scale = mono_gain_;
    } else if (clip.Channels() == 1 && direct_channels_) {
      widened.resize(samples->size() * 2);
      for (std::size_t i = 0; i < samples->size(); ++i) widened[2 * i] = widened[2 * i + 1] = (*samples)[i];
      samples = &widened;
    }
    const bool stereo = samples->size() != clip.Samples().size() || clip.Channels() == 2;
    alBufferData(b.name, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples->data(),
                 static_cast<ALsizei>(samples->size() * sizeof(std::int16_t)), clip.SampleRate());
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
      alDeleteBuffers(1, &b.name);
      throw AudioError(clip.Name() + ": OpenAL refused the clip's samples (error " + std::to_string(error) + ")");
    }
    const BufferId id = next_buffer_++;
    b.stereo = stereo;
    buffers_[id] = b;
    return id;
  }

  VoiceId StartVoice(const VoiceStart& start) override {
    MakeCurrent();
    auto buffer = buffers_.find(start.buffer);
    if (buffer == buffers_.end()) return 0;
    ALuint source = 0;
    if (!idle_sources_.empty()) {
      source = idle_sources_.back();
      idle_sources_.pop_back();
    } else {
      alGetError();
      alGenSources(1, &source);
      if (alGetError() != AL_NO_ERROR) return 0;
      alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(source, AL_POSITION, 0, 0, 0);
      alSourcef(source, AL_ROLLOFF_FACTOR, 0);
    }
#ifndef __EMSCRIPTEN__
    if (direct_channels_) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, buffer->second.stereo ? AL_TRUE : AL_FALSE);
#endif
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer->second.name));
    const float gain_scale = buffer->second.gain_scale;
    alSourcef(source, AL_MAX_GAIN, gain_scale);
    alSourcef(source, AL_GAIN, start.gain * gain_scale);
    alSourcef(source, AL_PITCH, start.pitch);
    alSourcei(source, AL_LOOPING, start.loop ? AL_TRUE : AL_FALSE);
    // An offset set on a stopped source is applied when it starts.
    alSourcei(source, AL_SAMPLE_OFFSET, static_cast<ALint>(std::llround(start.offset_seconds * buffer->second.rate)));
    alSourcePlay(source);
    const VoiceId id = next_voice_++;
    voices_[id] = source;
    voice_formats_[id] = {buffer->second.rate, gain_scale};
#ifdef __EMSCRIPTEN__
    // Until the player's first gesture the page's audio clock stands still, so a shot or a
    // click would neither be heard nor ever end, and all of them would burst out together at
    // the first tap. Such a sound passes unheard instead; music and other loops start now and
    // are heard from the first gesture on.
    if (!start.loop && !BrowserAudioRunning()) unheard_.push_back(id);
#endif
    return id;
  }

  void SetGain(VoiceId voice, float gain) override {
    if (ALuint s = Source(voice)) alSourcef(s, AL_GAIN, gain * voice_formats_[voice].gain_scale);
  }
  void SetPitch(VoiceId voice, float pitch) override {
    if (ALuint s = Source(voice)) alSourcef(s, AL_PITCH, pitch);
  }
  void SetLoop(VoiceId voice, bool loop) override {
    if (ALuint s = Source(voice)) alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  }
  void Pause(VoiceId voice) override {
    if (ALuint s = Source(voice); s && State(s) == AL_PLAYING) alSourcePause(s);
  }
  void Resume(VoiceId voice) override {
    if (ALuint s = Source(voice); s && State(s) == AL_PAUSED) alSourcePlay(s);
  }
  void Seek(VoiceId voice, double offset_seconds) override {
    if (ALuint s = Source(voice)) {
      alSourcei(s, AL_SAMPLE_OFFSET, static_cast<ALint>(std::llround(offset_seconds * voice_formats_[voice].rate)));
    }
  }
  void Release(VoiceId voice) override {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    MakeCurrent();
    alSourceStop(it->second);
    alSourcei(it->second, AL_BUFFER, 0);
    idle_sources_.push_back(it->second);
    voices_.erase(it);
    voice_formats_.erase(voice);
    std::erase(unheard_, voice);
  }
  bool Ended(VoiceId voice) const override {
    const ALuint s = Source(voice);
    if (s != 0 && std::find(unheard_.begin(), unheard_.end(), voice) != unheard_.end()) return true;
    return s == 0 || State(s) == AL_STOPPED;
  }
  double Offset(VoiceId voice) const override {
    const ALuint s = Source(voice);
    if (s == 0) return 0;
    ALint frames = 0;
    alGetSourcei(s, AL_SAMPLE_OFFSET, &frames);
    return static_cast<double>(frames) / voice_formats_.at(voice).rate;
  }

  void SetMasterGain(float gain) override {
    MakeCurrent();
    alListenerf(AL_GAIN, gain);
  }

  void Advance(double dt_seconds) override {
    if (mode_ != Mode::Loopback) return;
#ifndef __EMSCRIPTEN__
    MakeCurrent();
    // Frames follow the total elapsed time, so uneven frame times never drift.
    elapsed_seconds_ += dt_seconds;
    const auto due = static_cast<std::int64_t>(std::floor(elapsed_seconds_ * sample_rate_));
    auto frames = static_cast<std::size_t>(std::max<std::int64_t>(0, due - rendered_frames_));
    rendered_frames_ += static_cast<std::int64_t>(frames);
    const std::size_t old_size = captured_.size();
    captured_.resize(old_size + frames * 2);
    alcRenderSamplesSOFT(device_, captured_.data() + old_size, static_cast<ALCsizei>(frames));
    const auto cap = static_cast<std::size_t>(kMaxCapturedSeconds * sample_rate_) * 2;
    if (captured_.size() > 2 * cap) captured_.erase(captured_.begin(), captured_.end() - static_cast<std::ptrdiff_t>(cap));
#endif
  }

  std::vector<float> TakeRendered() override {
    std::vector<float> out;
    out.swap(captured_);
    return out;
  }
  int RenderSampleRate() const override { return mode_ == Mode::Loopback ? sample_rate_ : 0; }

 private:
  struct Buffer {
    ALuint name = 0;
    int rate = 0;
    bool stereo = false;
    float gain_scale = 1;  // what makes up for the centre panning of a mono buffer
  };
  struct VoiceFormat {
    int rate = 0;
    float gain_scale = 1;
  };


  void MakeCurrent() const {
    if (g_current_context != context_) {
      alcMakeContextCurrent(context_);
      g_current_context = context_;
    }
  }
  ALuint Source(VoiceId voice) const {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return 0;
    MakeCurrent();
    return it->second;
  }
  static ALint State(ALuint source) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
  }

  Mode mode_;
  int sample_rate_;
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  bool direct_channels_ = false;
  float mono_gain_ = 0;  // >0: mono clips stay mono, played this much louder
  std::unordered_map<BufferId, Buffer> buffers_;
  std::unordered_map<VoiceId, ALuint> voices_;
  std::unordered_map<VoiceId, VoiceFormat> voice_formats_;
  std::vector<ALuint> idle_sources_;
  std::vector<VoiceId> unheard_;  // one-shots started while the browser kept audio silent
  BufferId next_buffer_ = 1;
  VoiceId next_voice_ = 1;
  double elapsed_seconds_ = 0;
  std::int64_t rendered_frames_ = 0;
  std::vector<float> captured_;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeOpenAlDeviceBackend() {
  return std::make_unique<OpenAlBackend>(OpenAlBackend::Mode::Device, 0);
}

std::unique_ptr<AudioBackend> MakeOpenAlLoopbackBackend(int sample_rate) {
  if (sample_rate < 8000 || sample_rate > 192000) {
    throw AudioError("audio: loopback sample rate " + std::to_string(sample_rate) + " Hz is outside 8000..192000");
  }
  return std::make_unique<OpenAlBackend>(OpenAlBackend::Mode::Loopback, sample_rate);
}

}  // namespace vantage::audio
