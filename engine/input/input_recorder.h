#pragma once
// Records what the game received from any input source (the window, the bot, a script) as
// timed scripted events: fed back through ScriptedInput they give the game the same input,
// frame by frame. The recorder sits between the engine and the source it wraps.
//
// What is recorded is what each frame showed: the pointer's place and button, keys, wheel,
// touches, sticks and triggers. A click on a named element is recorded as the pointer
// press and release it became, so a replay does not depend on where the element is found.
// Held keys come back in the order they were pressed, which the game never reads.
#include <cstdint>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/scripted_input.h"

namespace vantage {

class InputRecorder final : public InputSource {
 public:
  explicit InputRecorder(InputSource* source = nullptr) : source_(source) {}
  void set_source(InputSource* source) { source_ = source; }
  InputSource* source() const { return source_; }

  void Poll(InputFrame& out, std::int64_t frame, double time, Vec2 screen_size) override;

  // Every event so far, in the order the scripted source must see them.
  const std::vector<ScriptedEvent>& events() const { return events_; }

  // The events that turn the frame `before` into `now`, due at `frame`.
  static void Difference(const InputFrame& before, const InputFrame& now, std::int64_t frame,
                         std::vector<ScriptedEvent>& out);

 private:
  InputSource* source_;
  InputFrame last_;
  std::vector<ScriptedEvent> events_;
};

}  // namespace vantage
