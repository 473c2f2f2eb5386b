#pragma once
// Lookup rules shared by every store, so the memory and file stores cannot drift apart on
// what a missing key or a value of the other kind reads as. Internal to engine/prefs.
#include <cstdint>
#include <map>
#include <string>

#include "engine/prefs/pref_store.h"

namespace vantage::prefs_detail {

using PrefTable = std::map<std::string, PrefValue>;

inline std::int32_t ReadInt(const PrefTable& table, const std::string& key, std::int32_t fallback) {
  const auto it = table.find(key);
  if (it == table.end()) return fallback;
  const auto* number = std::get_if<std::int32_t>(&it->second);
  return number ? *number : fallback;
}

inline std::string ReadString(const PrefTable& table, const std::string& key,
                              const std::string& fallback) {
  const auto it = table.find(key);
  if (it == table.end()) return fallback;
  const auto* text = std::get_if<std::string>(&it->second);
  return text ? *text : fallback;
}

// Stores `value` under `key`, replacing a value of either kind. Returns whether the table
// changed, so a file store can skip rewriting a save that already says this.
inline bool Assign(PrefTable& table, const std::string& key, PrefValue value) {
  const auto it = table.find(key);
  if (it == table.end()) {
    table.emplace(key, std::move(value));
    return true;
  }
  if (it->second == value) return false;
  it->second = std::move(value);
  return true;
}

}  // namespace vantage::prefs_detail
