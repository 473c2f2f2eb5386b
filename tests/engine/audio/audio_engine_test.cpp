/*
 * Tests the audio engine from two sides. LoopbackTest renders into memory and measures level and
 * zero crossings, so it checks what a listener would hear. EveryBackend repeats checks of
 * positions, voice counts and handles on the silent and loopback engines, which must agree. In
 * both, time moves only when Update is called, so a test sets up sources, calls Run for a number
 * of seconds and then inspects the state. The last test opens a real device if there is one and
 * otherwise checks the reason given.
 */
#include "engine/audio/audio_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "tests/engine/audio/audio_test_signals.h"

namespace vantage::audio {
namespace {

using test::Rms;
using test::Sine;
using test::ZeroCrossings;

constexpr int kRate = 44100;
// RMS of a sine of amplitude a is a / sqrt(2).
constexpr double kHalfSineRms = 0.5 / 1.4142135623730951;

// The product is truncated to whole frames; 0.5 s gives 22050.
std::size_t Frames(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

// The browser's OpenAL cannot mix into memory, so there is nothing to listen to there; what
// the game logic sees is still checked on the silent backend.
#ifdef __EMSCRIPTEN__
constexpr bool kHasLoopback = false;
#else
constexpr bool kHasLoopback = true;
#endif
// GTEST_SKIP returns from the function it is expanded in, so the macro belongs directly in SetUp.
// A skip there also keeps the test body from running with a null engine.
#define SKIP_WITHOUT_LOOPBACK() \
  if (!kHasLoopback) GTEST_SKIP() << "no loopback device in the browser's OpenAL"

class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_LOOPBACK();
    engine = CreateLoopbackAudioEngine(kRate);
  }
  // Renders `seconds` in frame-sized steps, as the game loop would.
  std::vector<float> Run(double seconds) {
    // The last step is shortened so the total matches the request: 0.02 s is one full 1/60 s step
    // and one of 0.0033 s. The 1e-9 margin stops rounding error from adding a tiny extra step.
    for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) engine->Update(std::min(1.0 / 60, seconds - t));
    // Takes the rendered samples out, so each call returns just the frames of its own run and
    // frame 0 is its start.
    return engine->TakeRendered();
  }
  AudioSourceId SourceWith(std::shared_ptr<const AudioClip> clip, float volume = 1) {
    const AudioSourceId id = engine->CreateSource();
    engine->SetClip(id, std::move(clip));
    engine->SetVolume(id, volume);
    return id;
  }
  std::unique_ptr<AudioEngine> engine;
  // At 44100 Hz one period is exactly 100 frames, and one second holds 441 whole periods.
  std::shared_ptr<const AudioClip> sine = Sine(441, 1.0, 0.5);
};

TEST_F(LoopbackTest, VolumeScalesTheRenderedLevel) {
  for (float volume : {1.0f, 0.5f, 0.25f, 0.0f}) {
    SCOPED_TRACE(volume);
    const AudioSourceId s = SourceWith(sine, volume);
    engine->Play(s);
    const auto out = Run(0.5);
    // Skip the first frames: OpenAL ramps the gain of a starting voice.
    EXPECT_NEAR(Rms(out, 1000, Frames(0.5)), volume * kHalfSineRms, 0.01 * kHalfSineRms);
    engine->DestroySource(s);
  }
}

// Root mean square of the right channel over frames [from, to).
double RightRms(const std::vector<float>& stereo, std::size_t from, std::size_t to) {
  // Rms looks at the first sample of each stereo pair, so the right-hand samples are moved into
  // those slots and the others stay 0.
  std::vector<float> swapped(stereo.size());
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) swapped[i] = stereo[i + 1];
  return Rms(swapped, from, to);
}

