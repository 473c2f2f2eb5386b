/*
 * Checks reading and writing of WAV data and the rules an AudioClip puts on its samples. The
 * helpers build files byte by byte: FmtBody and Samples make chunk bodies, Chunk adds a tag and a
 * size, and Riff wraps the chunks into a file. Building them by hand lets a test change one header
 * field or declare a wrong size, which EncodeWav is not used for here. The bytes go to ParseWav,
 * which returns a clip or throws an AudioError whose text must name both the file and the problem.
 */
#include "engine/audio/audio_clip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vantage::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;

// WAV numbers are little-endian, so the low byte goes first: 0xFFFE is written as FE FF.
void PutU16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Shifts by 0, 8, 16 and 24 bits give the low byte first: 44100, or 0xAC44, becomes 44 AC 00 00.
void PutU32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Exactly four characters are read, so shorter tags need padding, as in "fmt " with its trailing
// space.
void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// The defaults describe a valid 16-bit mono PCM file. Nothing derives align from the other fields,
// so a test that changes channels or bits must set it too: it is channels * bits / 8, here 2.
struct FmtFields {
  std::uint16_t tag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 44100;
  std::uint16_t bits = 16;
  std::uint16_t align = 2;
  bool extensible = false;
};

Bytes FmtBody(const FmtFields& f) {
  Bytes b;
  // In the extensible form this field holds only the marker 0xFFFE; the real format tag moves into
  // the sub-format below.
  PutU16(b, f.extensible ? 0xFFFE : f.tag);
  PutU16(b, f.channels);
  PutU32(b, f.rate);
  // Bytes per second, 44100 * 2 = 88200 with the defaults.
  PutU32(b, f.rate * f.align);
  PutU16(b, f.align);
  PutU16(b, f.bits);
  if (f.extensible) {
    // The 22 bytes counted here are 2 for the valid bits, 4 for the channel mask and 16 for the
    // sub-format.
    PutU16(b, 22);        // extension size
    PutU16(b, f.bits);    // valid bits
    PutU32(b, 0);         // channel mask
    PutU16(b, f.tag);     // sub-format GUID, first two bytes are the format tag
    for (int i = 0; i < 14; ++i) b.push_back(0);
  }
  return b;
}

// A chunk whose declared size can differ from its body, to make damaged files.
Bytes Chunk(const char* tag, const Bytes& body, std::int64_t declared = -1) {
  Bytes b;
  PutTag(b, tag);
  // A negative declared size means the true body size is written.
  PutU32(b, static_cast<std::uint32_t>(declared < 0 ? static_cast<std::int64_t>(body.size()) : declared));
  b.insert(b.end(), body.begin(), body.end());
  // Chunks start on even offsets, and the pad byte is not counted in the size. With an explicit
  // size no pad is added, so the bytes stay exactly as the test gave them.
  if (body.size() % 2 == 1 && declared < 0) b.push_back(0);
  return b;
}

Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body;
  PutTag(body, "WAVE");
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  PutTag(b, "RIFF");
  // The RIFF size covers the "WAVE" tag and the chunks, but not the 8 bytes of tag and size in
  // front of them.
  PutU32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Samples(const std::vector<std::int16_t>& s) {
  Bytes b;
  // The cast keeps the two's complement bits, so -1 is stored as FF FF.
  for (std::int16_t v : s) PutU16(b, static_cast<std::uint16_t>(v));
  return b;
}

TEST(WavReader, EncodedClipsReadBackUnchanged) {
  const struct {
    int rate;
    int channels;
    std::vector<std::int16_t> samples;
  } cases[] = {
      {44100, 1, {0, 1, -1, 32767, -32768, 1234}},
      {22050, 2, {5, -5, 32767, -32768}},
  };
  for (const auto& c : cases) {
    // The samples include both ends of the 16-bit range, where a scaling or sign error would show
    // first.
    const AudioClip clip("clip.wav", c.rate, c.channels, c.samples);
    const auto back = ParseWav("clip.wav", EncodeWav(clip));
    EXPECT_EQ(back->SampleRate(), c.rate);
    EXPECT_EQ(back->Channels(), c.channels);
    EXPECT_EQ(back->Samples(), c.samples);
    EXPECT_EQ(back->FrameCount(), c.samples.size() / static_cast<std::size_t>(c.channels));
  }
}

