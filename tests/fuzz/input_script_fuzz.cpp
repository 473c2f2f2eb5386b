// Input scripts (--input FILE, the bot's and the tests' scripts) from the file to the
// events a frame sees. Any input must parse or fail with a message; what parses must play.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/scripted_input.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantage;
  using namespace vantage::fuzz;
  const auto file = ScratchDir() / "script.json";
  WriteWholeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));

  std::vector<ScriptedEvent> events;
  std::string error;
  if (!ScriptedInput::LoadFile(file.string(), events, error)) {
    if (error.empty()) Fail("a script that failed to load said nothing");
    return 0;
  }
  ScriptedInput input;
  // Some elements exist, some do not: both paths of a click are played.
  input.set_locator([](const std::string& name) -> std::optional<Vec2> {
    if (name.empty() || name.size() % 2) return std::nullopt;
    return Vec2(static_cast<float>(name.size()), 10.0f);
  });
  input.Add(events);
  InputFrame frame;
  for (std::int64_t f = 1; f <= 240 && !input.idle(); ++f)
    input.Poll(frame, f, static_cast<double>(f) / 60.0, Vec2(1280, 720));
  return 0;
}