TEST_F(LoopbackTest, LoadedClipsLiveOnlyInTheMixerAndStillPlayAtFullLevelOnBothSides) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "vantage_audio_loaded";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "tone.wav").string();
  WriteWavFile(path, *sine);
  const auto loaded = engine->LoadClip(path);
  // The loaded clip keeps its frame count and channels but no longer holds the samples in memory.
  EXPECT_FALSE(loaded->HasSamples());
  EXPECT_EQ(loaded->FrameCount(), sine->FrameCount());
  EXPECT_EQ(loaded->Channels(), 1);

  // A mono clip is panned to the centre by the mixer; the 2D sounds of the game are heard
  // at the level they were made at, on both sides, whatever the volume does meanwhile.
  const AudioSourceId s = SourceWith(loaded, 0.5f);
  engine->Play(s);
  auto out = Run(0.3);
  EXPECT_NEAR(Rms(out, 1000, Frames(0.3)), 0.5 * kHalfSineRms, 0.01 * kHalfSineRms);
  EXPECT_NEAR(RightRms(out, 1000, Frames(0.3)), 0.5 * kHalfSineRms, 0.01 * kHalfSineRms);
  engine->SetVolume(s, 1);
  // The volume was changed on a sounding voice; skipping the first 1000 frames keeps the
  // change-over out of the measurement.
  out = Run(0.3);
  EXPECT_NEAR(Rms(out, 1000, Frames(0.3)), kHalfSineRms, 0.01 * kHalfSineRms);
  EXPECT_NEAR(RightRms(out, 1000, Frames(0.3)), kHalfSineRms, 0.01 * kHalfSineRms);

  // Another engine has none of its samples: it reads the file again.
  auto other = CreateLoopbackAudioEngine(kRate);
  const AudioSourceId t = other->CreateSource();
  // This engine needs the file on disk to get the samples, which is why the folder is removed only
  // at the end.
  other->SetClip(t, loaded);
  other->Play(t);
  // 18 steps of 1/60 s make the 0.3 s measured below.
  for (int i = 0; i < 18; ++i) other->Update(1.0 / 60);
  EXPECT_NEAR(Rms(other->TakeRendered(), 1000, Frames(0.3)), kHalfSineRms, 0.01 * kHalfSineRms);
  std::filesystem::remove_all(dir);
}

TEST_F(LoopbackTest, PitchChangesFrequencyAndDuration) {
  const auto short_sine = Sine(441, 0.5, 0.5);
  for (float pitch : {0.5f, 1.0f, 2.0f}) {
    SCOPED_TRACE(pitch);
    const AudioSourceId s = SourceWith(short_sine);
    engine->SetPitch(s, pitch);
    engine->Play(s);
    const auto out = Run(0.2);
    // 441 Hz crosses zero 882 times a second.
    EXPECT_NEAR(ZeroCrossings(out, 0, Frames(0.2)), 882 * 0.2 * pitch, 3);
    // Pitch shortens the 0.5 s clip, to 0.25 s at pitch 2. 0.2 s have been played already, so the
    // next run stops 0.02 s before the end and the one after goes 0.02 s past it. At pitch 2 those
    // are runs of 0.03 s and 0.04 s.
    const double heard_for = 0.5 / pitch;
    Run(heard_for - 0.2 - 0.02);
    EXPECT_TRUE(engine->IsPlaying(s));
    Run(0.04);
    EXPECT_FALSE(engine->IsPlaying(s));
    engine->DestroySource(s);
  }
}

TEST_F(LoopbackTest, MasterVolumeZeroSilencesEverythingWhileItKeepsPlaying) {
  const AudioSourceId music = SourceWith(sine);
  engine->SetLoop(music, true);
  engine->Play(music);
  const AudioSourceId effects = engine->CreateSource();
  engine->SetMasterVolume(0);
  // Started after muting, while the music started before, so both running and new voices are
  // covered.
  engine->PlayOneShot(effects, Sine(300, 1.0, 0.5));
  const auto muted = Run(0.3);
  EXPECT_LT(Rms(muted, 0, Frames(0.3)), 1e-4);
  EXPECT_TRUE(engine->IsPlaying(music));
  EXPECT_EQ(engine->ActiveOneShots(effects), 1);

  engine->SetMasterVolume(1);
  const auto heard = Run(0.3);
  // Two sines of different frequency add in power, about 0.5 against 0.354 for one. A level above
  // that of a single sine shows that both came back.
  EXPECT_GT(Rms(heard, 1000, Frames(0.3)), kHalfSineRms);
}

