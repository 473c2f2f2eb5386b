/*
 * Turns a preference table into the bytes of a save file and back, refusing input that strays from
 * what the writer would produce. Encoding builds the escaped body first, because the header in
 * front of it carries the body's length and checksum. Decoding goes the other way: version, length
 * and checksum are checked before a single entry is parsed. Both directions share one escape rule
 * and one checksum function, so a change to either changes the file format.
 */
#include "engine/prefs/pref_file_format.h"

#include <array>
#include <charconv>
#include <iterator>
#include <string>
#include <system_error>

namespace vantage {
namespace {

constexpr std::string_view kMagic = "vantage-prefs";
constexpr int kFormatVersion = 1;

// Each entry is the checksum step for one byte value, worked out bit by bit from the low end, so
// Crc32 can take a whole byte per lookup. It runs at compile time.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

constexpr char kHex[] = "0123456789abcdef";

// Space and newline must be covered here, because the body uses them raw as field and line
// separators.
bool NeedsEscape(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '\\'; }

void AppendEscaped(std::string& out, std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (NeedsEscape(c)) {
      out += "\\x";
      // High half first: a space is byte 0x20, so the key "a b" is written as a\x20b.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is never written, so it is damage
}

// Strict inverse of AppendEscaped: a raw byte that would have been escaped is damage too,
// so one text has exactly one spelling and a flipped bit cannot slip through as a value.
bool Unescape(std::string_view field, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c != '\\') {
      if (NeedsEscape(c)) return false;
      out += field[i];
      continue;
    }
    if (i + 1 < field.size() && field[i + 1] == '\\') {
      out += '\\';
      i += 1;
      continue;
    }
    // A hex escape takes four characters, so index i + 3 must exist; a field ending in \x2 is
    // refused before anything is read past its end.
    if (i + 3 >= field.size() || field[i + 1] != 'x') return false;
    const int hi = HexDigit(field[i + 2]);
    const int lo = HexDigit(field[i + 3]);
    if (hi < 0 || lo < 0) return false;
    const auto byte = static_cast<unsigned char>(hi * 16 + lo);
    // Refuses escapes the writer would not use: \x41, since "A" is written raw, and \x5c, since a
    // backslash is doubled.
    if (!NeedsEscape(byte) || byte == '\\') return false;
    out += static_cast<char>(byte);
    i += 3;
  }
  return true;
}

template <typename Int>
bool ParseDecimal(std::string_view text, Int& value) {
  if (text.empty()) return false;
  // from_chars accepts "-0" and leading zeros; the writer never produces them.
  if (text.size() > 1 && (text[0] == '0' || (text[0] == '-' && text[1] == '0'))) return false;
  const auto* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // Overflow sets the error code and trailing characters leave ptr short of the end, so for an
  // int32 both 2147483648 and 12x fail.
  return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

// The usual CRC-32, with all bits set at the start and inverted at the end; empty input gives 0.
std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string EncodePrefFile(const std::map<std::string, PrefValue>& entries) {
  std::string body;
  // The map iterates in ascending key order, which is the order DecodePrefFile insists on.
  for (const auto& [key, value] : entries) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
      body += "i ";
      AppendEscaped(body, key);
      body += ' ';
      body += std::to_string(*number);
    } else {
      body += "s ";
      AppendEscaped(body, key);
      body += ' ';
      AppendEscaped(body, std::get<std::string>(value));
    }
    body += '\n';
  }
  const std::uint32_t crc = Crc32(body);
  std::string crc_hex(8, '0');
  // Fills from the right, lowest four bits first, so leading zeros stay: 0x1A becomes 0000001a.
  for (int i = 7, shift = 0; i >= 0; --i, shift += 4) crc_hex[i] = kHex[(crc >> shift) & 0xFu];

  std::string file;
  // The header takes 26 bytes plus the digits of the length, at most 46 for a 64-bit size, so 48
  // avoids a second allocation.
  file.reserve(body.size() + 48);
  file += kMagic;
  file += ' ';
  file += std::to_string(kFormatVersion);
  file += ' ';
  file += std::to_string(body.size());
  file += ' ';
  file += crc_hex;
  file += '\n';
  file += body;
  return file;
}

