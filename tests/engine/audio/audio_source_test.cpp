/*
 * Tests the AudioSource component and the AudioSystem service inside a running engine. The fixture
 * writes its own sound files and scenes to a temporary asset folder, Start builds an engine on it,
 * and Run steps whole frames. Scenes are then loaded as JSON, so the path from content fields to a
 * playing voice is covered, and Heard returns what the loopback engine rendered. WriteScene must
 * come before LoadFirstScene, and Start before anything that touches engine_.
 */
#include "engine/audio/audio_components.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/engine/audio/audio_test_signals.h"

namespace vantage {
namespace {

constexpr float kFrame = 1.0f / 60;
constexpr double kHalfSineRms = 0.5 / 1.4142135623730951;

class AudioSceneTest : public ::testing::Test {
 protected:
  AudioSceneTest() {
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("vantage_audio_scene_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "scenes");
    std::filesystem::create_directories(dir_ / "sounds");
    audio::WriteWavFile((dir_ / "sounds/beep.wav").string(), *audio::test::Sine(441, 0.5, 0.5));
    audio::WriteWavFile((dir_ / "sounds/long.wav").string(), *audio::test::Sine(441, 2.0, 0.5));
    std::ofstream(dir_ / "sounds/broken.wav") << "this is not a sound";
    RegisterAudioComponents(registry_);
  }
  ~AudioSceneTest() override {
    // The engine goes first, so it is gone before the folder it loads from is deleted.
    engine_.reset();
    std::filesystem::remove_all(dir_);
  }
  void WriteScene(const std::string& name, const std::string& entities) {
    // The temporary stream closes at the end of the statement, so the scene is complete on disk
    // before it is loaded.
    std::ofstream(dir_ / "scenes" / (name + ".json")) << R"({"entities": [)" << entities << "]}";
  }
  // `with_loopback` plays on a loopback engine so the test can listen; otherwise on the
  // service's default engine.
  void Start(bool with_loopback) {
#ifdef __EMSCRIPTEN__
    // The skip returns only from Start and not from the test, so callers that want loopback must
    // check IsSkipped() before using engine_, which is still null.
    if (with_loopback) GTEST_SKIP() << "no loopback device in the browser's OpenAL to listen with";
#endif
    EngineConfig config;
    config.asset_dir = dir_.string();
    engine_ = std::make_unique<Engine>(config, registry_);
    // Passing null makes the service choose its own engine.
    engine_->Install(std::make_unique<AudioSystem>(
        with_loopback ? std::shared_ptr<audio::AudioEngine>(audio::CreateLoopbackAudioEngine(44100)) : nullptr));
  }
  void Run(double seconds) {
    // Adding 0.5 rounds to the nearest frame count, so a product just under 36 for 0.6 s still
    // gives 36 steps.
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) engine_->Step(kFrame);
  }
  std::vector<float> Heard() { return engine_->Service<AudioSystem>().audio().TakeRendered(); }
  AudioSource& SourceOn(const char* entity) { return *engine_->FindEntity(entity)->Get<AudioSource>(); }

  std::filesystem::path dir_;
  Registry registry_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(AudioSceneTest, ContentConfiguresSourcesThatPlayOnEnable) {
  WriteScene("main", R"(
    {"name": "Music", "components": [{"type": "AudioSource", "clip": "sounds/long.wav", "volume": 0.5,
                                       "loop": true, "play_on_enable": true}]},
    {"name": "Effects", "components": [{"type": "AudioSource"}]})");
  Start(true);
  if (IsSkipped()) return;
  ASSERT_TRUE(engine_->LoadFirstScene("main")) << engine_->content_error();
  AudioSource& music = SourceOn("Music");
  AudioSource& effects = SourceOn("Effects");
  EXPECT_TRUE(music.IsPlaying());
  EXPECT_EQ(music.clip().path, "sounds/long.wav");
  EXPECT_NEAR(music.clip().length(), 2.0, 1e-9);
  EXPECT_FLOAT_EQ(music.volume(), 0.5f);
  EXPECT_TRUE(music.loop());
  EXPECT_FALSE(effects.IsPlaying());
  EXPECT_FALSE(effects.clip());

  Run(2.5);
  EXPECT_TRUE(music.IsPlaying()) << "looping";
  // 2.5 s into a looping 2 s clip is 0.5 s.
  EXPECT_NEAR(music.time(), 0.5, 0.02);
  const auto heard = Heard();
  // Frames 44100 to 88200 are the second after the first full second, well clear of the start.
  EXPECT_NEAR(audio::test::Rms(heard, 44100, 88200), 0.5 * kHalfSineRms, 0.02 * kHalfSineRms);

  // Clips named in content and loaded by game code share the cache.
  const SoundClip beep = LoadSoundClip(*engine_, "sounds/beep.wav");
  // The pointers are compared, so this holds only if both came from one cached clip.
  EXPECT_EQ(LoadSoundClip(*engine_, "sounds/long.wav").clip, music.clip().clip);
  effects.PlayOneShot(beep);
  effects.PlayOneShot(beep);
  EXPECT_EQ(effects.ActiveOneShots(), 2);
  Run(0.6);
  EXPECT_EQ(effects.ActiveOneShots(), 0);
}

TEST_F(AudioSceneTest, BadClipsStopTheLoadNamingTheField) {
  const struct {
    const char* value;
    const char* message;
  } cases[] = {
      {"42", "expected a sound"},
      {"\"textures/wall.png\"", "under sounds/"},
      {"\"sounds/missing.wav\"", "does not exist"},
      {"\"sounds/../../secret.wav\"", "without \"..\""},
      {"\"sounds/broken.wav\"", "not a WAV file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // An engine keeps its first content error, so each case gets its own.
    engine_.reset();
    Start(false);
    WriteScene("bad", std::string(R"({"name": "Gun", "components": [{"type": "AudioSource", "clip": )") +
                          c.value + "}]}");
    EXPECT_FALSE(engine_->LoadFirstScene("bad"));
    const std::string& error = engine_->content_error();
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // The message must also name the field that holds the bad value.
    EXPECT_NE(error.find("clip"), std::string::npos) << error;
  }
  // Game code gets an empty clip for a bad path, where content stops the load. This path leads to
  // a scene file that does exist.
  EXPECT_FALSE(LoadSoundClip(*engine_, "sounds/../scenes/bad.json"));
  EXPECT_FALSE(LoadSoundClip(*engine_, "sounds/broken.wav"));
}

TEST_F(AudioSceneTest, DisablingStopsEnablingRestartsAndPauseTimeDoesNotHaltSound) {
  WriteScene("main", R"({"name": "Music", "components": [{"type": "AudioSource", "clip": "sounds/long.wav",
                                                             "play_on_enable": true}]})");
  Start(true);
  if (IsSkipped()) return;
  ASSERT_TRUE(engine_->LoadFirstScene("main")) << engine_->content_error();
  AudioSource& music = SourceOn("Music");
  // Freezes game time for the rest of this test; the sound checks below all run at scale 0.
  engine_->set_time_scale(0);
  Run(0.5);
  EXPECT_NEAR(music.time(), 0.5, 0.02) << "a paused game still hears its music";

