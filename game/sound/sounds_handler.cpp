/*
 * Plays the background music and one-shot effects through two audio sources and keeps them in line
 * with the sound setting. OnChangeBGSound switches the track, sets BGVolume as the target and
 * starts a fade, which the tween system carries out by calling updateVolumeItween. Effects all end
 * in PlayOnce, directly or after a random pick in PlayOneOf. The entity is kept across scene
 * loads, so the current track and its state carry on between scenes.
 */
#include "game/sound/sounds_handler.h"

#include <algorithm>

#include "engine/tween/tween.h"
#include "game/state/static_variables.h"

namespace vantage::game {


namespace {
// The menu and gameplay volumes are upper limits, taken as the smaller of the limit and the sound
// setting.
constexpr float kMenuMusicVolume = 0.5f;
constexpr float kGameplayMusicVolume = 0.7f;
constexpr float kMusicFadeSeconds = 3.0f;
constexpr float kMusicVolumeAfterToggle = 0.5f;
}  // namespace

const char* BGSoundName(eBGSoundSource s) {
  switch (s) {
    case eBGSoundSource::Menu: return "Menu";
    case eBGSoundSource::GamePlay: return "GamePlay";
    case eBGSoundSource::NOSound: return "NOSound";
  }
  // Reached only by a value outside the enum, for instance one cast from a number.
  return "?";
}

void SoundsHandler::Bind(ClassBuilder<SoundsHandler>& c) {
  c.SingleInstance(&Instance, InstanceRule::kSetOnCreate);
  c.Field("_BGSoundsource", &SoundsHandler::_BGSoundsource).Required();
  c.Field("_EffectsSoundssource", &SoundsHandler::_EffectsSoundssource)
      .Field("_BGSounds", &SoundsHandler::_BGSounds)
      .Field("_ButtonSound", &SoundsHandler::_ButtonSound)
      .Field("_LFSound", &SoundsHandler::_LFSound)
      .Field("_LCSound", &SoundsHandler::_LCSound)
      .Field("_Carchange", &SoundsHandler::_Carchange)
      .Field("_HitWall", &SoundsHandler::_HitWall)
      .Field("_CrashSounds", &SoundsHandler::_CrashSounds)
      .Field("_Hit", &SoundsHandler::_Hit);
  c.Method("OnChangeBGSound", &SoundsHandler::OnChangeBGSound)
      .Method("ChangeSoundState", &SoundsHandler::ChangeSoundState)
      .Method("OnPlayEffect", &SoundsHandler::OnPlayEffect)
      .Method("PlayButtonSound", &SoundsHandler::PlayButtonSound)
      .Method("PlayLevelComplete", &SoundsHandler::PlayLevelComplete)
      .Method("PlayLevelFail", &SoundsHandler::PlayLevelFail)
      .Method("PlayCarchange", &SoundsHandler::PlayCarchange)
      .Method("PlayCarCrash", &SoundsHandler::PlayCarCrash)
      .Method("PlayHit", &SoundsHandler::PlayHit)
      .Method("FadeVolumeOfBG", &SoundsHandler::FadeVolumeOfBG)
      .Method("updateVolumeItween", &SoundsHandler::updateVolumeItween)
      .Method("SetSoundOnAwake", &SoundsHandler::SetSoundOnAwake);
}

void SoundsHandler::OnCreated() {
  entity().KeepAcrossLoads();
  SetSoundOnAwake();
}

// With the setting at 1, effects go to 1 and music to 0.5; with it at 0, both are silent. It
// starts no track, it only sets levels.
void SoundsHandler::SetSoundOnAwake() {
  const float setting = static_cast<float>(StaticVariables::iSoundStatus());
  if (AudioSource* fx = _EffectsSoundssource.get()) fx->set_volume(setting);
  BGVolume = std::min(setting, kMenuMusicVolume);
  if (AudioSource* music = _BGSoundsource.get()) music->set_volume(BGVolume);
}

void SoundsHandler::OnChangeBGSound(eBGSoundSource mSource) {
  log::Debug("mSource ", BGSoundName(mSource), " mState ", BGSoundName(mState));
  // Asking again for the current track must not restart it, so scenes can request their music
  // freely.
  if (mSource == mState) return;
  mState = mSource;
  AudioSource* music = _BGSoundsource.get();
  if (!music) {
    log::Error("SoundsHandler on \"", entity().path(), "\" has no _BGSoundsource");
    return;
  }
  if (mSource == eBGSoundSource::NOSound) {
    music->Stop();
    return;
  }
  // The enum value doubles as the index into _BGSounds, so the clip order in the scene must follow
  // the enum. NOSound has returned by now.
  const auto index = static_cast<std::size_t>(mSource);
  if (index >= _BGSounds.size() || !_BGSounds[index]) {
    log::Error("SoundsHandler: _BGSounds has no clip for ", BGSoundName(mSource), "; the scene must provide it");
    return;
  }
  music->set_clip(_BGSounds[index]);
  music->Play();
  // The fade begins at the source's current volume, so this zero has to come before FadeVolumeOfBG
  // for the new track to rise from silence.
  music->set_volume(0);
  const float setting = static_cast<float>(StaticVariables::iSoundStatus());
  // Gameplay music aims for 0.7 with the setting at 1, and for 0 with it at 0, in which case the
  // track plays on unheard.
  BGVolume = std::min(setting, mSource == eBGSoundSource::GamePlay ? kGameplayMusicVolume : kMenuMusicVolume);
  FadeVolumeOfBG(false);
}

// Runs from whatever the volume is now, so a call in the middle of a fade goes on from that level.
// Fading out from 0.6 takes the full three seconds, just as from 0.3. The track is not stopped at
// the end.
void SoundsHandler::FadeVolumeOfBG(bool FadeOut) {
  AudioSource* music = _BGSoundsource.get();
  if (!music) return;
  const float to = FadeOut ? 0.0f : BGVolume;
  TweenParams p;
  p.duration = kMusicFadeSeconds;
  p.ease = Ease::Linear;
  // The tween finds its callback by this text, which must match the method name registered in
  // Bind.
  p.on_update = "updateVolumeItween";
  engine().Service<TweenSystem>().TweenValue(entity(), music->volume(), to, p);
}

void SoundsHandler::updateVolumeItween(float vl) {
  if (AudioSource* music = _BGSoundsource.get()) music->set_volume(vl);
}

void SoundsHandler::ChangeSoundState() {
  const int before = StaticVariables::iSoundStatus();
  log::Debug("Sound ", before);
  // Any stored value other than 1 counts as off and turns the sound on.
  const int now = before == 1 ? 0 : 1;
  StaticVariables::iSoundStatus(now);
  SetMasterVolume(engine(), static_cast<float>(now));
  // The music source gets 0.5 in both directions; switching off works through the master volume of
  // 0 set above. BGVolume stays as it was, so a later fade in still aims for the track's own
  // level.
  if (AudioSource* music = _BGSoundsource.get()) music->set_volume(kMusicVolumeAfterToggle);
  log::Debug("Sound ", now);
}

// A missing source or clip is skipped without a message, unlike an empty list in PlayOneOf, which
// is logged.
void SoundsHandler::PlayOnce(const SoundClip& clip) {
  if (AudioSource* fx = _EffectsSoundssource.get(); fx && clip) fx->PlayOneShot(clip);
}

void SoundsHandler::PlayOneOf(const std::vector<SoundClip>& clips, const char* what) {
  if (clips.empty()) {
    log::Error("SoundsHandler: ", what, " has no clips; the scene must provide at least one");
    return;
  }
  // Relies on Range leaving out its upper bound: with 3 clips the index may be 0, 1 or 2.
  PlayOnce(clips[static_cast<std::size_t>(engine().random().Range(0, static_cast<int>(clips.size())))]);
}

void SoundsHandler::OnPlayEffect(eEffectSoundSource mEffects) {
  switch (mEffects) {
    case eEffectSoundSource::noSound: break;
    case eEffectSoundSource::Button: PlayButtonSound(); break;
    case eEffectSoundSource::LevelFail: PlayLevelFail(); break;
    case eEffectSoundSource::LevelComplete: PlayLevelComplete(); break;
    case eEffectSoundSource::Carchange: PlayCarchange(); break;
    case eEffectSoundSource::Crash: PlayCarCrash(); break;
    case eEffectSoundSource::hit: PlayHit(); break;
    case eEffectSoundSource::hitwall: PlayOnce(_HitWall); break;
  }
}

void SoundsHandler::PlayButtonSound() { PlayOnce(_ButtonSound); }
void SoundsHandler::PlayLevelComplete() { PlayOnce(_LCSound); }
void SoundsHandler::PlayLevelFail() { PlayOnce(_LFSound); }
void SoundsHandler::PlayCarchange() { PlayOnce(_Carchange); }
void SoundsHandler::PlayCarCrash() { PlayOneOf(_CrashSounds, "_CrashSounds"); }
void SoundsHandler::PlayHit() { PlayOneOf(_Hit, "_Hit"); }

}  // namespace vantage::game
