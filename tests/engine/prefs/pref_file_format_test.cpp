// The save format must turn every torn or altered file into a refusal, never into a quietly
// different set of values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/prefs/pref_file_format.h"

namespace vantage {
namespace {

// Covers what could confuse a line-based text format: an empty key, a digit string too long for an
// integer, a negative number, line ends, control bytes and a backslash followed by x20.
const std::map<std::string, PrefValue>& Sample() {
  static const std::map<std::string, PrefValue> sample = {
      {"", std::string("empty key")},
      {"QV_Sound", 1},
      {"ZR_GunUnlocked", std::string("10000000000000000000")},
      {"ZR_TotalCoins", -123456},
      {"odd key\n\t\\", std::string("val ue\x01\x7f\\x20 ünï")},
  };
  return sample;
}

TEST(PrefFileFormat, RoundTripsAndWritesReadableText) {
  const std::string bytes = EncodePrefFile(Sample());
  std::map<std::string, PrefValue> decoded;
  std::string error;
  ASSERT_TRUE(DecodePrefFile(bytes, decoded, error)) << error;
  EXPECT_EQ(decoded, Sample());
  EXPECT_THAT(bytes, ::testing::StartsWith("vantage-prefs 1 "));
  EXPECT_THAT(bytes, ::testing::HasSubstr("\ni ZR_TotalCoins -123456\n"));
  // Spaces and control bytes become \x and two hex digits, a backslash is doubled and the accented
  // letters stay as they are. The value's own \x20 is written \\x20, so it cannot come back as a
  // space.
  EXPECT_THAT(bytes, ::testing::HasSubstr("\ns odd\\x20key\\x0a\\x09\\\\ val\\x20ue\\x01\\x7f\\\\x20\\x20ünï\n"));
}

TEST(PrefFileFormat, EmptyTableIsAValidFile) {
  // Starts with an entry to show that decoding replaces the table instead of adding to it.
  std::map<std::string, PrefValue> decoded = {{"stale", 1}};
  std::string error;
  ASSERT_TRUE(DecodePrefFile(EncodePrefFile({}), decoded, error)) << error;
  EXPECT_TRUE(decoded.empty());
}

TEST(PrefFileFormat, EveryTruncationIsRefused) {
  const std::string bytes = EncodePrefFile(Sample());
  // The last length tried drops only the final line end.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    std::map<std::string, PrefValue> decoded;
    std::string error;
    EXPECT_FALSE(DecodePrefFile(bytes.substr(0, length), decoded, error)) << "length " << length;
    EXPECT_TRUE(decoded.empty());
    EXPECT_FALSE(error.empty());
  }
}

TEST(PrefFileFormat, EverySingleBitFlipIsRefused) {
  const std::string bytes = EncodePrefFile(Sample());
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // Header bytes are flipped too. Where the checksum has a hex letter, bit 5 turns 'a' into 'A',
    // which must be refused although it spells the same number.
    for (int bit = 0; bit < 8; ++bit) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
      std::map<std::string, PrefValue> decoded;
      std::string error;
      EXPECT_FALSE(DecodePrefFile(damaged, decoded, error)) << "byte " << at << " bit " << bit;
    }
  }
}

// Files whose checksum is right but whose body breaks the rules: a buggy or foreign writer.
std::string WithValidHeader(const std::string& body) {
  const std::string good = EncodePrefFile({});
  std::string crc(8, '0');
  const char* hex = "0123456789abcdef";
  // Fills from the right, four bits at a time and keeping leading zeros: for 0xCBF43926, i = 0
  // puts 6 in crc[7], and the result is cbf43926.
  for (int i = 0; i < 8; ++i) crc[7 - i] = hex[(Crc32(body) >> (4 * i)) & 0xF];
  return "vantage-prefs 1 " + std::to_string(body.size()) + " " + crc + "\n" + body;
}

TEST(PrefFileFormat, WellSealedButMalformedBodiesAreRefused) {
  // Length and checksum are right in each case, so the refusal has to come from the body rules. A
  // value has one accepted spelling: 01 and -0 are refused, and 2147483648 is one past the largest
  // 32-bit integer.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"i a 1\ni a 2\n", "repeats a key"},
      {"i b 1\ni a 2\n", "out of key order"},
      {"i a 2147483648\n", "unreadable integer"},
      {"i a 01\n", "unreadable integer"},
      {"i a -0\n", "unreadable integer"},
      {"i a \n", "unreadable integer"},
      {"s a b c\n", "three fields"},
      {"s a\n", "three fields"},
      {"x a b\n", "unknown kind"},
      {"s a \\q\n", "badly escaped text"},
      {"s a \\x4\n", "badly escaped text"},
      {"s a \\x41\n", "badly escaped text"},  // 'A' is never escaped by the writer
      {"s a\tb c\n", "badly escaped key"},
      {"s a b", "no line end"},
  };
  for (const auto& [body, reason] : cases) {
    std::map<std::string, PrefValue> decoded;
    std::string error;
    EXPECT_FALSE(DecodePrefFile(WithValidHeader(body), decoded, error)) << body;
    EXPECT_THAT(error, ::testing::HasSubstr(reason)) << body;
    // The first case opens with a good line, yet its entry must not reach the caller.
    EXPECT_TRUE(decoded.empty()) << body;
  }
  std::map<std::string, PrefValue> decoded;
  std::string error;
  // The space after b makes an empty third field, so this is an empty string, whereas "s a"
  // without it has only two fields.
  EXPECT_TRUE(DecodePrefFile(WithValidHeader("i a -5\ns b \n"), decoded, error)) << error;
}

TEST(PrefFileFormat, Crc32MatchesTheStandardCheckValue) {
  // Pins the CRC variant; with another one, files already written would be refused.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
}

}  // namespace
}  // namespace vantage