  music.PlayOneShot(LoadSoundClip(*engine_, "sounds/beep.wav"));
  music.entity().SetActive(false);
  EXPECT_FALSE(music.IsPlaying());
  EXPECT_EQ(music.ActiveOneShots(), 0);
  // Throws away what was rendered so far, so the next measurement holds only the 0.2 s, or 8820
  // frames, after the source was switched off.
  Heard();
  Run(0.2);
  EXPECT_LT(audio::test::Rms(Heard(), 0, 8820), 1e-4);

  music.entity().SetActive(true);
  EXPECT_TRUE(music.IsPlaying());
  // Enabling starts the clip from the beginning and does not resume at the 0.5 s reached before.
  EXPECT_NEAR(music.time(), 0.0, 1e-6);
  // Controls by name, as content bindings and scheduled calls use them.
  EXPECT_TRUE(music.CallMethod("Stop"));
  EXPECT_FALSE(music.IsPlaying());
  EXPECT_TRUE(music.CallMethod("Play"));
  EXPECT_TRUE(music.IsPlaying());
}

TEST_F(AudioSceneTest, MasterVolumeGoesThroughTheService) {
  WriteScene("main", R"({"name": "Music", "components": [{"type": "AudioSource", "clip": "sounds/long.wav",
                                                             "play_on_enable": true}]})");
  Start(true);
  if (IsSkipped()) return;
  ASSERT_TRUE(engine_->LoadFirstScene("main")) << engine_->content_error();
  SetMasterVolume(*engine_, 0);
  // The volume is set through the free function and read from the service, and further down the
  // other way round, which shows that both reach the same value.
  audio::AudioEngine* service = &engine_->Service<AudioSystem>().audio();
  ASSERT_NE(service, nullptr);
  EXPECT_FLOAT_EQ(service->MasterVolume(), 0.0f);
  Heard();
  Run(0.5);
  EXPECT_LT(audio::test::Rms(Heard(), 0, 22050), 1e-4);
  // Muting does not stop the source, so the sound is there again as soon as the volume returns.
  EXPECT_TRUE(SourceOn("Music").IsPlaying());
  service->SetMasterVolume(1);
  EXPECT_FLOAT_EQ(MasterVolume(*engine_), 1.0f);
  Run(0.5);
  EXPECT_GT(audio::test::Rms(Heard(), 2000, 22050), 0.9 * kHalfSineRms);
}

TEST_F(AudioSceneTest, TheDefaultEngineIsTheSilentOneAndKeepsTime) {
  Start(false);
  Entity& gun = engine_->CreateEntity("Gun");
  AudioSource* source = gun.Add<AudioSource>();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(engine_->Service<AudioSystem>().audio().Backend(), audio::AudioBackendKind::Silent);
  source->set_clip(LoadSoundClip(*engine_, "sounds/beep.wav"));
  // At pitch 2 the 0.5 s beep lasts 0.25 s: after 0.2 s the position is 0.4, and after 0.3 s it
  // has ended.
  source->set_pitch(2.0f);
  source->Play();
  Run(0.2);
  EXPECT_NEAR(source->time(), 0.4, 0.02);
  Run(0.1);
  EXPECT_FALSE(source->IsPlaying());

  // Destroying the entity frees what its source played.
  source->PlayOneShot(source->clip());
  EXPECT_EQ(engine_->Service<AudioSystem>().audio().ActiveVoices(), 1u);
  engine_->Destroy(gun);
  // The voice count is checked after a further step. From Destroy on, source must not be used
  // again.
  engine_->Step(kFrame);
  EXPECT_EQ(engine_->Service<AudioSystem>().audio().ActiveVoices(), 0u);
}

}  // namespace
}  // namespace vantage
