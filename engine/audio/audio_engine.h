#pragma once
// The audio engine: clips, sources and the master volume, on one of three backends.
//
//   device    OpenAL Soft on the default output device (real sound).
//   loopback  OpenAL Soft mixing into memory: Update(dt) renders dt seconds of stereo
//             float frames that TakeRendered() hands out. Tests listen through it.
//   silent    no OpenAL call at all. Sources keep their state as if they were heard:
//             playback positions advance with Update(dt), one-shots and non-looping clips
//             end on time, so game logic behaves the same headless.
// The game cannot tell them apart except through Backend(). Sounds are 2D: no positions,
// no distance attenuation; a mono clip is heard equally on both sides.
//
// Contract of a source (an AudioSourceId from CreateSource):
// - It has one main clip with volume 0..1, pitch and loop, controlled by Play, Stop,
//   Pause and UnPause, and any number of one-shots layered on it (PlayOneShot), which
//   follow its volume and pitch, never loop, and end by themselves.
// - Play starts the main clip from the start position: the one SetTime gave while the
//   source was not playing, otherwise 0. Playing again restarts. SetClip stops the main
//   clip and rewinds to 0. A non-looping clip that reaches its end stops and rewinds.
// - Stop and Pause act on the main clip and on its one-shots alike.
// - Time() is the playback position in seconds of the main clip (0 when stopped, unless
//   a start position is pending). SetTime while playing or paused seeks.
// - Volume is clamped to 0..1, pitch to kMinPitch..kMaxPitch; a non-finite value is
//   ignored with a log warning. Calls on a destroyed or never-created id do nothing and
//   queries on it return the defaults; that is how a source owned by a destroyed entity
//   reads as absent.
// - The master volume (0..1) scales everything; 0 silences everything while sources keep
//   playing.
// - At most kMaxVoices sounds play at once; a new one-shot beyond that cuts the oldest
//   one-shot, so the newest sounds are heard.
// Update(dt) must be called once a frame with the frame's unscaled time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace vantage::audio {

struct AudioSourceId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0 is never a live generation
  explicit operator bool() const { return generation != 0; }
  friend bool operator==(const AudioSourceId&, const AudioSourceId&) = default;
};

enum class AudioBackendKind { Device, Loopback, Silent };

inline constexpr float kMinPitch = 0.0625f;
inline constexpr float kMaxPitch = 4.0f;
inline constexpr std::size_t kMaxVoices = 64;

class AudioBackend;  // engine/audio/audio_backend.h; not part of the game's view

class AudioEngine {
 public:
  // Used by the factory functions below.
  explicit AudioEngine(std::unique_ptr<AudioBackend> backend);
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  AudioBackendKind Backend() const;

  // --- Clips ---------------------------------------------------------------------------
  // Reads a WAV file once; later calls with the same path (after lexical normalisation)
  // return the same clip. The backend takes the samples at once, so the clip holds none
  // (AudioClip::HasSamples). Throws AudioError naming the file when it cannot be used.
  std::shared_ptr<const AudioClip> LoadClip(const std::string& path);
  std::size_t CachedClipCount() const { return cache_.size(); }

  // --- Sources -------------------------------------------------------------------------
  AudioSourceId CreateSource();
  // Stops everything the source plays and frees it; its id becomes stale.
  void DestroySource(AudioSourceId id);
  bool IsAlive(AudioSourceId id) const;

  void SetClip(AudioSourceId id, std::shared_ptr<const AudioClip> clip);
  std::shared_ptr<const AudioClip> Clip(AudioSourceId id) const;
  void SetVolume(AudioSourceId id, float volume);
  float Volume(AudioSourceId id) const;
  void SetPitch(AudioSourceId id, float pitch);
  float Pitch(AudioSourceId id) const;
  void SetLoop(AudioSourceId id, bool loop);
  bool Loop(AudioSourceId id) const;

