/*
 * Drives the game's sound manager inside a running start-up scene and checks how it fades music,
 * mutes, overlaps effects and outlives a scene load. Tests begin with Start(), which brings up the
 * game, writes the sound setting and hands back the manager's static instance. They then call the
 * manager directly and read the result from its music and effects sources. Time moves only through
 * Frames(), so checks made with no frame in between see the immediate effect of a call.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio_components.h"
#include "game/scene_flow/scene_flow.h"
#include "game/sound/sounds_handler.h"
#include "tests/game/game_fixture.h"

namespace vantage::testing {
namespace {

using game::eBGSoundSource;
using game::eEffectSoundSource;
using game::SoundsHandler;
using game::StaticVariables;

// The real manager of the start-up scene, on the silent audio engine (which keeps
// playback positions and one-shots as if they were heard). The menu is held back, so its
// music does not take over while a test listens.
class SoundsHandlerTest : public GameFixture {
 protected:
  // The setting is written after StartGame() and before the scene runs, so it is in place when the
  // scene comes up. Cancelling LoadNextScene keeps the start-up scene open however many frames a
  // test then runs.
  SoundsHandler& Start(int sound_setting = 1) {
    StartGame();
    StaticVariables::iSoundStatus(sound_setting);
    EXPECT_TRUE(RunUntilScene("Startup"));
    Frames(1);
    if (game::CommonUIHandler::Instance) game::CommonUIHandler::Instance->CancelScheduled("LoadNextScene");
    EXPECT_NE(SoundsHandler::Instance, nullptr);
    return *SoundsHandler::Instance;
  }
  float MusicVolume() { return SoundsHandler::Instance->music_source()->volume(); }
};

TEST_F(SoundsHandlerTest, MusicFadesInLinearlyToItsLevel) {
  SoundsHandler& s = Start();
  s.OnChangeBGSound(eBGSoundSource::Menu);
  EXPECT_TRUE(s.music_source()->IsPlaying());
  EXPECT_FLOAT_EQ(MusicVolume(), 0.0f);
  Frames(90);  // half of the 3 s fade
  EXPECT_NEAR(MusicVolume(), 0.25f, 0.01f);
  // Together with the 90 above this makes 185 frames, just past the 180 that 3 s take at 60 a
  // second, so the fade has ended at the menu's level of 0.5.
  Frames(95);
  EXPECT_NEAR(MusicVolume(), 0.5f, 1e-4f);
  s.OnChangeBGSound(eBGSoundSource::GamePlay);
  EXPECT_EQ(s.music_source()->clip().path, "sounds/music_gameplay.wav");
  Frames(185);
  EXPECT_NEAR(MusicVolume(), 0.7f, 1e-4f);
}

TEST_F(SoundsHandlerTest, TheSameMusicTwiceDoesNotRestartIt) {
  SoundsHandler& s = Start();
  s.OnChangeBGSound(eBGSoundSource::GamePlay);
  Frames(120);
  const double position = s.music_source()->time();
  // 120 frames are about 2 s of playback, so a restart would drop the position well below this
  // value and fail the next comparison.
  ASSERT_GT(position, 1.5);
  s.OnChangeBGSound(eBGSoundSource::GamePlay);
  EXPECT_GE(s.music_source()->time(), position);
  s.OnChangeBGSound(eBGSoundSource::NOSound);
  EXPECT_FALSE(s.music_source()->IsPlaying());
}

TEST_F(SoundsHandlerTest, WithSoundOffMusicStartsAndStaysSilent) {
  SoundsHandler& s = Start(0);
  s.OnChangeBGSound(eBGSoundSource::Menu);
  // Longer than the 180-frame fade, so a fade that ignored the setting would have become audible
  // by now.
  Frames(200);
  EXPECT_TRUE(s.music_source()->IsPlaying());
  EXPECT_FLOAT_EQ(MusicVolume(), 0.0f);
}

TEST_F(SoundsHandlerTest, TheToggleFlipsTheSettingAndTheMasterVolume) {
  SoundsHandler& s = Start();
  s.ChangeSoundState();
  EXPECT_EQ(StaticVariables::iSoundStatus(), 0);
  EXPECT_FLOAT_EQ(MasterVolume(engine()), 0.0f);
  // Muting acts on the master volume; the music source itself keeps its menu level, and no frame
  // has to pass for that.
  EXPECT_FLOAT_EQ(MusicVolume(), 0.5f);
  s.ChangeSoundState();
  EXPECT_EQ(StaticVariables::iSoundStatus(), 1);
  EXPECT_FLOAT_EQ(MasterVolume(engine()), 1.0f);
  StaticVariables::iSoundStatus(5);  // anything but 1 counts as off
  s.ChangeSoundState();
  // Had 5 counted as on, the toggle would have written 0.
  EXPECT_EQ(StaticVariables::iSoundStatus(), 1);
}

TEST_F(SoundsHandlerTest, EffectsPlayAsOverlappingOneShots) {
  SoundsHandler& s = Start();
  AudioSource& fx = *s.effects_source();
  s.OnPlayEffect(eEffectSoundSource::noSound);
  EXPECT_EQ(fx.ActiveOneShots(), 0);
  s.OnPlayEffect(eEffectSoundSource::hitwall);
  EXPECT_EQ(fx.ActiveOneShots(), 1);
  // No frame runs between the calls, so none of the one-shots can finish: 1 from the wall plus 10
  // hits gives 11.
  for (int i = 0; i < 10; ++i) s.OnPlayEffect(eEffectSoundSource::hit);
  EXPECT_EQ(fx.ActiveOneShots(), 11);
  // Through the by-name table, as content and other components call it.
  EXPECT_TRUE(s.CallMethod("OnPlayEffect", static_cast<int>(eEffectSoundSource::Button)));
  EXPECT_EQ(fx.ActiveOneShots(), 12);
}

TEST_F(SoundsHandlerTest, TheManagerSurvivesSceneLoads) {
  Start();
  // Taken before the load so that a manager recreated by the new scene would show up as a
  // different address.
  SoundsHandler* before = SoundsHandler::Instance;
  engine().LoadScene("MenuScene");
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  EXPECT_EQ(SoundsHandler::Instance, before);
  EXPECT_TRUE(before->entity().kept_across_loads());
}

}  // namespace
}  // namespace vantage::testing