TEST_F(LoopbackTest, OneShotsOverlapAndSum) {
  const AudioSourceId s = engine->CreateSource();
  engine->PlayOneShot(s, sine);
  const double single = Rms(Run(0.3), 1000, Frames(0.3));
  engine->Stop(s);
  // Runs off what is left of the stopped voice and throws it away, so it cannot leak into the next
  // measurement.
  Run(0.05);

  engine->PlayOneShot(s, sine);
  engine->PlayOneShot(s, sine);
  EXPECT_EQ(engine->ActiveOneShots(s), 2);
  const double both = Rms(Run(0.3), 1000, Frames(0.3));
  // Both copies start together and are in phase, so the amplitudes add and the level doubles.
  EXPECT_NEAR(both, 2 * single, 0.02 * single);
  // Layered one-shots take the source's volume times their own scale.
  engine->Stop(s);
  Run(0.05);
  engine->SetVolume(s, 0.5f);
  engine->PlayOneShot(s, sine, 0.5f);
  // A source volume of 0.5 times a scale of 0.5 gives a quarter of the single level.
  EXPECT_NEAR(Rms(Run(0.3), 1000, Frames(0.3)), 0.25 * single, 0.02 * single);
  // ...and follow it while they sound.
  engine->SetVolume(s, 0.0f);
  EXPECT_LT(Rms(Run(0.2), 1000, Frames(0.2)), 1e-4);
  // Brings the total past the 1 s length: one-shots at volume 0 still run out and free their
  // voices.
  Run(1.0);
  EXPECT_EQ(engine->ActiveOneShots(s), 0);
}

TEST_F(LoopbackTest, LoopingContinuesAndNonLoopingFallsSilent) {
  const auto blip = Sine(441, 0.1, 0.5);
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop);
    const AudioSourceId s = SourceWith(blip);
    engine->SetLoop(s, loop);
    engine->Play(s);
    const auto out = Run(1.0);
    // The last 0.2 s lie well past the 0.1 s clip, so only a looping source can still be sounding
    // there.
    const double tail = Rms(out, Frames(0.8), Frames(1.0));
    if (loop) {
      EXPECT_NEAR(tail, kHalfSineRms, 0.02 * kHalfSineRms);
      EXPECT_TRUE(engine->IsPlaying(s));
    } else {
      EXPECT_LT(tail, 1e-4);
      EXPECT_FALSE(engine->IsPlaying(s));
      // A clip that ends by itself rewinds to 0, just as Stop does.
      EXPECT_DOUBLE_EQ(engine->Time(s), 0.0);
    }
    engine->DestroySource(s);
  }
}

TEST_F(LoopbackTest, StopSilencesTheClipAndItsOneShots) {
  const AudioSourceId s = SourceWith(sine);
  engine->Play(s);
  engine->PlayOneShot(s, Sine(300, 1.0, 0.3));
  Run(0.2);
  engine->Stop(s);
  const auto after = Run(0.2);
  // The first 200 frames, about 4.5 ms, are left out so a short fade after the stop does not fail
  // the test.
  EXPECT_LT(Rms(after, 200, Frames(0.2)), 1e-4);
  EXPECT_FALSE(engine->IsPlaying(s));
  EXPECT_EQ(engine->ActiveOneShots(s), 0);
  EXPECT_DOUBLE_EQ(engine->Time(s), 0.0);
}

