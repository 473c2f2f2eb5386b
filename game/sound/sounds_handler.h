#pragma once
// Music and effect sounds for the whole game, and the player's sound setting. One
// manager, kept across scene loads; callers reach it through Instance and skip the call
// when there is none.
#include <vector>

#include "engine/audio/audio_components.h"
#include "engine/core/engine.h"

namespace vantage::game {

enum class eBGSoundSource { Menu = 0, GamePlay = 1, NOSound = 2 };
const char* BGSoundName(eBGSoundSource s);

enum class eEffectSoundSource { noSound = 0, Button = 1, LevelFail = 2, LevelComplete = 3, Carchange = 4, Crash = 5, hit = 6, hitwall = 7 };

class SoundsHandler : public Component {
 public:
  static void Bind(ClassBuilder<SoundsHandler>& c);
  static inline SoundsHandler* Instance = nullptr;

  std::vector<SoundClip> _BGSounds;  // 0 menu music, 1 gameplay music
  SoundClip _ButtonSound, _LFSound, _LCSound, _Carchange, _HitWall;
  std::vector<SoundClip> _CrashSounds, _Hit;

  void OnChangeBGSound(eBGSoundSource mSource);
  void ChangeSoundState();
  void OnPlayEffect(eEffectSoundSource mEffects);
  void PlayButtonSound();
  void PlayLevelComplete();
  void PlayLevelFail();
  void PlayCarchange();
  void PlayCarCrash();
  void PlayHit();
  void FadeVolumeOfBG(bool FadeOut);
  void updateVolumeItween(float vl);
  void SetSoundOnAwake();

  eBGSoundSource state() const { return mState; }
  AudioSource* music_source() const { return _BGSoundsource.get(); }
  AudioSource* effects_source() const { return _EffectsSoundssource.get(); }

  void OnCreated() override;

 private:
  void PlayOnce(const SoundClip& clip);
  void PlayOneOf(const std::vector<SoundClip>& clips, const char* what);

  Ref<AudioSource> _BGSoundsource;
  Ref<AudioSource> _EffectsSoundssource;
  float BGVolume = 0.5f;
  eBGSoundSource mState = eBGSoundSource::NOSound;
};

}  // namespace vantage::game
