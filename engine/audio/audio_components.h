#pragma once
// Sound on entities: the AudioSource component, the clip field type that content uses to
// name a sound, and the engine's audio service.
//
// The service: one audio::AudioEngine per Engine. The app installs it at start-up with
// InstallAudio (device or silent); game code reaches it with
// engine.GetService<audio::AudioEngine>() or the helpers below (master volume). When
// nothing was installed, first use installs the silent engine, so a headless test behaves
// like a run with sound. The engine is advanced once a frame by the audio system (after
// the frame's calls) with unscaled time: sound goes on while the game is paused.
//
// AudioSource contract:
// - Its source exists from creation to destruction. Setters called before creation are
//   kept and applied then; Play and the other controls do nothing on a source that was
//   never created (its entity was never active).
// - Enabled with play_on_enable set, it starts its clip from the beginning. Disabled, it
//   stops the clip and its one-shots.
// - Volume is 0..1 and pitch kMinPitch..kMaxPitch (clamped), as in audio_engine.h.
#include <memory>
#include <string>

#include "engine/audio/audio_engine.h"
#include "engine/core/engine.h"
#include "engine/core/registry.h"

namespace vantage {

// A sound named by content: "sounds/NAME.wav", relative to the asset folder. Loading the
// content reads the file, so a missing or unusable WAV stops the load with its reason.
struct SoundClip {
  std::string path;
  std::shared_ptr<const audio::AudioClip> clip;
  explicit operator bool() const { return clip != nullptr; }
  double length() const { return clip ? clip->LengthSeconds() : 0.0; }
};

template <>
struct FieldCodec<SoundClip> {
  static void Read(const Json& j, SoundClip& out, LoadContext& ctx);
};

// Makes `audio` the engine's audio service (replacing any earlier one for new sources).
void InstallAudio(Engine& engine, std::shared_ptr<audio::AudioEngine> audio);
// The installed service, or a silent one installed now.
audio::AudioEngine& AudioOf(Engine& engine);
// Loads a clip by its asset path through the service's cache; empty, with a log line
// naming the file, when it cannot be used.
SoundClip LoadSoundClip(Engine& engine, const std::string& path);

// The whole output's volume, 0..1; 0 silences everything.
void SetMasterVolume(Engine& engine, float volume);
float MasterVolume(Engine& engine);

class AudioSource : public Component {
 public:
  static void Bind(ClassBuilder<AudioSource>& c);

  const SoundClip& clip() const { return clip_; }
  // Stops the current clip and rewinds; an empty clip leaves the source silent.
  void set_clip(SoundClip clip);
  float volume() const;
  void set_volume(float volume);
  float pitch() const;
  void set_pitch(float pitch);
  bool loop() const { return loop_; }
  void set_loop(bool loop);
  bool play_on_enable() const { return play_on_enable_; }
  void set_play_on_enable(bool play) { play_on_enable_ = play; }

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  bool IsPlaying() const;
  // Playback position of the clip in seconds; see AudioEngine::Time and SetTime.
  double time() const;
  void set_time(double seconds);
  // Plays `clip` once over whatever plays, at volume() times `volume_scale`.
  void PlayOneShot(const SoundClip& clip, float volume_scale = 1.0f);
  int ActiveOneShots() const;

  void OnCreated() override;
  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;

 private:
  // Held, not borrowed: a source must not outlive the engine it was made on.
  std::shared_ptr<audio::AudioEngine> audio_;
  audio::AudioSourceId id_;
  SoundClip clip_;
  float volume_ = 1;
  float pitch_ = 1;
  bool loop_ = false;
  bool play_on_enable_ = false;
};

// Registers AudioSource.
void RegisterAudioComponents(Registry& registry);

}  // namespace vantage
