/*
 * Turns WAV bytes into 16-bit clips and clips back into WAV bytes. ReadWavFile loads a file and
 * hands it to ParseWav, which walks the chunks, has ParseFormat check the format and builds an
 * AudioClip; EncodeWav and WriteWavFile go the other way. The AudioClip constructor checks rate,
 * channels and sample count itself, so clips made from raw samples keep the same rules. Bad input
 * ends in Fail, which throws an AudioError that starts with the clip's name or path.
 */
#include "engine/audio/audio_clip.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace vantage::audio {
namespace {

// These limits hold both for parsed files and for clips built from samples.
constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 192000;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// A clip larger than this is certainly not one of ours and most likely a corrupt size field.
constexpr std::uint32_t kMaxDataBytes = 64u * 1024u * 1024u;

// Little-endian: the bytes 0x44 0xAC give 0xAC44, or 44100. There is no bounds check here, so
// callers make sure that the bytes exist.
std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
  // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Compares exactly four bytes without a terminator, so short tags need their padding space, as in
// "fmt ".
bool TagIs(std::span<const std::uint8_t> b, std::size_t at, const char* tag) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

[[noreturn]] void Fail(const std::string& name, const std::string& what) {
  throw AudioError(name + ": " + what);
}

struct Format {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t block_align = 0;
};

// Takes the body of the chunk, without its 8-byte header. The byte rate at offset 8 is not read;
// the block alignment is checked instead.
Format ParseFormat(const std::string& name, std::span<const std::uint8_t> chunk) {
  if (chunk.size() < 16) Fail(name, "the \"fmt \" chunk is shorter than 16 bytes; the file is damaged");
  std::uint16_t tag = ReadU16(chunk, 0);
  Format f;
  f.channels = ReadU16(chunk, 2);
  f.sample_rate = ReadU32(chunk, 4);
  f.block_align = ReadU16(chunk, 12);
  const std::uint16_t bits = ReadU16(chunk, 14);
  if (tag == kFormatExtensible) {
    // The sub-format GUID starts with the plain format tag.
    if (chunk.size() < 40) Fail(name, "the extensible \"fmt \" chunk is shorter than 40 bytes; the file is damaged");
    // From here on the sub-format stands in for the tag, so extensible files pass through the same
    // checks as plain ones.
    tag = ReadU16(chunk, 24);
  }
  if (tag != kFormatPcm) {
    Fail(name, "sample format " + std::to_string(tag) +
                   " is not supported; save it as 16-bit PCM (e.g. sox in.wav -b 16 -e signed out.wav)");
  }
  if (bits != 16) {
    Fail(name, std::to_string(bits) + "-bit samples are not supported; save it as 16-bit PCM");
  }
  if (f.channels != 1 && f.channels != 2) {
    Fail(name, std::to_string(f.channels) + " channels are not supported; save it as mono or stereo");
  }
  if (f.sample_rate < kMinSampleRate || f.sample_rate > kMaxSampleRate) {
    Fail(name, "sample rate " + std::to_string(f.sample_rate) + " Hz is outside " +
                   std::to_string(kMinSampleRate) + ".." + std::to_string(kMaxSampleRate) + " Hz");
  }
  // Must be 2 for mono and 4 for stereo. ParseWav divides by this value, so the check also keeps
  // zero out.
  if (f.block_align != f.channels * 2) {
    Fail(name, "block alignment " + std::to_string(f.block_align) + " does not match " +
                   std::to_string(f.channels) + " channels of 16 bits; the header is damaged");
  }
  return f;
}

// Writes little-endian fields into a buffer sized up front.
class ByteWriter {
 public:
  // The writes neither grow the buffer nor check its end, so the size must cover everything
  // written.
  explicit ByteWriter(std::size_t size) : bytes_(size) {}
  void U16(std::uint16_t v) {
    bytes_[at_++] = static_cast<std::uint8_t>(v & 0xFF);
    bytes_[at_++] = static_cast<std::uint8_t>(v >> 8);
  }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at_++] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
  }
  void Tag(const char* tag) {
    for (int i = 0; i < 4; ++i) bytes_[at_++] = static_cast<std::uint8_t>(tag[i]);
  }
  // Moves the buffer out, so the writer is finished after this call.
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

AudioClip::AudioClip(std::string name, int sample_rate, int channels, std::vector<std::int16_t> samples)
    : name_(std::move(name)), sample_rate_(sample_rate), channels_(channels), samples_(std::move(samples)) {
  if (sample_rate_ < kMinSampleRate || sample_rate_ > kMaxSampleRate) {
    Fail(name_, "sample rate " + std::to_string(sample_rate_) + " Hz is outside " +
                    std::to_string(kMinSampleRate) + ".." + std::to_string(kMaxSampleRate) + " Hz");
  }
  // Has to come before the frame check, where a channel count of 0 would divide by zero.
  if (channels_ != 1 && channels_ != 2) Fail(name_, "a clip has 1 or 2 channels, not " + std::to_string(channels_));
  // Five samples in stereo, for example, would leave half a frame.
  if (samples_.size() % static_cast<std::size_t>(channels_) != 0) {
    Fail(name_, "the sample count is not a whole number of " + std::to_string(channels_) + "-channel frames");
  }
  // An empty list passes the check above, as 0 is a multiple of any channel count, so it needs its
  // own.
  if (samples_.empty()) Fail(name_, "the clip holds no samples");
  // A frame is one sample per channel: 88200 stereo samples make 44100 frames.
  frame_count_ = samples_.size() / static_cast<std::size_t>(channels_);
}

