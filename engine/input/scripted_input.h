#pragma once
// Input from a script: timed events for tests, bots and --input FILE.
//
// A script is a JSON list of events, each due at a frame ("frame": N, the first frame is
// 1) or at an unscaled time ("time": seconds):
//   {"frame": 10, "type": "pointer_down", "x": 640, "y": 360}   mouse, pixels, origin bottom-left
//   {"frame": 11, "type": "pointer_move", "x": 700, "y": 360}
//   {"frame": 12, "type": "pointer_up"}                          (x, y optional)
//   {"time": 2.0, "type": "touch", "finger": 0, "phase": "began", "x": 900, "y": 300}
//        phases: began, moved, ended (a held finger is stationary in between)
//   {"frame": 30, "type": "key_down", "key": "f"}   / "key_up"
//   {"frame": 40, "type": "wheel", "amount": 1}
//   {"frame": 50, "type": "click", "target": "btn_Play"}
//        a pointer down at the centre of the named interface element, up one frame later
//   {"frame": 60, "type": "stick", "stick": "right", "x": 0.5, "y": -0.25}   held until changed
//   {"frame": 61, "type": "trigger", "trigger": "right", "amount": 1}        0..1, held until changed
//   {"frame": 62, "type": "mouse_down", "button": "right"}   / "mouse_up"; right or middle
//   {"frame": 63, "type": "pad_down", "button": "a"}          / "pad_up"; controller buttons
//   {"frame": 64, "type": "focus_lost"}                       the window lost the focus
//
// Touches are reported in order of their finger numbers, as a touch screen reports them.
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/input/input.h"

namespace vantage {

struct ScriptedEvent {
  enum class Type {
    PointerDown, PointerMove, PointerUp, Touch, KeyDown, KeyUp, Wheel, Click, Stick, Trigger,
    MouseDown, MouseUp, PadDown, PadUp, FocusLost
  };
  Type type = Type::PointerDown;
  std::int64_t frame = -1;  // due at this frame, or
  double time = -1;         // at this unscaled time
  std::optional<Vec2> position;
  int finger = 0;
  TouchPhase phase = TouchPhase::Began;
  std::string key;          // keys; the element name of a click; "left"/"right" of a stick or
                            // trigger; the button of a mouse or controller event
  float amount = 0;         // wheel notches; a trigger's pull

  // A controller button going down (or up) at `frame`.
  static ScriptedEvent Pad(std::string button, std::int64_t frame, bool down = true) {
    ScriptedEvent e;
    e.type = down ? Type::PadDown : Type::PadUp;
    e.frame = frame;
    e.key = std::move(button);
    return e;
  }
  static ScriptedEvent Key(std::string key, std::int64_t frame, bool down = true) {
    ScriptedEvent e;
    e.type = down ? Type::KeyDown : Type::KeyUp;
    e.frame = frame;
    e.key = std::move(key);
    return e;
  }

  // A click on the named interface element, due at `frame`.
  static ScriptedEvent ClickOn(std::string element, std::int64_t frame) {
    ScriptedEvent e;
    e.type = Type::Click;
    e.frame = frame;
    e.key = std::move(element);
    return e;
  }
};

class ScriptedInput final : public InputSource {
 public:
  // Finds the screen centre of an interface element by entity name.
  using ElementLocator = std::function<std::optional<Vec2>(const std::string& name)>;

  // Parses a script; false with `error` naming the event and the problem.
  static bool Parse(const nlohmann::json& script, std::vector<ScriptedEvent>& out, std::string& error);
  static bool LoadFile(const std::string& file, std::vector<ScriptedEvent>& out, std::string& error);
  // The script form of one event, as Parse reads it back.
  static nlohmann::json ToJson(const ScriptedEvent& event);

  void set_locator(ElementLocator locator) { locator_ = std::move(locator); }
  void Add(ScriptedEvent e) { pending_.push_back(std::move(e)); }
  void Add(const std::vector<ScriptedEvent>& events) {
    for (const auto& e : events) pending_.push_back(e);
  }
  bool idle() const { return pending_.empty() && !release_click_; }
  // Errors met while playing (a click on an element that does not exist).
  const std::vector<std::string>& errors() const { return errors_; }

  void Poll(InputFrame& out, std::int64_t frame, double time, Vec2 screen_size) override;

 private:
  ElementLocator locator_;
  std::deque<ScriptedEvent> pending_;
  std::vector<std::string> errors_;
  Vec2 mouse_{0, 0};
  bool held_ = false;
  bool release_click_ = false;
  std::vector<Touch> touches_;
  std::vector<std::string> keys_held_;
  Vec2 left_stick_{0, 0};
  Vec2 right_stick_{0, 0};
  float left_trigger_ = 0;
  float right_trigger_ = 0;
  bool right_held_ = false, middle_held_ = false;
  std::vector<std::string> pad_held_;
};

}  // namespace vantage
