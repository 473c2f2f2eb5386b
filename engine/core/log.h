#pragma once
// The game's log. Debug lines are shown only when the log is verbose (--verbose);
// info and above always go to standard error. Tests can capture lines with a sink.
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace vantage {

enum class LogLevel { Debug, Info, Warning, Error };

namespace log {

using Sink = std::function<void(LogLevel, std::string_view)>;

void SetVerbose(bool verbose);
bool Verbose();
// Replaces the output (standard error) with `sink`; an empty sink restores it.
void SetSink(Sink sink);
void Write(LogLevel level, std::string_view text);

template <class... Args>
std::string Concat(const Args&... args) {
  std::ostringstream out;
  (out << ... << args);
  return out.str();
}

template <class... Args>
void Debug(const Args&... args) {
  if (Verbose()) Write(LogLevel::Debug, Concat(args...));
}
template <class... Args>
void Info(const Args&... args) { Write(LogLevel::Info, Concat(args...)); }
template <class... Args>
void Warning(const Args&... args) { Write(LogLevel::Warning, Concat(args...)); }
template <class... Args>
void Error(const Args&... args) { Write(LogLevel::Error, Concat(args...)); }

}  // namespace log
}  // namespace vantage