TEST_F(LoopbackTest, PauseHoldsThePositionAndUnPauseResumes) {
  const AudioSourceId s = SourceWith(sine);
  engine->Play(s);
  Run(0.25);
  engine->Pause(s);
  const double held = engine->Time(s);
  const auto paused = Run(0.25);
  EXPECT_LT(Rms(paused, 200, Frames(0.25)), 1e-4);
  EXPECT_TRUE(engine->IsPaused(s));
  // Paused and playing exclude each other: a paused source reports false here though it keeps its
  // position.
  EXPECT_FALSE(engine->IsPlaying(s));
  EXPECT_NEAR(engine->Time(s), held, 1e-6);
  engine->UnPause(s);
  Run(0.25);
  EXPECT_NEAR(engine->Time(s), held + 0.25, 2e-3);
}

// Behaviour the game logic sees must not depend on whether anything is heard.
class EveryBackend : public ::testing::TestWithParam<AudioBackendKind> {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, so no loopback engine is created where there is none.
    if (GetParam() == AudioBackendKind::Loopback) SKIP_WITHOUT_LOOPBACK();
    engine = GetParam() == AudioBackendKind::Silent ? CreateSilentAudioEngine() : CreateLoopbackAudioEngine(kRate);
    ASSERT_EQ(engine->Backend(), GetParam());
  }
  void Run(double seconds, double step = 1.0 / 60) {
    for (double t = 0; t < seconds - 1e-9; t += step) engine->Update(std::min(step, seconds - t));
    // Drops the rendered sound, since these tests look only at the engine's state.
    engine->TakeRendered();
  }
  std::unique_ptr<AudioEngine> engine;
  std::shared_ptr<const AudioClip> one_second = Sine(441, 1.0, 0.5);
};

TEST_P(EveryBackend, PositionAdvancesWithTimeAndPitchAndClipsEndOnTime) {
  const AudioSourceId s = engine->CreateSource();
  engine->SetClip(s, one_second);
  engine->SetPitch(s, 1.5f);
  engine->Play(s);
  // 0.4 s at pitch 1.5 is 0.6 s of clip time, so Time counts in the clip and not on the clock.
  Run(0.4);
  EXPECT_NEAR(engine->Time(s), 0.6, 2e-3);
  EXPECT_TRUE(engine->IsPlaying(s));
  Run(0.3);  // 1.05 s of clip time: past the end
  EXPECT_FALSE(engine->IsPlaying(s));
  EXPECT_DOUBLE_EQ(engine->Time(s), 0.0);
}

TEST_P(EveryBackend, PlayStartsFromThePendingPositionAndNewClipsRewind) {
  const AudioSourceId s = engine->CreateSource();
  engine->SetClip(s, one_second);
  engine->SetTime(s, 0.75);
  EXPECT_DOUBLE_EQ(engine->Time(s), 0.75);
  engine->Play(s);
  // 0.75 + 0.2 gives 0.95 s; the next 0.1 s crosses the 1 s end.
  Run(0.2);
  EXPECT_NEAR(engine->Time(s), 0.95, 2e-3);
  Run(0.1);
  EXPECT_FALSE(engine->IsPlaying(s));

  // Seeking while playing moves the position at once; a new clip starts from 0.
  engine->Play(s);
  Run(0.1);
  engine->SetTime(s, 0.5);
  EXPECT_NEAR(engine->Time(s), 0.5, 2e-3);
  // Replacing the clip stops playback and drops the old position of 0.5, so after the next Play
  // and 0.1 s the time reads 0.1.
  engine->SetClip(s, Sine(300, 2.0, 0.5));
  EXPECT_FALSE(engine->IsPlaying(s));
  engine->Play(s);
  Run(0.1);
  EXPECT_NEAR(engine->Time(s), 0.1, 2e-3);
  // Positions past the end are clamped so Play still sounds.
  engine->Stop(s);
  engine->SetTime(s, 99.0);
  engine->Play(s);
  EXPECT_TRUE(engine->IsPlaying(s));
}

