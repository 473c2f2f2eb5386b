#pragma once
// The on-disk form of the preference store, kept apart from the file handling so the
// format can be tested byte by byte and so other writers (tools, tests) produce exactly
// what the store reads.
//
// A file is one header line followed by a body:
//
//   vantage-prefs 1 <body bytes> <crc32 of body, 8 lowercase hex digits>\n
//   i <key> <decimal int32>\n
//   s <key> <text>\n
//   ...
//
// Keys and texts are escaped so that any bytes survive: '\' becomes "\\", and space,
// control bytes and DEL become "\xHH". Bytes 0x80 and above are written as they are, so
// UTF-8 stays readable. An empty key or text is an empty field. Entries are in key order
// and a key appears once. The length and the checksum catch truncation, torn writes and
// stray edits; anything that does not parse exactly is damage, never a partial result.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/prefs/pref_store.h"

namespace vantage {

// Files larger than this are refused as damaged rather than read into memory: no real
// save comes near it, and a runaway file must not take the game down with it.
inline constexpr std::size_t kMaxPrefFileBytes = 16u * 1024u * 1024u;

std::uint32_t Crc32(std::string_view bytes);

std::string EncodePrefFile(const std::map<std::string, PrefValue>& entries);

// Parses `bytes` into `entries` (cleared first). On damage returns false, leaves `entries`
// empty and says in `error` what is wrong, in words fit for a log line.
bool DecodePrefFile(std::string_view bytes, std::map<std::string, PrefValue>& entries,
                    std::string& error);

}  // namespace vantage
