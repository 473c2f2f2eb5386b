/*
 * Sends each line to the sink unfiltered if one is set, otherwise to standard error, without debug
 * lines unless verbose.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace vantage::log {
namespace {
bool g_verbose = false;
Sink g_sink;

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}
}  // namespace

void SetVerbose(bool verbose) { g_verbose = verbose; }
// A sink counts as verbose, so log::Debug still builds its text for it.
bool Verbose() { return g_verbose || g_sink; }
void SetSink(Sink sink) { g_sink = std::move(sink); }

void Write(LogLevel level, std::string_view text) {
  if (g_sink) {
    g_sink(level, text);
    return;
  }
  if (level == LogLevel::Debug && !g_verbose) return;
  // A string_view need not end in a null character.
  std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
}

}  // namespace vantage::log
