/*
 * Keeps preferences in one in-memory map that goes away with the object, with reads and writes of
 * values going through the shared table helpers and the base class defaults serving for status and
 * waiting.
 */
#include "engine/prefs/pref_store.h"
#include "engine/prefs/pref_table.h"

namespace vantage {
namespace {

class MemoryPrefStore final : public PrefStore {
 public:
  std::int32_t GetInt(const std::string& key, std::int32_t fallback) const override {
    return prefs_detail::ReadInt(table_, key, fallback);
  }
  std::string GetString(const std::string& key, const std::string& fallback) const override {
    return prefs_detail::ReadString(table_, key, fallback);
  }
  bool HasKey(const std::string& key) const override { return table_.count(key) != 0; }
  void SetInt(const std::string& key, std::int32_t value) override {
    // Whether the table changed is of no interest here: with no file behind it, no save depends on
    // the answer.
    prefs_detail::Assign(table_, key, value);
  }
  void SetString(const std::string& key, const std::string& value) override {
    prefs_detail::Assign(table_, key, value);
  }
  void DeleteKey(const std::string& key) override { table_.erase(key); }
  std::map<std::string, PrefValue> Snapshot() const override { return table_; }

 private:
  prefs_detail::PrefTable table_;
};

}  // namespace

std::unique_ptr<PrefStore> MakeMemoryPrefStore() { return std::make_unique<MemoryPrefStore>(); }

}  // namespace vantage
