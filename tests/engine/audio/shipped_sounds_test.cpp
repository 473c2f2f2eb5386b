// The committed sounds are content the scenes refer to by name; a regenerated set must
// still load through our reader and keep the music beds loopable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/audio/audio_clip.h"

namespace vantage::audio {
namespace {

const std::string kSoundDir = std::string(VANTAGE_TEST_ASSET_DIR) + "/sounds/";

TEST(ShippedSounds, EveryClipLoadsAsShortMono44k) {
  const struct {
    const char* file;
    double min_seconds;
    double max_seconds;
  } sounds[] = {
      {"rifle_shot.wav", 0.5, 3},      {"rifle_ready.wav", 0.2, 2},   {"rifle_reload.wav", 0.5, 3},
      {"rifle_empty.wav", 0.05, 1},    {"button_click.wav", 0.02, 0.5}, {"hit_body.wav", 0.1, 2},
      {"hit_wall.wav", 0.2, 2},        {"hit_car.wav", 0.2, 2},       {"car_crash.wav", 0.5, 3},
      {"car_change.wav", 0.3, 2},      {"level_complete.wav", 1, 4},  {"level_fail.wav", 1, 4},
      {"music_menu.wav", 8, 12},       {"music_gameplay.wav", 8, 12},
  };
  std::uintmax_t total_bytes = 0;
  for (const auto& s : sounds) {
    SCOPED_TRACE(s.file);
    const auto clip = ReadWavFile(kSoundDir + s.file);
    EXPECT_EQ(clip->SampleRate(), 44100);
    EXPECT_EQ(clip->Channels(), 1);
    EXPECT_GE(clip->LengthSeconds(), s.min_seconds);
    EXPECT_LE(clip->LengthSeconds(), s.max_seconds);
    const auto [lo, hi] = std::minmax_element(clip->Samples().begin(), clip->Samples().end());
    // Full scale would mean the generator clipped.
    EXPECT_GT(*lo, -32767);
    EXPECT_LT(*hi, 32767);
    EXPECT_GT(*hi, 3000) << "nearly silent";
    total_bytes += std::filesystem::file_size(kSoundDir + s.file);
  }
  EXPECT_LT(total_bytes, 3u * 1024 * 1024);
}

TEST(ShippedSounds, MusicBedsLoopWithoutAClickOrAGap) {
  for (const char* file : {"music_menu.wav", "music_gameplay.wav"}) {
    SCOPED_TRACE(file);
    const auto clip = ReadWavFile(kSoundDir + file);
    const std::vector<std::int16_t>& s = clip->Samples();
    std::vector<int> steps;
    for (std::size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 99 / 100), steps.end());
    const int p99_step = steps[steps.size() * 99 / 100];
    // Across the seam the wave moves no more than it does almost anywhere inside.
    EXPECT_LE(std::abs(s.front() - s.back()), p99_step);
    // The bed does not fade out before the seam: its last 20 ms still carry music.
    auto rms = [&](std::size_t from, std::size_t to) {
      double sum = 0;
      for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
      return std::sqrt(sum / static_cast<double>(to - from));
    };
    EXPECT_GT(rms(s.size() - 882, s.size()), 0.1 * rms(0, s.size()));
  }
}

}  // namespace
}  // namespace vantage::audio