  // Play with no clip set does nothing (and logs nothing: an empty source is valid content).
  void Play(AudioSourceId id);
  void Stop(AudioSourceId id);
  void Pause(AudioSourceId id);
  void UnPause(AudioSourceId id);
  // The main clip is sounding: started, not paused, not ended. One-shots do not count.
  bool IsPlaying(AudioSourceId id) const;
  bool IsPaused(AudioSourceId id) const;
  double Time(AudioSourceId id) const;
  // Clamped to the clip's length; without a clip it is ignored.
  void SetTime(AudioSourceId id, double seconds);

  // Plays `clip` once on top of whatever the source plays, at the source's volume times
  // `volume_scale` (0..1). A null clip plays nothing.
  void PlayOneShot(AudioSourceId id, std::shared_ptr<const AudioClip> clip, float volume_scale = 1.0f);
  // One-shots of this source that are still sounding (or paused).
  int ActiveOneShots(AudioSourceId id) const;

  // --- Whole output --------------------------------------------------------------------
  void SetMasterVolume(float volume);
  float MasterVolume() const { return master_volume_; }
  // Sounds playing now over every source: main clips and one-shots.
  std::size_t ActiveVoices() const;

  // Advances the backend by `dt_seconds` (silent: positions; loopback: renders that much
  // audio; device: nothing, the device keeps its own clock) and retires ended sounds.
  void Update(double dt_seconds);

  // Loopback only: the stereo interleaved float frames rendered since the last call, at
  // LoopbackSampleRate(). Other backends return nothing. The loopback keeps at most the
  // last 60 seconds so a long run does not grow without bound.
  std::vector<float> TakeRendered();
  int LoopbackSampleRate() const;

 private:
  using VoiceId = std::uint32_t;
  using BufferId = std::uint32_t;
  struct OneShot {
    VoiceId voice = 0;
    float volume_scale = 1;
    std::uint64_t serial = 0;  // start order, for cutting the oldest
  };
  struct Source {
    std::uint32_t generation = 1;
    bool alive = false;
    std::shared_ptr<const AudioClip> clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    VoiceId main_voice = 0;
    bool paused = false;
    double start_position = 0;
    std::vector<OneShot> one_shots;
  };

  Source* Find(AudioSourceId id);
  const Source* Find(AudioSourceId id) const;
  BufferId BufferFor(const std::shared_ptr<const AudioClip>& clip);
  void StopMain(Source& s);
  void CutOldestOneShot();
  bool Finite(float v, const char* what) const;

  std::unique_ptr<AudioBackend> backend_;
  std::vector<Source> sources_;
  std::vector<std::uint32_t> free_sources_;
  std::unordered_map<std::string, std::shared_ptr<const AudioClip>> cache_;
  // Every clip ever loaded or played, kept alive so its backend buffer never dangles.
  std::unordered_map<const AudioClip*, std::pair<std::shared_ptr<const AudioClip>, BufferId>> buffers_;
  float master_volume_ = 1;
  std::uint64_t next_serial_ = 1;
};

// Never fails; use it headless and when no device opens.
std::unique_ptr<AudioEngine> CreateSilentAudioEngine();

// Opens the default output device. Returns null and sets `why_not` (if given) when no
// device or context can be made; callers fall back to the silent engine.
std::unique_ptr<AudioEngine> OpenDeviceAudioEngine(std::string* why_not = nullptr);

// What a run uses: the device when `want_sound`, falling back to the silent engine (with a
// log line saying why) when no device opens; the silent engine otherwise (headless).
std::unique_ptr<AudioEngine> OpenAudioEngine(bool want_sound);

// Mixes into memory at `sample_rate`. Throws AudioError when OpenAL lacks the loopback
// extension or refuses the format.
std::unique_ptr<AudioEngine> CreateLoopbackAudioEngine(int sample_rate = 44100);

}  // namespace vantage::audio
