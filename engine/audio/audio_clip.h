#pragma once
// Decoded sound clips and the WAV files they come from.
//
// A clip is immutable 16-bit PCM (mono or stereo, interleaved) shared by everything that
// plays it. The audio engine uploads a clip to its backend the first time it is played,
// so a clip can be made and inspected without any audio device. A clip the engine loads
// from a file is uploaded at once and keeps no samples of its own (the backend holds the
// only copy): it still says what it is, but Samples() is empty.
//
// Errors: the WAV reader and writer throw AudioError with a message that names the file
// and says what to change; nothing is half-loaded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantage::audio {

class AudioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AudioClip {
 public:
  // `samples` holds frames of `channels` interleaved samples. Throws AudioError when the
  // rate is outside 8000..192000 Hz, channels is not 1 or 2, the sample count is not a
  // whole number of frames, or there are no frames at all.
  AudioClip(std::string name, int sample_rate, int channels, std::vector<std::int16_t> samples);
  // What `decoded` is, without its samples: for a clip whose samples went to a backend.
  static std::shared_ptr<const AudioClip> Described(const AudioClip& decoded);

  // The path it was read from, or the name given to an in-memory clip.
  const std::string& Name() const { return name_; }
  int SampleRate() const { return sample_rate_; }
  int Channels() const { return channels_; }
  std::size_t FrameCount() const { return frame_count_; }
  double LengthSeconds() const { return static_cast<double>(FrameCount()) / sample_rate_; }
  const std::vector<std::int16_t>& Samples() const { return samples_; }
  bool HasSamples() const { return !samples_.empty(); }

 private:
  struct DescriptionOnly {};
  AudioClip(DescriptionOnly, std::string name, int sample_rate, int channels, std::size_t frame_count)
      : name_(std::move(name)), sample_rate_(sample_rate), channels_(channels), frame_count_(frame_count) {}

  std::string name_;
  int sample_rate_;
  int channels_;
  std::size_t frame_count_ = 0;
  std::vector<std::int16_t> samples_;
};

// Parses a RIFF/WAVE image holding 16-bit PCM, mono or stereo (plain PCM or the
// extensible header with a PCM sub-format). Chunks other than "fmt " and "data" are
// skipped. `name` is used in error messages and becomes the clip's name.
std::shared_ptr<const AudioClip> ParseWav(const std::string& name, std::span<const std::uint8_t> bytes);

// Reads and parses the file at `path`.
std::shared_ptr<const AudioClip> ReadWavFile(const std::string& path);

// The canonical 44-byte-header WAV image of `clip`.
std::vector<std::uint8_t> EncodeWav(const AudioClip& clip);

// Writes EncodeWav(clip) to `path`, replacing the file.
void WriteWavFile(const std::string& path, const AudioClip& clip);

}  // namespace vantage::audio