// Keeps name, rate, channels and frame count but passes no samples on. The constructor above would
// reject a clip without samples, so this one goes through the DescriptionOnly form.
std::shared_ptr<const AudioClip> AudioClip::Described(const AudioClip& decoded) {
  return std::shared_ptr<const AudioClip>(
      new AudioClip(DescriptionOnly{}, decoded.name_, decoded.sample_rate_, decoded.channels_, decoded.frame_count_));
}

std::shared_ptr<const AudioClip> ParseWav(const std::string& name, std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12) Fail(name, "too short to be a WAV file (" + std::to_string(bytes.size()) + " bytes)");
  if (!TagIs(bytes, 0, "RIFF") || !TagIs(bytes, 8, "WAVE")) {
    Fail(name, "not a WAV file (no RIFF/WAVE header); save it as a 16-bit PCM .wav");
  }
  // The chunks may come in either order, so the checks that need both wait until the loop is done.
  std::optional<Format> format;
  std::span<const std::uint8_t> data;
  bool have_data = false;
  std::size_t at = 12;
  // Needs a whole 8-byte chunk header; fewer bytes at the end are ignored. A 5-byte body at offset
  // 20 puts the next header at 26, after one byte of padding. If the last chunk lacks its padding,
  // the position lands one past the end and the loop stops.
  while (at + 8 <= bytes.size()) {
    const std::uint32_t size = ReadU32(bytes, at + 4);
    const std::size_t body = at + 8;
    const bool is_data = TagIs(bytes, at, "data");
    // Compared with what remains rather than added to the position, so a huge size cannot
    // overflow. The loop condition keeps the subtraction from going below zero.
    if (size > bytes.size() - body) {
      Fail(name, "chunk \"" + std::string(reinterpret_cast<const char*>(bytes.data() + at), 4) + "\" claims " +
                     std::to_string(size) + " bytes but only " + std::to_string(bytes.size() - body) +
                     " remain; the file is truncated");
    }
    if (TagIs(bytes, at, "fmt ")) {
      format = ParseFormat(name, bytes.subspan(body, size));
    } else if (is_data) {
      if (size > kMaxDataBytes) Fail(name, "the sample data is larger than 64 MB; use a shorter clip");
      // Only a view into the caller's bytes; the samples are copied out further down.
      data = bytes.subspan(body, size);
      have_data = true;
    }
    // Chunks are padded to an even length.
    at = body + size + (size & 1u);
  }
  if (!format) Fail(name, "no \"fmt \" chunk; the file is damaged or not a PCM WAV");
  if (!have_data) Fail(name, "no \"data\" chunk; the file holds no samples");
  if (data.size() % format->block_align != 0) {
    Fail(name, "the data chunk (" + std::to_string(data.size()) + " bytes) is not a whole number of " +
                   std::to_string(format->block_align) + "-byte frames; the file is truncated");
  }
  if (data.empty()) Fail(name, "the data chunk is empty; the clip holds no samples");
  // The block alignment is 2 or 4, so whole frames always give an even byte count here.
  std::vector<std::int16_t> samples(data.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(ReadU16(data, 2 * i));
  return std::make_shared<const AudioClip>(name, static_cast<int>(format->sample_rate), format->channels,
                                           std::move(samples));
}

// The path doubles as the clip's name, so parse errors name the file.
std::shared_ptr<const AudioClip> ReadWavFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "cannot open the sound file; check that it exists under assets/sounds and is readable");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Fail(path, "reading the sound file failed");
  return ParseWav(path, bytes);
}

std::vector<std::uint8_t> EncodeWav(const AudioClip& clip) {
  const auto data_bytes = static_cast<std::uint32_t>(clip.Samples().size() * 2);
  const auto channels = static_cast<std::uint16_t>(clip.Channels());
  const auto rate = static_cast<std::uint32_t>(clip.SampleRate());
  // The header takes 44 bytes: 12 for RIFF/WAVE, 24 for the "fmt " chunk and 8 for the "data"
  // chunk header.
  ByteWriter out(44 + static_cast<std::size_t>(data_bytes));
  out.Tag("RIFF");
  // Counts everything after this field: the 44 header bytes less the first 8, plus the samples.
  out.U32(36 + data_bytes);
  out.Tag("WAVE");
  out.Tag("fmt ");
  out.U32(16);
  out.U16(kFormatPcm);
  out.U16(channels);
  out.U32(rate);
  // Bytes per second: 48000 Hz in stereo gives 192000.
  out.U32(rate * channels * 2);
  out.U16(static_cast<std::uint16_t>(channels * 2));
  out.U16(16);
  out.Tag("data");
  out.U32(data_bytes);
  // The cast keeps the bit pattern, so -1 is written as 0xFFFF and ParseWav reads it back as -1.
  // Two bytes a sample keep the chunk even, so no padding is needed.
  for (std::int16_t s : clip.Samples()) out.U16(static_cast<std::uint16_t>(s));
  return out.Take();
}

void WriteWavFile(const std::string& path, const AudioClip& clip) {
  // Encoded before the file is opened, so a failure here does not empty an existing file.
  const std::vector<std::uint8_t> bytes = EncodeWav(clip);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) Fail(path, "cannot create the file; check that its folder exists and is writable");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Pushes out buffered bytes now, so that a failed write shows in the check below; the destructor
  // would not report it.
  out.flush();
  if (!out) Fail(path, "writing the file failed (disk full?)");
}

}  // namespace vantage::audio