TEST(WavReader, SkipsForeignChunksAndReadsTheExtensibleHeader) {
  FmtFields fmt;
  fmt.channels = 2;
  fmt.align = 4;
  fmt.extensible = true;
  const std::vector<std::int16_t> samples = {100, -100, 200, -200};
  // An odd-sized chunk before the data checks the pad byte is skipped too.
  const Bytes wav = Riff({Chunk("LIST", Bytes{'a', 'b', 'c'}), Chunk("fmt ", FmtBody(fmt)),
                          Chunk("fact", Bytes{1, 0, 0, 0}), Chunk("data", Samples(samples))});
  const auto clip = ParseWav("ext.wav", wav);
  EXPECT_EQ(clip->Channels(), 2);
  EXPECT_EQ(clip->Samples(), samples);
  // Four samples in two channels are two frames, hence 2 / 44100 s.
  EXPECT_DOUBLE_EQ(clip->LengthSeconds(), 2.0 / 44100);
}

TEST(WavReader, RejectsUnusableFilesNamingTheFileAndTheProblem) {
  const Bytes good_data = Samples({1, 2, 3, 4});
  // Builds a file that is well formed except for what the given fields change, so a rejection can
  // be put down to them.
  auto with_fmt = [&](FmtFields f) { return Riff({Chunk("fmt ", FmtBody(f)), Chunk("data", good_data)}); };
  FmtFields eight_bit;
  eight_bit.bits = 8;
  eight_bit.align = 1;
  FmtFields float_samples;
  float_samples.tag = 3;
  // Shows that the format is judged by the sub-format tag, since the message must say 3 and not
  // 0xFFFE.
  FmtFields extensible_float = float_samples;
  extensible_float.extensible = true;
  FmtFields three_channels;
  three_channels.channels = 3;
  // Three 16-bit channels really take 6 bytes, so the block alignment is consistent and the
  // channel count is what gets reported.
  three_channels.align = 6;
  FmtFields slow;
  slow.rate = 4000;
  FmtFields bad_align;
  bad_align.align = 4;
  // The data chunk claims 400 bytes but only 8 follow.
  Bytes truncated = Riff({Chunk("fmt ", FmtBody({})), Chunk("data", good_data, 400)});

  const struct {
    const char* what;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"too short", Bytes{'R', 'I', 'F', 'F'}, "too short"},
      {"not riff", Bytes(64, 'x'), "not a WAV file"},
      {"8-bit", with_fmt(eight_bit), "8-bit samples"},
      {"float", with_fmt(float_samples), "sample format 3"},
      {"extensible float", with_fmt(extensible_float), "sample format 3"},
      {"3 channels", with_fmt(three_channels), "3 channels"},
      {"4 kHz", with_fmt(slow), "4000 Hz"},
      {"bad block align", with_fmt(bad_align), "block alignment"},
      {"short fmt", Riff({Chunk("fmt ", Bytes(10, 0)), Chunk("data", good_data)}), "shorter than 16"},
      {"no fmt", Riff({Chunk("data", good_data)}), "no \"fmt \" chunk"},
      {"no data", Riff({Chunk("fmt ", FmtBody({}))}), "no \"data\" chunk"},
      {"empty data", Riff({Chunk("fmt ", FmtBody({})), Chunk("data", {})}), "empty"},
      {"half frame", Riff({Chunk("fmt ", FmtBody({})), Chunk("data", Bytes{1, 2, 3}, 3)}), "whole number"},
      {"truncated", truncated, "truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ParseWav("sounds/broken.wav", c.bytes);
      // Reached only if ParseWav returns normally, which would mean the damaged file was taken as
      // valid.
      ADD_FAILURE() << "accepted";
    } catch (const AudioError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("sounds/broken.wav"), std::string::npos) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

TEST(WavReader, FileRoundTripAndMissingFile) {
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "/vantage_audio_roundtrip.wav";
  const AudioClip clip("gen", 44100, 1, {7, -7, 70, -70});
  WriteWavFile(path, clip);
  EXPECT_EQ(ReadWavFile(path)->Samples(), clip.Samples());
  // The clip read back is named after its path, not after the "gen" it was written from.
  EXPECT_EQ(ReadWavFile(path)->Name(), path);
  std::filesystem::remove(path);

  const std::string missing = dir + "/no_such_sound.wav";
  try {
    ReadWavFile(missing);
    ADD_FAILURE() << "a missing file was read";
  } catch (const AudioError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  // Writing does not create missing folders; it throws the same error type as reading.
  EXPECT_THROW(WriteWavFile(dir + "/no_such_folder/x.wav", clip), AudioError);
}

TEST(AudioClip, RejectsMalformedSampleData) {
  EXPECT_THROW(AudioClip("c", 44100, 3, {1, 2, 3}), AudioError);
  // Three samples cannot be split into whole stereo frames.
  EXPECT_THROW(AudioClip("c", 44100, 2, {1, 2, 3}), AudioError);
  EXPECT_THROW(AudioClip("c", 44100, 1, {}), AudioError);
  EXPECT_THROW(AudioClip("c", 1000, 1, {1}), AudioError);
}

}  // namespace
}  // namespace vantage::audio
