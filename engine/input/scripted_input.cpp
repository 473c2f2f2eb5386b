/*
 * Reads timed input events from JSON, writes them back, and plays them as input frames. Parse
 * checks each event and LoadFile adds the file handling; the events reach pending_ through Add.
 * Poll, called once per frame, takes the due events from the front of that queue and applies them
 * to the state kept in the members, such as held keys, sticks and touches. Presses, releases,
 * wheel steps and lost focus go straight into the frame and last for that frame alone. Poll relies
 * on checks made in Parse, so events built in code must meet the same rules.
 */
#include "engine/input/scripted_input.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/content/json_file.h"

namespace vantage {

namespace {
using Json = nlohmann::json;

// A number the event can carry without turning into infinity.
bool FitsAFloat(double v) { return std::isfinite(v) && std::abs(v) <= std::numeric_limits<float>::max(); }

// Accepts an event with both coordinates or with neither. With neither, the position stays unset
// and the caller decides whether its type can do without one.
bool ReadPos(const Json& e, ScriptedEvent& out) {
  if (e.contains("x") != e.contains("y")) return false;
  if (!e.contains("x")) return true;
  if (!e["x"].is_number() || !e["y"].is_number()) return false;
  // The check is made on the double, before narrowing: 1e39 is finite as a double but too large
  // for a float.
  if (!FitsAFloat(e["x"].get<double>()) || !FitsAFloat(e["y"].get<double>())) return false;
  out.position = Vec2(e["x"].get<float>(), e["y"].get<float>());
  return true;
}
}  // namespace

// Stops at the first bad event. Events are appended to `out`, which is not cleared, so after a
// failure it still holds the ones that came before the bad one.
bool ScriptedInput::Parse(const Json& script, std::vector<ScriptedEvent>& out, std::string& error) {
  if (!script.is_array()) {
    error = "an input script is a JSON list of events";
    return false;
  }
  for (std::size_t i = 0; i < script.size(); ++i) {
    const Json& e = script[i];
    // Counted from 1 for the reader: the first entry of the list is "event 1".
    const std::string where = "event " + std::to_string(i + 1) + ": ";
    if (!e.is_object() || !e.contains("type") || !e["type"].is_string()) {
      error = where + "each event is an object with a \"type\"";
      return false;
    }
    ScriptedEvent ev;
    // A valid frame wins over a time. An event with "frame": 0 and "time": 2 falls through to the
    // second test and is due at 2 seconds. The field not used stays at -1, and a negative frame is
    // how Poll and ToJson know to use the time.
    if (e.contains("frame") && e["frame"].is_number_integer() && e["frame"].get<std::int64_t>() >= 1) {
      ev.frame = e["frame"].get<std::int64_t>();
    } else if (e.contains("time") && e["time"].is_number() && e["time"].get<double>() >= 0) {
      ev.time = e["time"].get<double>();
    } else {
      error = where + "needs \"frame\" (1 or more) or \"time\" (seconds, 0 or more)";
      return false;
    }
    const std::string type = e["type"].get<std::string>();
    // Read before the type is looked at, so a lone "x" fails even a key event, while a complete
    // pair on one is accepted and has no effect.
    if (!ReadPos(e, ev)) {
      error = where + "\"x\" and \"y\" are numbers and come together";
      return false;
    }
    if (type == "pointer_down") ev.type = ScriptedEvent::Type::PointerDown;
    else if (type == "pointer_move") ev.type = ScriptedEvent::Type::PointerMove;
    else if (type == "pointer_up") ev.type = ScriptedEvent::Type::PointerUp;
    else if (type == "key_down" || type == "key_up") {
      ev.type = type == "key_down" ? ScriptedEvent::Type::KeyDown : ScriptedEvent::Type::KeyUp;
      if (!e.contains("key") || !e["key"].is_string() || e["key"].get<std::string>().empty()) {
        error = where + "a key event needs \"key\", e.g. \"f\" or \"escape\"";
        return false;
      }
      ev.key = e["key"].get<std::string>();
    } else if (type == "wheel") {
      ev.type = ScriptedEvent::Type::Wheel;
      if (!e.contains("amount") || !e["amount"].is_number() || !FitsAFloat(e["amount"].get<double>())) {
        error = where + "a wheel event needs a number \"amount\"";
        return false;
      }
      ev.amount = e["amount"].get<float>();
    } else if (type == "click") {
      ev.type = ScriptedEvent::Type::Click;
      if (!e.contains("target") || !e["target"].is_string()) {
        error = where + "a click needs \"target\", the name of an interface element";
        return false;
      }
      ev.key = e["target"].get<std::string>();
    } else if (type == "touch") {
      ev.type = ScriptedEvent::Type::Touch;
      if (!e.contains("finger") || !e["finger"].is_number_integer()) {
        error = where + "a touch needs a whole-number \"finger\"";
        return false;
      }
      ev.finger = e["finger"].get<int>();
      // A missing phase, or one that is not a string, becomes empty and ends in the error below.
      const std::string phase = e.contains("phase") && e["phase"].is_string() ? e["phase"].get<std::string>() : "";
      if (phase == "began") ev.phase = TouchPhase::Began;
      else if (phase == "moved") ev.phase = TouchPhase::Moved;
      else if (phase == "ended") ev.phase = TouchPhase::Ended;
      else {
        error = where + "a touch \"phase\" is began, moved or ended";
        return false;
      }
      // Poll reads the position of a began touch without testing it. A lifted finger may leave it
      // out and then ends where it last was.
      if (!ev.position && ev.phase != TouchPhase::Ended) {
        error = where + "a began or moved touch needs \"x\" and \"y\"";
        return false;
      }
    } else if (type == "stick" || type == "trigger") {
      const bool stick = type == "stick";
      ev.type = stick ? ScriptedEvent::Type::Stick : ScriptedEvent::Type::Trigger;
      const char* side = stick ? "stick" : "trigger";
      ev.key = e.contains(side) && e[side].is_string() ? e[side].get<std::string>() : "";
      if (ev.key != "left" && ev.key != "right") {
        error = where + "a " + type + " event needs \"" + side + "\": \"left\" or \"right\"";
        return false;
      }
      // The limits are inclusive and each axis is tested alone, so (1, 1) passes. Poll reads a
      // stick's position without testing it, which makes this check a requirement.
      if (stick && (!ev.position || std::abs(ev.position->x) > 1 || std::abs(ev.position->y) > 1)) {
        error = where + "a stick event needs \"x\" and \"y\" from -1 to 1";
        return false;
      }
      if (!stick) {
        // Written as "not at least 0" so that a NaN, which fails every comparison, is refused too.
        if (!e.contains("amount") || !e["amount"].is_number() || !(e["amount"].get<double>() >= 0) ||
            e["amount"].get<double>() > 1) {
          error = where + "a trigger event needs \"amount\" from 0 to 1";
          return false;
        }
        ev.amount = e["amount"].get<float>();
      }
    } else if (type == "mouse_down" || type == "mouse_up") {
      ev.type = type == "mouse_down" ? ScriptedEvent::Type::MouseDown : ScriptedEvent::Type::MouseUp;
      const std::string button = e.contains("button") && e["button"].is_string() ? e["button"].get<std::string>() : "";
      // Poll treats every name but "right" as the middle button, so only these two may get
      // through.
      if (button != "right" && button != "middle") {
        error = where + "a mouse event needs \"button\": \"right\" or \"middle\" (the left one is pointer_down)";
        return false;
      }
      ev.key = button;
    } else if (type == "pad_down" || type == "pad_up") {
      ev.type = type == "pad_down" ? ScriptedEvent::Type::PadDown : ScriptedEvent::Type::PadUp;
      if (!e.contains("button") || !e["button"].is_string() || e["button"].get<std::string>().empty()) {
        error = where + "a pad event needs \"button\", e.g. \"a\" or \"start\"";
        return false;
      }
      ev.key = e["button"].get<std::string>();
    } else if (type == "focus_lost") {
      ev.type = ScriptedEvent::Type::FocusLost;
    } else {
      error = where + "unknown type \"" + type + "\" (pointer_down, pointer_move, pointer_up, touch, key_down, key_up, wheel, click, stick, trigger, mouse_down, mouse_up, pad_down, pad_up, focus_lost)";
      return false;
    }
    // Reached only when every check has passed, so no half-filled event gets into the list.
    out.push_back(ev);
  }
  return true;
}

bool ScriptedInput::LoadFile(const std::string& file, std::vector<ScriptedEvent>& out, std::string& error) {
  Json j;
  if (!ReadJsonFile(file, j, error)) {
    error = "input script " + error;
    return false;
  }
  if (!Parse(j, out, error)) {
    // Puts the path in front of Parse's message, giving for example "demo.json: event 3: needs
    // ...".
    error = file + ": " + error;
    return false;
  }
  return true;
}

// The names and fields must match those Parse accepts. A new event type needs a branch in Parse, a
// case here and one in Poll.
Json ScriptedInput::ToJson(const ScriptedEvent& e) {
  Json j = Json::object();
  if (e.frame >= 0) j["frame"] = e.frame;
  else j["time"] = e.time;
  auto put_position = [&] {
    // An event without a position writes neither coordinate, which ReadPos takes as a position
    // left out.
    if (!e.position) return;
    j["x"] = e.position->x;
    j["y"] = e.position->y;
  };
  switch (e.type) {
    case ScriptedEvent::Type::PointerDown: j["type"] = "pointer_down"; put_position(); break;
    case ScriptedEvent::Type::PointerMove: j["type"] = "pointer_move"; put_position(); break;
    case ScriptedEvent::Type::PointerUp: j["type"] = "pointer_up"; put_position(); break;
    case ScriptedEvent::Type::KeyDown: j["type"] = "key_down"; j["key"] = e.key; break;
    case ScriptedEvent::Type::KeyUp: j["type"] = "key_up"; j["key"] = e.key; break;
    case ScriptedEvent::Type::Wheel: j["type"] = "wheel"; j["amount"] = e.amount; break;
    case ScriptedEvent::Type::Click: j["type"] = "click"; j["target"] = e.key; break;
    case ScriptedEvent::Type::Stick: j["type"] = "stick"; j["stick"] = e.key; put_position(); break;
    case ScriptedEvent::Type::Trigger: j["type"] = "trigger"; j["trigger"] = e.key; j["amount"] = e.amount; break;
    case ScriptedEvent::Type::MouseDown: j["type"] = "mouse_down"; j["button"] = e.key; put_position(); break;
    case ScriptedEvent::Type::MouseUp: j["type"] = "mouse_up"; j["button"] = e.key; put_position(); break;
    case ScriptedEvent::Type::PadDown: j["type"] = "pad_down"; j["button"] = e.key; break;
    case ScriptedEvent::Type::PadUp: j["type"] = "pad_up"; j["button"] = e.key; break;
    case ScriptedEvent::Type::FocusLost: j["type"] = "focus_lost"; break;
    case ScriptedEvent::Type::Touch:
      j["type"] = "touch";
      j["finger"] = e.finger;
      // A cancelled touch reads back as lifted: the game treats both as the end of the touch.
      j["phase"] = e.phase == TouchPhase::Began ? "began" : e.phase == TouchPhase::Moved ? "moved" : "ended";
      put_position();
      break;
  }
  return j;
}

void ScriptedInput::Poll(InputFrame& out, std::int64_t frame, double time, Vec2) {
  out = InputFrame{};
  // Last frame's transitions settle.
  for (auto& t : touches_)
    if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved) {
      // Done before this frame's events, so a finger that moved last frame and has no event now
      // shows as stationary with no movement.
      t.phase = TouchPhase::Stationary;
      t.delta = Vec2(0);
    }
  // An ended touch was shown in the last frame and goes now, which frees its finger number for a
  // new touch in this frame.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
  // Finishes the click begun in the last frame. As it comes before the queue, a pointer_down due
  // now still leaves the button held at the end of the frame.
  if (release_click_) {
    release_click_ = false;
    held_ = false;
    out.mouse_left_up = true;
  }

