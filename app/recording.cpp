/*
 * Converts a recorded run to and from JSON and supplies the clock such a run goes by. Write
 * serializes through ToJson, and FromJson checks the fields one after another, stopping at the
 * first bad one with a message about it. The save has two forms, readable JSON or the save file's
 * bytes in hexadecimal, and the reader accepts either. PeekScreenSize goes through the same full
 * check to get at a single value.
 */
#include "app/recording.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/content/json_file.h"
#include "engine/prefs/pref_file_format.h"

namespace vantage {
namespace {
using Json = nlohmann::json;

// A frame longer than this is no frame a run plays (the window caps its frames at 0.1 s).
constexpr double kLongestFrameSeconds = 1.0;
// The widest and tallest screen accepted, in pixels; a float holds whole numbers of this size
// exactly, which matters because Vec2 is filled from floats.
constexpr int kLargestScreen = 16384;

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: a byte of 0x80 or more could be negative as a plain char, and its
  // shift would index outside kDigits.
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Reads what Hex writes, so capital digits are refused, and so is an odd length. On false, out may
// hold the bytes read so far.
bool FromHex(const std::string& hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

Json SaveAsJson(const std::map<std::string, PrefValue>& save) {
  Json j = Json::object();
  for (const auto& [key, value] : save) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) j[key] = *number;
    else j[key] = std::get<std::string>(value);
  }
  return j;
}

// Takes only the two kinds of value a save holds. 2147483647 is the largest number accepted; 1.5,
// true and null are errors. On false, out keeps the keys read before the bad one.
bool ReadSave(const Json& j, std::map<std::string, PrefValue>& out, std::string& error) {
  out.clear();
  if (!j.is_object()) {
    error = "\"save\" is an object of keys and their numbers or texts";
    return false;
  }
  for (const auto& [key, value] : j.items()) {
    if (value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
        value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max()) {
      out[key] = static_cast<std::int32_t>(value.get<std::int64_t>());
    } else if (value.is_string()) {
      out[key] = value.get<std::string>();
    } else {
      error = "\"save\" key \"" + key + "\": a value is a whole number (32 bits) or a text";
      return false;
    }
  }
  return true;
}

}  // namespace

bool Recording::IsRecording(const Json& doc) { return doc.is_object() && doc.contains("recording"); }

Json Recording::ToJson() const {
  Json j = Json::object();
  j["recording"] = kFormat;
  j["seed"] = seed;
  j["level"] = level;
  j["clockStart"] = clock_start.ToText();
  Json saved = SaveAsJson(save);
  // A json value can be built from text that is not UTF-8, and only dump() throws on it. This
  // trial dump finds that out before the save is moved into j, where it would make the whole
  // recording fail to serialize.
  try {
    (void)saved.dump();
    j["save"] = std::move(saved);
  } catch (const Json::exception&) {
    // Not UTF-8: JSON cannot carry it as text, so the save file's own bytes go instead.
    j["saveFile"] = Hex(EncodePrefFile(save));
  }
  Json frames = Json::array();
  // A float widens exactly to the double that JSON stores, so FromJson gets the same frame length
  // back and the replay steps by the same amounts.
  for (float s : frame_seconds) frames.push_back(s);
  j["frameSeconds"] = std::move(frames);
  Json sizes = Json::array();
  for (const ScreenSize& s : screen_sizes)
    sizes.push_back({{"frame", s.frame}, {"width", static_cast<int>(s.size.x)}, {"height", static_cast<int>(s.size.y)}});
  j["screenSizes"] = std::move(sizes);
  Json input = Json::array();
  for (const ScriptedEvent& e : events) input.push_back(ScriptedInput::ToJson(e));
  j["events"] = std::move(input);
  return j;
}

