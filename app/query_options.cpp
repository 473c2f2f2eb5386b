/*
 * Rewrites a URL query as the argument list RunProgram would get from a command line.
 * QueryToArguments cuts the text at each '&' and then at the first '=', decodes the two halves,
 * and sorts the key by the two lists below: a flag, an option with a value, or ignored. Cutting
 * comes before decoding, so an escaped %26 or %3D stays part of its key or value.
 */
#include "app/query_options.h"

#include <algorithm>
#include <array>

namespace vantage {
namespace {

// Files and folders belong to the program's virtual disk in a page: nothing a link should set.
constexpr std::array<std::string_view, 4> kFlags = {"autoplay", "dump-state", "verbose", "save-acks"};
constexpr std::array<std::string_view, 5> kValued = {"level", "seed", "frames", "quality", "clock"};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form encoding: '+' is a space, %XX a byte.
bool Decode(std::string_view text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out->push_back(' ');
    } else if (c == '%') {
      // Both digits must lie inside the text; a missing or bad first digit makes lo negative too,
      // so one test covers every case. "%2B" gives 2 * 16 + 11 = 43, a plus sign, and i then skips
      // the two digits.
      const int hi = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
      const int lo = hi >= 0 ? HexDigit(text[i + 2]) : -1;
      if (lo < 0) return false;
      out->push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out->push_back(c);
    }
  }
  return true;
}

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool QueryToArguments(std::string_view query, std::vector<std::string>* arguments, std::vector<std::string>* ignored,
                      std::string* error) {
  arguments->clear();
  if (ignored) ignored->clear();
  if (query.starts_with('?')) query.remove_prefix(1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    std::string key, value;
    // Without an '=' eq is npos, and substr then takes the whole pair as the key.
    if (!Decode(pair.substr(0, eq), &key) ||
        (eq != std::string_view::npos && !Decode(pair.substr(eq + 1), &value))) {
      *error = "the page address has a broken %-escape in '" + std::string(pair) + "'";
      return false;
    }
    if (Contains(kFlags, key)) {
      // "autoplay=" passes as a plain flag, since its value is empty.
      if (!value.empty()) {
        *error = "'" + key + "' in the page address takes no value";
        return false;
      }
      arguments->push_back("--" + key);
    } else if (Contains(kValued, key)) {
      // Repeated keys are passed on in order, and RunProgram lets the last one win.
      arguments->push_back("--" + key);
      // A key with no '=' passes no value, so the option parser reports what it needs.
      if (eq != std::string_view::npos) arguments->push_back(value);
    } else if (ignored) {
      ignored->push_back(key);
    }
  }
  return true;
}

}  // namespace vantage