  // An event whose moment has passed is still played: with events for frames 10 and 12 and a first
  // call at frame 15, both play then. The small allowance accepts a time that rounding left just
  // short of the mark.
  auto due = [&](const ScriptedEvent& e) { return e.frame >= 0 ? e.frame <= frame : e.time <= time + 1e-9; };
  // Events are taken in script order; one that is not due yet holds back the rest, so a
  // script reads top to bottom.
  bool wait_for_release = false;
  // Several events can be taken in one frame. A click at frame 50 followed by a key at frame 50
  // ends the loop early: the button goes down in 50, and its release and the key come in 51.
  while (!wait_for_release && !pending_.empty() && due(pending_.front())) {
    ScriptedEvent e = pending_.front();
    pending_.pop_front();
    switch (e.type) {
      case ScriptedEvent::Type::PointerDown:
        if (e.position) mouse_ = *e.position;
        held_ = true;
        out.mouse_left_down = true;
        break;
      case ScriptedEvent::Type::PointerMove:
        if (e.position) mouse_ = *e.position;
        break;
      case ScriptedEvent::Type::PointerUp:
        if (e.position) mouse_ = *e.position;
        // A release is reported only if the button was held; a stray pointer_up just moves the
        // pointer.
        if (held_) out.mouse_left_up = true;
        held_ = false;
        break;
      case ScriptedEvent::Type::KeyDown:
        // A repeated key_down keeps one entry in the held list, so a single key_up clears it, yet
        // each one is reported as a press.
        if (std::find(keys_held_.begin(), keys_held_.end(), e.key) == keys_held_.end()) keys_held_.push_back(e.key);
        out.keys_down.push_back(e.key);
        break;
      case ScriptedEvent::Type::KeyUp:
        std::erase(keys_held_, e.key);
        out.keys_up.push_back(e.key);
        break;
      case ScriptedEvent::Type::Wheel:
        // Steps due in the same frame add up: 1 and 2 give 3.
        out.mouse_wheel += e.amount;
        break;
      case ScriptedEvent::Type::Click: {
        // The element is looked up when the click is played, so it is found where it stands at
        // that moment. Without a locator the click fails like one on an unknown name.
        std::optional<Vec2> at = locator_ ? locator_(e.key) : std::nullopt;
        if (!at) {
          // A failed click is noted and the script goes on in the same frame, with the pointer and
          // button untouched.
          errors_.push_back("click on \"" + e.key + "\": no active interface element has that name");
          break;
        }
        mouse_ = *at;
        held_ = true;
        out.mouse_left_down = true;
        // Lives on until the next Poll, and keeps idle() false although the queue may already be
        // empty.
        release_click_ = true;
        wait_for_release = true;  // the release comes next frame; later events wait for it
        break;
      }
      // Sticks and triggers keep their value in the members until another event changes it, so one
      // event is enough to hold them for many frames.
      case ScriptedEvent::Type::Stick:
        (e.key == "left" ? left_stick_ : right_stick_) = *e.position;
        break;
      case ScriptedEvent::Type::Trigger:
        (e.key == "left" ? left_trigger_ : right_trigger_) = e.amount;
        break;
      case ScriptedEvent::Type::Touch: {
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.finger_id == e.finger; });
        if (e.phase == TouchPhase::Began) {
          // A began for a finger already in the list is ignored, so a finger number appears once
          // at most.
          if (it == touches_.end()) {
            const auto at = std::find_if(touches_.begin(), touches_.end(),
                                         [&](const Touch& t) { return t.finger_id > e.finger; });
            // Inserted before the first higher finger number, which keeps the list sorted: finger
            // 1 goes between 0 and 3. With no higher number it goes at the end.
            touches_.insert(at, Touch{e.finger, *e.position, Vec2(0), TouchPhase::Began});
          }
        } else if (it != touches_.end()) {
          const Vec2 pos = e.position ? *e.position : it->position;
          // Taken before the position is overwritten, or it would come out as zero. A finger going
          // from (100, 50) to (110, 50) gives (10, 0); an end without a position gives no
          // movement.
          it->delta = pos - it->position;
          it->position = pos;
          it->phase = e.phase;
        }
        break;
      }
      case ScriptedEvent::Type::MouseDown:
      case ScriptedEvent::Type::MouseUp: {
        const bool down = e.type == ScriptedEvent::Type::MouseDown;
        if (e.position) mouse_ = *e.position;
        bool& held = e.key == "right" ? right_held_ : middle_held_;
        if (down && !held) (e.key == "right" ? out.mouse_right_down : out.mouse_middle_down) = true;
        if (!down && held) (e.key == "right" ? out.mouse_right_up : out.mouse_middle_up) = true;
        // Set last, because the two tests above need the old state: a second mouse_down, or a
        // mouse_up on a free button, reports nothing.
        held = down;
        break;
      }
      case ScriptedEvent::Type::PadDown:
        // A button already held is not reported as pressed again.
        if (std::find(pad_held_.begin(), pad_held_.end(), e.key) == pad_held_.end()) {
          pad_held_.push_back(e.key);
          out.pad_buttons_down.push_back(e.key);
        }
        break;
      case ScriptedEvent::Type::PadUp:
        // std::erase returns how many entries it removed; zero means the button was not held, and
        // then no release is reported.
        if (std::erase(pad_held_, e.key) != 0) out.pad_buttons_up.push_back(e.key);
        break;
      case ScriptedEvent::Type::FocusLost:
        // Only the flag is set; held keys and buttons stay held until their own events release
        // them.
        out.focus_lost = true;
        break;
    }
  }
  // Copied after the loop so that the held state includes this frame's events. A key pressed and
  // released in one frame shows in both keys_down and keys_up but not in keys_held.
  out.mouse_right_held = right_held_;
  out.mouse_middle_held = middle_held_;
  out.pad_buttons_held = pad_held_;
  out.mouse_position = mouse_;
  out.mouse_left_held = held_;
  out.keys_held = keys_held_;
  out.touches = touches_;
  out.left_stick = left_stick_;
  out.right_stick = right_stick_;
  out.left_trigger = left_trigger_;
  out.right_trigger = right_trigger_;
}

}  // namespace vantage