TEST_P(EveryBackend, LoopingKeepsPlayingAcrossTheEnd) {
  const AudioSourceId s = engine->CreateSource();
  engine->SetClip(s, Sine(441, 0.25, 0.5));
  engine->SetLoop(s, true);
  engine->Play(s);
  // Four passes of 0.25 s take 1.0 s, which leaves 0.1 s into the fifth.
  Run(1.1);
  EXPECT_TRUE(engine->IsPlaying(s));
  EXPECT_NEAR(engine->Time(s), 0.1, 2e-3);
  // Clearing the loop flag lets the current pass finish: 0.15 s of it remain, and the 0.2 s run
  // goes past them.
  engine->SetLoop(s, false);
  Run(0.2);
  EXPECT_FALSE(engine->IsPlaying(s));
}

TEST_P(EveryBackend, OneShotsEndByThemselvesAndTenCanOverlap) {
  const AudioSourceId s = engine->CreateSource();
  const auto short_hit = Sine(200, 0.3, 0.05);
  for (int i = 0; i < 10; ++i) engine->PlayOneShot(s, short_hit);
  EXPECT_EQ(engine->ActiveOneShots(s), 10);
  // IsPlaying speaks only of the source's own clip; one-shots are counted separately.
  EXPECT_FALSE(engine->IsPlaying(s));
  // The hits last 0.3 s, so they are still there at 0.25 s and gone at 0.35 s.
  Run(0.25);
  EXPECT_EQ(engine->ActiveOneShots(s), 10);
  Run(0.1);
  EXPECT_EQ(engine->ActiveOneShots(s), 0);
  EXPECT_EQ(engine->ActiveVoices(), 0u);
  // A null clip is accepted and starts no voice.
  engine->PlayOneShot(s, nullptr);
  EXPECT_EQ(engine->ActiveOneShots(s), 0);
}

TEST_P(EveryBackend, TooManyVoicesCutTheOldestOneShots) {
  const AudioSourceId early = engine->CreateSource();
  const AudioSourceId late = engine->CreateSource();
  const auto quiet = Sine(200, 1.0, 0.001);
  // These six start first and so are the oldest. Filling the engine with kMaxVoices newer ones
  // must push out exactly these.
  for (int i = 0; i < 6; ++i) engine->PlayOneShot(early, quiet);
  for (std::size_t i = 0; i < kMaxVoices; ++i) engine->PlayOneShot(late, quiet);
  EXPECT_EQ(engine->ActiveVoices(), kMaxVoices);
  EXPECT_EQ(engine->ActiveOneShots(early), 0);
  EXPECT_EQ(engine->ActiveOneShots(late), static_cast<int>(kMaxVoices));
}

TEST_P(EveryBackend, PausedSoundsHoldTheirPlace) {
  const AudioSourceId s = engine->CreateSource();
  engine->SetClip(s, one_second);
  engine->Play(s);
  // The 0.2 s one-shot has half its length left at the pause. The 0.5 s pause would outlast it if
  // its time kept running.
  engine->PlayOneShot(s, Sine(300, 0.2, 0.1));
  Run(0.1);
  engine->Pause(s);
  Run(0.5);
  EXPECT_NEAR(engine->Time(s), 0.1, 2e-3);
  EXPECT_EQ(engine->ActiveOneShots(s), 1);
  engine->UnPause(s);
  Run(0.2);
  EXPECT_EQ(engine->ActiveOneShots(s), 0);
  EXPECT_NEAR(engine->Time(s), 0.3, 2e-3);
}

