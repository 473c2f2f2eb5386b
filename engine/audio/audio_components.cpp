/*
 * Ties sounds on entities and in content to the audio engine that AudioSystem holds. An
 * AudioSource keeps its own settings and forwards them to an engine source only between OnCreated,
 * which pushes everything set so far, and OnDestroyed. What a source plays at is its volume times
 * its group's gain, while the output level is the product of two master levels.
 */
#include "engine/audio/audio_components.h"

#include <algorithm>
#include <cmath>

#include "engine/content/asset_path.h"
#include "engine/core/log.h"

namespace vantage {
namespace {

// The size test demands at least one character between folder and extension: "sounds/.wav" has 11
// characters and fails, "sounds/a.wav" has 12 and passes. The match is case-sensitive.
bool IsSoundPath(const std::string& path) {
  constexpr std::string_view kFolder = "sounds/";
  constexpr std::string_view kExtension = ".wav";
  return path.size() > kFolder.size() + kExtension.size() && path.starts_with(kFolder) &&
         path.ends_with(kExtension);
}

}  // namespace

// Null clears the field. Any other value that cannot be used leaves `out` as it was, because both
// members are assigned only after the clip has loaded.
void FieldCodec<SoundClip>::Read(const Json& j, SoundClip& out, LoadContext& ctx) {
  if (j.is_null()) {
    out = {};
    return;
  }
  if (!j.is_string()) {
    ctx.Error("expected a sound such as \"sounds/rifle_shot.wav\", got " + JsonTypeName(j));
    return;
  }
  const std::string rel = j.get<std::string>();
  if (!IsSoundPath(rel)) {
    ctx.Error("a sound is a .wav file under sounds/, such as \"sounds/rifle_shot.wav\"; got \"" + rel + "\"");
    return;
  }
  const std::string full = ctx.ResolveAsset(rel);
  if (full.empty()) return;
  try {
    Engine* engine = Engine::Current();
    // With a running engine the clip comes from the shared cache and holds no samples. Without one
    // it is only decoded and keeps its samples, so an engine can upload it later.
    out.clip = engine ? engine->Service<AudioSystem>().audio().LoadClip(full) : audio::ReadWavFile(full);
    out.path = rel;
  } catch (const audio::AudioError& e) {
    ctx.Error(e.what());
  }
}

// Replacing null with the silent engine here, and ignoring null in set_audio, keeps audio_
// non-null, which audio() relies on when it dereferences it.
AudioSystem::AudioSystem(std::shared_ptr<audio::AudioEngine> audio)
    : audio_(audio ? std::move(audio) : std::shared_ptr<audio::AudioEngine>(audio::CreateSilentAudioEngine())) {}

void AudioSystem::AfterFrame(Engine& engine) { audio_->Update(engine.time().unscaled_delta); }

void AudioSystem::set_audio(std::shared_ptr<audio::AudioEngine> audio) {
  if (!audio) return;
  audio_ = std::move(audio);
  // The new engine knows nothing of the levels set earlier, so their product is sent again.
  audio_->SetMasterVolume(master_ * player_master_);
}

SoundClip LoadSoundClip(Engine& engine, const std::string& path) {
  if (!IsSoundPath(path) || !IsSafeAssetPath(path)) {
    log::Error("audio: \"", path, "\" is not a sound path; use a .wav under sounds/, such as \"sounds/rifle_shot.wav\"");
    return {};
  }
  try {
    return SoundClip{path, engine.Service<AudioSystem>().audio().LoadClip(engine.config().asset_dir + "/" + path)};
  } catch (const audio::AudioError& e) {
    log::Error(e.what());
    return {};
  }
}

// A non-finite gain counts as 1. The gains must be stored before the loop, since RefreshGain reads
// them back through group_gain.
void AudioSystem::SetGroupGains(Engine& engine, float music, float effects) {
  music = std::clamp(std::isfinite(music) ? music : 1.0f, 0.0f, 1.0f);
  effects = std::clamp(std::isfinite(effects) ? effects : 1.0f, 0.0f, 1.0f);
  if (music == music_gain_ && effects == effects_gain_) return;
  music_gain_ = music;
  effects_gain_ = effects;
  for (AudioSource* source : engine.FindComponents<AudioSource>(true)) source->RefreshGain();
}

void AudioSystem::SetMasterVolume(float volume) {
  if (!std::isfinite(volume)) return;
  master_ = std::clamp(volume, 0.0f, 1.0f);
  // A game level of 0.5 and a player level of 0.8 play at 0.4, which is also what the free
  // function MasterVolume returns; master_volume() still gives 0.5.
  audio_->SetMasterVolume(master_ * player_master_);
}

void AudioSystem::SetPlayerMaster(float gain) {
  if (!std::isfinite(gain)) return;
  player_master_ = std::clamp(gain, 0.0f, 1.0f);
  audio_->SetMasterVolume(master_ * player_master_);
}

void SetMasterVolume(Engine& engine, float volume) { engine.Service<AudioSystem>().SetMasterVolume(volume); }
float MasterVolume(Engine& engine) { return engine.Service<AudioSystem>().audio().MasterVolume(); }

// Fields are bound to the members, not the setters, so the setters' checks do not cover these
// values; volume() and RefreshGain clamp when they read.
void AudioSource::Bind(ClassBuilder<AudioSource>& c) {
  c.Field("clip", &AudioSource::clip_);
  c.Field("volume", &AudioSource::volume_);
  c.Field("pitch", &AudioSource::pitch_);
  c.Field("loop", &AudioSource::loop_);
  c.Field("play_on_enable", &AudioSource::play_on_enable_);
  c.Method("Play", &AudioSource::Play);
  c.Method("Stop", &AudioSource::Stop);
  c.Method("Pause", &AudioSource::Pause);
  c.Method("UnPause", &AudioSource::UnPause);
}

void AudioSource::set_clip(SoundClip clip) {
  clip_ = std::move(clip);
  if (audio_) audio_->SetClip(id_, clip_.clip);
}

// The volume as set, before the group gain; clamped as the source holds it.
float AudioSource::volume() const { return std::clamp(volume_, 0.0f, 1.0f); }
float AudioSource::pitch() const {
  return audio_ ? audio_->Pitch(id_) : std::clamp(pitch_, audio::kMinPitch, audio::kMaxPitch);
}

// The value is stored unclamped: after 1.5, volume() reads 1.
void AudioSource::set_volume(float volume) {
  if (!std::isfinite(volume)) {
    log::Warning("audio: ignoring a non-finite volume for \"", entity().path(), "\"");
    return;
  }
  volume_ = volume;
  RefreshGain();
}

void AudioSource::set_music(bool music) {
  music_ = music;
  RefreshGain();
}

// Clamping comes before the group gain: a volume of 1.5 in a group at 0.5 plays at 0.5, not 0.75.
void AudioSource::RefreshGain() {
  if (!audio_) return;
  audio_->SetVolume(id_, std::clamp(volume_, 0.0f, 1.0f) * engine().Service<AudioSystem>().group_gain(music_));
}

void AudioSource::set_pitch(float pitch) {
  if (!std::isfinite(pitch)) {
    log::Warning("audio: ignoring a non-finite pitch for \"", entity().path(), "\"");
    return;
  }
  pitch_ = pitch;
  if (audio_) audio_->SetPitch(id_, pitch);
}

void AudioSource::set_loop(bool loop) {
  loop_ = loop;
  if (audio_) audio_->SetLoop(id_, loop);
}

void AudioSource::Play() {
  if (audio_) audio_->Play(id_);
}
void AudioSource::Stop() {
  if (audio_) audio_->Stop(id_);
}
void AudioSource::Pause() {
  if (audio_) audio_->Pause(id_);
}
void AudioSource::UnPause() {
  if (audio_) audio_->UnPause(id_);
}
bool AudioSource::IsPlaying() const { return audio_ && audio_->IsPlaying(id_); }
double AudioSource::time() const { return audio_ ? audio_->Time(id_) : 0.0; }
void AudioSource::set_time(double seconds) {
  if (audio_) audio_->SetTime(id_, seconds);
}
void AudioSource::PlayOneShot(const SoundClip& clip, float volume_scale) {
  if (audio_) audio_->PlayOneShot(id_, clip.clip, volume_scale);
}
int AudioSource::ActiveOneShots() const { return audio_ ? audio_->ActiveOneShots(id_) : 0; }

// Applies whatever was set before the source existed. The volume goes through RefreshGain so that
// the current group gain is included from the start.
void AudioSource::OnCreated() {
  audio_ = engine().Service<AudioSystem>().shared_audio();
  id_ = audio_->CreateSource();
  audio_->SetClip(id_, clip_.clip);
  RefreshGain();
  audio_->SetPitch(id_, pitch_);
  audio_->SetLoop(id_, loop_);
}

void AudioSource::OnEnabled() {
  if (play_on_enable_) Play();
}

void AudioSource::OnDisabled() { Stop(); }

void AudioSource::OnDestroyed() {
  // The source is destroyed before the pointer is dropped, because this component may be the
  // engine's last owner. With audio_ null, later control calls do nothing.
  if (audio_) audio_->DestroySource(id_);
  audio_.reset();
  id_ = {};
}

void RegisterAudioComponents(Registry& registry) { registry.Add<AudioSource>("AudioSource"); }

}  // namespace vantage