// Starts from an empty Recording, so nothing from an earlier use of out survives. On false, out
// holds the fields read before the faulty one and should not be used.
bool Recording::FromJson(const Json& doc, Recording& out, std::string& error) {
  out = Recording{};
  if (!IsRecording(doc)) {
    error = "a recording is an object with \"recording\"";
    return false;
  }
  if (!doc["recording"].is_number_integer() || doc["recording"].get<std::int64_t>() != kFormat) {
    error = "\"recording\": this game reads recordings of format " + std::to_string(kFormat);
    return false;
  }
  // The JSON parser stores whole numbers of 0 or more as unsigned, so this test refuses negatives
  // and fractions while leaving the full 64-bit range to the seed.
  if (!doc.contains("seed") || !doc["seed"].is_number_unsigned()) {
    error = "\"seed\" is a whole number, 0 or more";
    return false;
  }
  out.seed = doc["seed"].get<std::uint64_t>();
  if (!doc.contains("level") || !doc["level"].is_number_integer() || doc["level"].get<std::int64_t>() < 0 ||
      doc["level"].get<std::int64_t>() > 1000) {
    error = "\"level\" is the level number started, or 0 for the menu";
    return false;
  }
  out.level = doc["level"].get<int>();
  if (!doc.contains("clockStart") || !doc["clockStart"].is_string() ||
      !LocalDateTime::Parse(doc["clockStart"].get<std::string>(), out.clock_start)) {
    error = "\"clockStart\" is a local time \"YYYY-MM-DD HH:MM:SS\"";
    return false;
  }
  // When both forms of the save are present, the bytes win and "save" is not looked at.
  if (doc.contains("saveFile")) {
    std::string bytes;
    std::string why;
    if (!doc["saveFile"].is_string() || !FromHex(doc["saveFile"].get<std::string>(), bytes) ||
        !DecodePrefFile(bytes, out.save, why)) {
      error = "\"saveFile\" is not a save in hexadecimal" + (why.empty() ? "" : " (" + why + ")");
      return false;
    }
  } else if (!doc.contains("save") || !ReadSave(doc["save"], out.save, error)) {
    // ReadSave writes its own message, so an error still empty here means the key is absent.
    if (error.empty()) error = "\"save\" is missing: the save the run started with";
    return false;
  }
  if (!doc.contains("frameSeconds") || !doc["frameSeconds"].is_array()) {
    error = "\"frameSeconds\" is a list of the frames' lengths in seconds";
    return false;
  }
  for (std::size_t i = 0; i < doc["frameSeconds"].size(); ++i) {
    const Json& s = doc["frameSeconds"][i];
    // Written as a negated >= so that a NaN, which fails every comparison, is refused too.
    if (!s.is_number() || !(s.get<double>() >= 0) || s.get<double>() > kLongestFrameSeconds) {
      error = "\"frameSeconds\" entry " + std::to_string(i + 1) + ": a frame lasts 0 to 1 seconds";
      return false;
    }
    out.frame_seconds.push_back(s.get<float>());
  }
  // Optional: without it the list stays empty and PeekScreenSize returns false.
  if (doc.contains("screenSizes")) {
    const Json& sizes = doc["screenSizes"];
    if (!sizes.is_array()) {
      error = "\"screenSizes\" is a list of {\"frame\", \"width\", \"height\"}";
      return false;
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const Json& s = sizes[i];
      auto whole = [&](const char* name, std::int64_t low, std::int64_t high) {
        // The order of these tests matters: contains() comes before s[name], because indexing a
        // const json object with a key it lacks is undefined.
        return s.is_object() && s.contains(name) && s[name].is_number_integer() && s[name].get<std::int64_t>() >= low &&
               s[name].get<std::int64_t>() <= high;
      };
      if (!whole("frame", 1, std::numeric_limits<std::int64_t>::max()) || !whole("width", 1, kLargestScreen) ||
          !whole("height", 1, kLargestScreen)) {
        error = "\"screenSizes\" entry " + std::to_string(i + 1) +
                ": needs \"frame\" (1 or more), \"width\" and \"height\" (1 to " + std::to_string(kLargestScreen) + ")";
        return false;
      }
      out.screen_sizes.push_back(ScreenSize{s["frame"].get<std::int64_t>(),
                                             Vec2(s["width"].get<float>(), s["height"].get<float>())});
    }
  }
  if (!doc.contains("events")) {
    error = "\"events\" is missing: the input of the run";
    return false;
  }
  std::string why;
  if (!ScriptedInput::Parse(doc["events"], out.events, why)) {
    error = "\"events\": " + why;
    return false;
  }
  return true;
}

bool Recording::PeekScreenSize(const std::string& file, Vec2& size) {
  Json doc;
  std::string error;
  Recording recording;
  if (!ReadJsonFile(file, doc, error) || !IsRecording(doc) || !FromJson(doc, recording, error) ||
      recording.screen_sizes.empty())
    return false;
  // The first entry in file order, which need not be for frame 1. The caller's size is left alone
  // on every false return.
  size = recording.screen_sizes.front().size;
  return true;
}

bool Recording::Write(const std::string& file, std::string& error) const {
  // Sits beside the target, so the rename stays within one folder and an existing recording is
  // replaced only after the new one is complete.
  const std::string tmp = file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot create " + tmp;
      return false;
    }
    out << ToJson().dump() << '\n';
    // The stream buffers, so a full disk may show only now; testing out before the flush could
    // miss it. The enclosing block then closes the file before it is renamed.
    out.flush();
    if (!out) {
      error = "cannot write " + tmp;
      std::remove(tmp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    error = "cannot rename " + tmp + " to " + file + ": " + ec.message();
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

LocalDateTime FrameClock::Now() const {
  // Floor keeps a second from showing early: at 59.9 s the clock is 59 seconds past its start, and
  // at 60.0 it is 60. time_ is a reference, so the Time object must outlive this clock.
  return start_.AddSeconds(static_cast<std::int64_t>(std::floor(time_.unscaled_time)));
}

}  // namespace vantage