TEST_P(EveryBackend, StaleIdsAreInertAndBadValuesAreRejected) {
  const AudioSourceId old = engine->CreateSource();
  engine->DestroySource(old);
  const AudioSourceId reused = engine->CreateSource();
  // The checks below mean something only if the slot is really reused: the old id then has the
  // same index, and must still be told apart from the new one.
  ASSERT_EQ(reused.index, old.index);
  EXPECT_FALSE(engine->IsAlive(old));
  engine->SetClip(old, one_second);
  engine->SetVolume(old, 0.2f);
  engine->Play(old);
  EXPECT_EQ(engine->Clip(reused), nullptr);
  EXPECT_FLOAT_EQ(engine->Volume(reused), 1.0f);
  EXPECT_FALSE(engine->IsPlaying(old));
  EXPECT_FALSE(engine->IsPlaying(AudioSourceId{}));

  engine->SetVolume(reused, 3.0f);
  EXPECT_FLOAT_EQ(engine->Volume(reused), 1.0f);
  // NaN is ignored and the old value stays, whereas the 3.0 above was clamped to 1.
  engine->SetVolume(reused, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(engine->Volume(reused), 1.0f);
  engine->SetPitch(reused, -2.0f);
  EXPECT_FLOAT_EQ(engine->Pitch(reused), kMinPitch);
  engine->SetMasterVolume(-1.0f);
  EXPECT_FLOAT_EQ(engine->MasterVolume(), 0.0f);
  // Infinity is ignored too: clamping it would have given 1 and not the 0 set before.
  engine->SetMasterVolume(std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(engine->MasterVolume(), 0.0f);
  // Playing nothing is allowed and stays quiet.
  engine->Play(reused);
  EXPECT_FALSE(engine->IsPlaying(reused));
}

TEST_P(EveryBackend, ClipsAreCachedByPathAndLoadErrorsNameTheFile) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "vantage_audio_cache";
  std::filesystem::create_directories(dir / "sub");
  const std::string path = (dir / "tone.wav").string();
  WriteWavFile(path, *Sine(441, 0.1, 0.5));
  const auto first = engine->LoadClip(path);
  // The same file by a roundabout path must give the same clip object, so the cache key has to be
  // normalised. The "sub" folder exists so that the path also resolves on disk.
  const auto again = engine->LoadClip((dir / "sub" / ".." / "." / "tone.wav").string());
  EXPECT_EQ(first, again);
  EXPECT_EQ(engine->CachedClipCount(), 1u);
  EXPECT_EQ(first->FrameCount(), Frames(0.1));

  const std::string missing = (dir / "missing.wav").string();
  try {
    engine->LoadClip(missing);
    ADD_FAILURE() << "loaded a missing clip";
  } catch (const AudioError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.wav"), std::string::npos);
  }
  // A failed load leaves no entry behind in the cache.
  EXPECT_EQ(engine->CachedClipCount(), 1u);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Audio, EveryBackend,
                         ::testing::Values(AudioBackendKind::Silent, AudioBackendKind::Loopback),
                         [](const ::testing::TestParamInfo<AudioBackendKind>& p) {
                           // The returned text becomes part of the test name, so it may hold only
                           // letters, digits and underscores.
                           return p.param == AudioBackendKind::Silent ? "Silent" : "Loopback";
                         });

TEST(DeviceAudio, OpensOrExplainsWhy) {
  std::string why;
  const auto engine = OpenDeviceAudioEngine(&why);
  if (engine) {
    EXPECT_EQ(engine->Backend(), AudioBackendKind::Device);
    // A device plays its output, so there is nothing to take back from it.
    EXPECT_TRUE(engine->TakeRendered().empty());
  } else {
#ifdef __EMSCRIPTEN__
    EXPECT_NE(why.find("Web Audio"), std::string::npos) << why;  // node has none
#else
    EXPECT_NE(why.find("ALSOFT_DRIVERS"), std::string::npos) << why;
#endif
  }
  EXPECT_EQ(OpenAudioEngine(false)->Backend(), AudioBackendKind::Silent);
  // Asking for sound falls back to the silent engine when no device opens, so the caller gets an
  // engine either way.
  EXPECT_EQ(OpenAudioEngine(true)->Backend(), engine ? AudioBackendKind::Device : AudioBackendKind::Silent);
}

}  // namespace
}  // namespace vantage::audio
