#pragma once
// Sound on entities: the AudioSource component, the clip field type that content uses to
// name a sound, and the engine's audio service.
//
// The service: AudioSystem, one per Engine, holding the audio::AudioEngine that sources
// play on (the device, or the silent one in headless runs, which behaves like a run with
// sound). Game code reaches it with engine.Service<AudioSystem>() or the helpers below
// (master volume). It advances the audio engine once a frame (after the frame's calls)
// with unscaled time: sound goes on while the game is paused.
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

class AudioSystem final : public System {
 public:
  // Null: the silent engine.
  explicit AudioSystem(std::shared_ptr<audio::AudioEngine> audio = nullptr);
  const char* name() const override { return "audio"; }
  int order() const override { return 400; }
  void AfterFrame(Engine& engine) override;

  audio::AudioEngine& audio() const { return *audio_; }
  // Sources hold the engine they were made on, so a replacement cannot pull it away.
  const std::shared_ptr<audio::AudioEngine>& shared_audio() const { return audio_; }
  // Sources created from now on play on `audio` (null is ignored).
  void set_audio(std::shared_ptr<audio::AudioEngine> audio);

  // The player's music and effects volumes, 0..1: every source's volume is scaled by the
  // gain of its group (music or effects) on top of the master volume. Sources made later
  // take the gains at creation; live ones are updated here.
  void SetGroupGains(Engine& engine, float music, float effects);
  float group_gain(bool music) const { return music ? music_gain_ : effects_gain_; }
  // The game's master volume (its sound switch), and the player's master level that
  // scales it; the output plays at their product.
  void SetMasterVolume(float volume);
  float master_volume() const { return master_; }
  void SetPlayerMaster(float gain);

 private:
  std::shared_ptr<audio::AudioEngine> audio_;
  float music_gain_ = 1;
  float effects_gain_ = 1;
  float master_ = 1;
  float player_master_ = 1;
};

// Loads a clip by its asset path through the service's cache; empty, with a log line
// naming the file, when it cannot be used.
SoundClip LoadSoundClip(Engine& engine, const std::string& path);

// The whole output's volume, 0..1; 0 silences everything. The output plays at `volume`
// times the player's master level (AudioSystem::SetPlayerMaster); MasterVolume reads
// what the output plays at.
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
  // Music sources follow the music volume, all others the effects volume.
  bool is_music() const { return music_; }
  void set_music(bool music);
  // Re-applies the group gain after it changed.
  void RefreshGain();
  // What the source plays at: its volume times its group's gain (0 before creation).
  float effective_volume() const { return audio_ ? audio_->Volume(id_) : 0.0f; }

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
  bool music_ = false;
};

// Registers AudioSource.
void RegisterAudioComponents(Registry& registry);

}  // namespace vantage