bool DecodePrefFile(std::string_view bytes, std::map<std::string, PrefValue>& entries,
                    std::string& error) {
  entries.clear();
  // Every refusal goes through here, so entries already parsed are dropped too.
  auto fail = [&](std::string why) {
    entries.clear();
    error = std::move(why);
    return false;
  };
  if (bytes.empty()) return fail("the file is empty");
  if (bytes.size() > kMaxPrefFileBytes) return fail("the file is larger than any save can be");

  const std::size_t header_end = bytes.find('\n');
  if (header_end == std::string_view::npos) return fail("the header line is cut off");
  const std::string_view header = bytes.substr(0, header_end);
  const std::string_view body = bytes.substr(header_end + 1);

  // Header fields: magic, version, body length, checksum.
  std::string_view fields[4];
  std::size_t count = 0;
  // The <= lets a trailing space yield a final empty field, which then counts towards the four.
  for (std::size_t start = 0; start <= header.size();) {
    const std::size_t space = header.find(' ', start);
    const std::size_t stop = space == std::string_view::npos ? header.size() : space;
    if (count == 4) return fail("the header line has extra fields");
    fields[count++] = header.substr(start, stop - start);
    start = stop + 1;
  }
  if (count != 4 || fields[0] != kMagic) return fail("it is not a preference file (bad header)");
  int version = 0;
  if (!ParseDecimal(fields[1], version)) return fail("the header's format version is unreadable");
  // Checked before length and checksum, so a file of another version is reported as that and not
  // as damage.
  if (version != kFormatVersion) {
    return fail("it uses format version " + std::to_string(version) + ", this build reads " +
                std::to_string(kFormatVersion));
  }
  std::uint64_t length = 0;
  if (!ParseDecimal(fields[2], length)) return fail("the header's body length is unreadable");
  if (length != body.size()) {
    return fail("the body is " + std::to_string(body.size()) + " bytes, the header says " +
                std::to_string(length) + " (truncated or torn write)");
  }
  std::uint32_t stored_crc = 0;
  if (fields[3].size() != 8) return fail("the header's checksum is unreadable");
  for (char c : fields[3]) {
    const int digit = HexDigit(c);
    if (digit < 0) return fail("the header's checksum is unreadable");
    stored_crc = (stored_crc << 4) | static_cast<std::uint32_t>(digit);
  }
  if (Crc32(body) != stored_crc) return fail("the checksum does not match the contents");

  // The checksum passed, so anything below is a writer bug or a forged file; still refuse
  // it whole rather than keep half of it.
  std::size_t line_number = 1;
  std::string key;
  std::string text;
  // An empty body skips the loop and decodes to an empty table, which is how a store without keys
  // is saved.
  for (std::size_t start = 0; start < body.size(); ++line_number) {
    const std::size_t newline = body.find('\n', start);
    if (newline == std::string_view::npos) return fail("the last entry has no line end");
    const std::string_view line = body.substr(start, newline - start);
    start = newline + 1;
    const std::string where = "entry " + std::to_string(line_number);

    const std::size_t first = line.find(' ');
    const std::size_t second =
        first == std::string_view::npos ? first : line.find(' ', first + 1);
    // Exactly two spaces are required. An empty key still fits: "i  5" has its spaces at 1 and 2,
    // giving a key field of length 0.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
      return fail(where + " does not have three fields");
    }
    const std::string_view kind = line.substr(0, first);
    const std::string_view key_field = line.substr(first + 1, second - first - 1);
    const std::string_view value_field = line.substr(second + 1);
    if (!Unescape(key_field, key)) return fail(where + " has a badly escaped key");
    // Compares unescaped keys, as the map does: "a b" sorts before "aZ", though its escaped form
    // would sort after. Strict order also rules out duplicates and makes the end the right
    // insertion hint below.
    if (!entries.empty() && !(std::prev(entries.end())->first < key)) {
      return fail(where + " is out of key order or repeats a key");
    }
    if (kind == "i") {
      std::int32_t number = 0;
      if (!ParseDecimal(value_field, number)) return fail(where + " has an unreadable integer");
      entries.emplace_hint(entries.end(), key, number);
    } else if (kind == "s") {
      if (!Unescape(value_field, text)) return fail(where + " has a badly escaped text");
      entries.emplace_hint(entries.end(), key, text);
    } else {
      return fail(where + " has an unknown kind");
    }
  }
  error.clear();
  return true;
}

}  // namespace vantage
