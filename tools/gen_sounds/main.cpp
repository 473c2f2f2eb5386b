// Renders the game's sounds into assets/sounds. The output depends only on this code, so
// running it again reproduces the committed files byte for byte.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/audio/audio_clip.h"
#include "tools/gen_sounds/sounds.h"

namespace {

void PrintHelp() {
  std::printf(
      "usage: vantage_gen_sounds [--out DIR]\n"
      "Synthesises the game's sounds as 44.1 kHz 16-bit mono WAV files.\n"
      "  --out DIR   where to write them (default: %s)\n",
      VANTAGE_SOUND_DIR);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantage;
  std::filesystem::path out_dir = VANTAGE_SOUND_DIR;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintHelp();
      return 0;
    }
    // An --out with no folder after it fails this test and is reported below as an unknown
    // argument.
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out_dir = argv[++i];
      continue;
    }
    std::fprintf(stderr, "vantage_gen_sounds: unknown argument '%s'; see --help\n", argv[i]);
    return 2;
  }
  std::error_code ec;
  // The error_code form reports failure without throwing, and a folder that already exists is not
  // an error.
  std::filesystem::create_directories(out_dir, ec);
  if (ec) {
    std::fprintf(stderr, "vantage_gen_sounds: cannot create %s: %s\n", out_dir.c_str(), ec.message().c_str());
    return 1;
  }

  std::uintmax_t total_bytes = 0;
  // The first bad recipe or failed write ends the run, leaving the files already written in place.
  for (const gen::SoundRecipe& recipe : gen::AllSounds()) {
    const gen::Signal signal = recipe.render();
    double peak = 0;
    for (double v : signal) {
      // This has to come before the peak is updated: std::max(peak, NaN) returns the old peak, so
      // a NaN would go unnoticed.
      if (!std::isfinite(v)) {
        std::fprintf(stderr, "vantage_gen_sounds: %s rendered a non-finite sample\n", recipe.file.c_str());
        return 1;
      }
      peak = std::max(peak, std::abs(v));
    }
    // A peak below 1 keeps the conversion within 16 bits. A peak of 0, from a silent or empty
    // signal, is refused too, which also keeps log10 below finite.
    if (peak >= 1.0 || peak == 0.0) {
      std::fprintf(stderr, "vantage_gen_sounds: %s peaks at %.3f; a recipe must end normalised below full scale\n",
                   recipe.file.c_str(), peak);
      return 1;
    }
    std::vector<std::int16_t> samples(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
      // Scaling by 32767 treats both signs alike, and lround takes the nearest step: 0.25 becomes
      // 8192.
      samples[i] = static_cast<std::int16_t>(std::lround(signal[i] * 32767.0));
    }
    const std::string path = (out_dir / recipe.file).string();
    try {
      // The samples are moved into the clip, so the summary below takes its length from `signal`.
      audio::WriteWavFile(path, audio::AudioClip(recipe.file, gen::kRate, 1, std::move(samples)));
    } catch (const audio::AudioError& e) {
      std::fprintf(stderr, "vantage_gen_sounds: %s\n", e.what());
      return 1;
    }
    const auto bytes = std::filesystem::file_size(path);
    total_bytes += bytes;
    // The peak is printed relative to full scale: 0.5 shows as -6.0 dBFS. Sizes are cut down to
    // whole KB, while the total adds exact bytes.
    std::printf("%-20s %6.2f s  peak %5.1f dBFS  %5ju KB%s\n", recipe.file.c_str(),
                static_cast<double>(signal.size()) / gen::kRate, 20 * std::log10(peak),
                static_cast<std::uintmax_t>(bytes / 1024), recipe.loops ? "  (loops)" : "");
  }
  std::printf("total %.2f MB in %s\n", static_cast<double>(total_bytes) / (1024.0 * 1024.0), out_dir.c_str());
  return 0;
}
