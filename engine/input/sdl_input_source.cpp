/*
 * Turns SDL's event queue and controller state into one InputFrame per Poll call. What is held
 * (keys, mouse and pad buttons, fingers, pointer position) lives in the object between calls,
 * while presses and releases go straight into the frame as their events arrive. Poll first ages
 * the fingers, then drains the queue, offering each event to the window before HandleEvent sees
 * it, and last copies the held state and samples the sticks and triggers. A press or release is
 * reported when it changes the held state, so a repeated down or a stray up adds nothing. One
 * controller is open at a time.
 */
#include "engine/input/sdl_input_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/render/window.h"

namespace vantage {
namespace {

// SDL's axes run from -32768 to 32767, so full negative travel divides to slightly below -1 and
// the min caps it. With a dead zone of 0.15, a raw 16384 is about 0.5 and comes out as 0.35 /
// 0.85, about 0.41. Each axis is cut off separately, so a push that is nearly straight reads as
// exactly straight.
float StickAxis(SDL_GameController* controller, SDL_GameControllerAxis axis) {
  const float raw = static_cast<float>(SDL_GameControllerGetAxis(controller, axis)) / 32767.0f;
  const float magnitude = std::min(1.0f, std::abs(raw));
  if (magnitude < SdlInputSource::kStickDeadZone) return 0;
  // Rescale past the dead zone so the stick still reaches 1 and starts from 0.
  const float scaled = (magnitude - SdlInputSource::kStickDeadZone) / (1 - SdlInputSource::kStickDeadZone);
  return raw < 0 ? -scaled : scaled;
}

float TriggerAxis(SDL_GameController* controller, SDL_GameControllerAxis axis) {
  // No dead zone here: the slightest pull counts, and the clamp keeps the result within 0..1.
  return std::clamp(static_cast<float>(SDL_GameControllerGetAxis(controller, axis)) / 32767.0f, 0.0f, 1.0f);
}

}  // namespace

std::string KeyName(SDL_Keycode key) {
  std::string name = SDL_GetKeyName(key);
  // Keys that SDL has no name for share this one, so the result is never empty.
  if (name.empty()) return "unknown";
  // The lambda takes unsigned char because std::tolower is undefined for negative values, and
  // bytes of a non-ASCII key name are negative where char is signed.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

SdlInputSource::SdlInputSource(render::Window* window) : window_(window) {
  SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
  // Takes the first controller already plugged in that opens. If its added event also arrives
  // later, OpenController ignores it because one is open by then.
  for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) OpenController(i);
}

SdlInputSource::~SdlInputSource() {
  // The controller has to be closed while its subsystem is still running.
  if (controller_) SDL_GameControllerClose(controller_);
  SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

void SdlInputSource::OpenController(int device_index) {
  if (controller_ || !SDL_IsGameController(device_index)) return;
  controller_ = SDL_GameControllerOpen(device_index);
  // A device index can shift as devices come and go. The instance id stays with the open device,
  // and button and removal events carry it.
  if (controller_) controller_id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
}

// Example: in an 800x600 window with a 1600x1200 drawable, window point (100, 50) scales by 2 and
// becomes (200, 1200 - 100) = (200, 1100).
Vec2 SdlInputSource::ToScreen(float window_x, float window_y, Vec2 screen_size) const {
  // Sizes left at 0, with neither a window nor a focused one, give a scale of 1 instead of a
  // division by zero.
  int w = 0, h = 0;
  if (window_) {
    window_->WindowSize(&w, &h);
  } else if (SDL_Window* focus = SDL_GetMouseFocus()) {
    SDL_GetWindowSize(focus, &w, &h);
  }
  // On high-DPI screens the drawable holds more pixels than the window has points.
  const float sx = w > 0 ? screen_size.x / static_cast<float>(w) : 1.0f;
  const float sy = h > 0 ? screen_size.y / static_cast<float>(h) : 1.0f;
  return Vec2(window_x * sx, screen_size.y - window_y * sy);
}

void SdlInputSource::Poll(InputFrame& out, std::int64_t /*frame*/, double /*time*/, Vec2 screen_size) {
  out = InputFrame{};
  // Fingers lifted last frame are gone now; the rest hold still until they move.
  for (auto it = fingers_.begin(); it != fingers_.end();) {
    Finger& f = it->second;
    // An ended finger has been reported once by now. Erasing it also frees its small id for the
    // next touch.
    if (f.phase == TouchPhase::Ended || f.phase == TouchPhase::Canceled) {
      it = fingers_.erase(it);
      continue;
    }
    f.previous = f.position;
    // A tap that went down and up within frame 1 reads Began there, Ended in frame 2, and is
    // erased in frame 3.
    f.phase = f.end_pending ? TouchPhase::Ended : TouchPhase::Stationary;
    f.end_pending = false;
    ++it;
  }

  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // An event the window takes changes neither the held state nor the frame.
    if (window_ && window_->HandleEvent(event)) continue;
    HandleEvent(event, out, screen_size);
  }
  if (window_ && window_->close_requested()) out.quit_requested = true;

  // Copied after the queue is drained, so this is the state at the end of the frame. A key tapped
  // within one frame shows in keys_down and keys_up but not in keys_held.
  out.mouse_position = mouse_position_;
  out.mouse_present = true;
  out.mouse_left_held = mouse_left_held_;
  out.mouse_right_held = mouse_right_held_;
  out.mouse_middle_held = mouse_middle_held_;
  out.pad_buttons_held.assign(pad_held_.begin(), pad_held_.end());
  out.keys_held.assign(keys_held_.begin(), keys_held_.end());
  for (const auto& [sdl_id, f] : fingers_) {
    out.touches.push_back(Touch{f.id, f.position, f.position - f.previous, f.phase});
  }
  // The map is ordered by SDL's finger ids, which need not match the order of ours.
  std::sort(out.touches.begin(), out.touches.end(),
            [](const Touch& a, const Touch& b) { return a.finger_id < b.finger_id; });
  // Axes are read as current values, not from events. SDL refreshes them while pumping events, so
  // this comes after the loop.
  if (controller_) {
    // SDL's stick y grows downward; ours grows away from the player.
    out.right_stick = Vec2(StickAxis(controller_, SDL_CONTROLLER_AXIS_RIGHTX),
                           -StickAxis(controller_, SDL_CONTROLLER_AXIS_RIGHTY));
    out.left_stick = Vec2(StickAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX),
                          -StickAxis(controller_, SDL_CONTROLLER_AXIS_LEFTY));
    out.left_trigger = TriggerAxis(controller_, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    out.right_trigger = TriggerAxis(controller_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  }
}

void SdlInputSource::HandleEvent(const SDL_Event& event, InputFrame& out, Vec2 screen_size) {
  switch (event.type) {
    case SDL_QUIT:
      out.quit_requested = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) out.quit_requested = true;
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Keys released while another window has focus never reach us; let go of
        // everything so nothing stays stuck down.
        for (const std::string& key : keys_held_) out.keys_up.push_back(key);
        keys_held_.clear();
        if (mouse_left_held_) out.mouse_left_up = true;
        mouse_left_held_ = false;
        if (mouse_right_held_) out.mouse_right_up = true;
        if (mouse_middle_held_) out.mouse_middle_up = true;
        mouse_right_held_ = mouse_middle_held_ = false;
        out.focus_lost = true;
      }
      break;
    case SDL_KEYDOWN: {
      if (event.key.repeat) break;
      const std::string name = KeyName(event.key.keysym.sym);
      // insert reports false for a key already held, which then gives no second press.
      if (keys_held_.insert(name).second) out.keys_down.push_back(name);
      break;
    }
    case SDL_KEYUP: {
      const std::string name = KeyName(event.key.keysym.sym);
      // A key let go by focus loss is no longer in the set, so its late key-up gives no second
      // release.
      if (keys_held_.erase(name) != 0) out.keys_up.push_back(name);
      break;
    }
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      mouse_position_ = ToScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y), screen_size);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.which == SDL_TOUCH_MOUSEID) break;
      mouse_position_ = ToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y), screen_size);
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      if (event.button.button == SDL_BUTTON_RIGHT || event.button.button == SDL_BUTTON_MIDDLE) {
        const bool right = event.button.button == SDL_BUTTON_RIGHT;
        // The reference lets one block serve both buttons. The old value decides whether this is a
        // press or release, so it is overwritten last.
        bool& held = right ? mouse_right_held_ : mouse_middle_held_;
        if (down && !held) (right ? out.mouse_right_down : out.mouse_middle_down) = true;
        if (!down && held) (right ? out.mouse_right_up : out.mouse_middle_up) = true;
        held = down;
        break;
      }
      if (event.button.button != SDL_BUTTON_LEFT) break;
      if (down && !mouse_left_held_) out.mouse_left_down = true;
      if (!down && mouse_left_held_) out.mouse_left_up = true;
      mouse_left_held_ = down;
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
      const float y = event.wheel.preciseY;
      // SDL hands over reversed values when the system flips scrolling; negating them restores the
      // usual sign. Several wheel events in one frame add up.
      out.mouse_wheel += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -y : y;
      break;
    }
    case SDL_FINGERDOWN: {
      // The lowest id no finger holds, as touch screens on phones number them.
      int id = 0;
      while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second.id == id; })) ++id;
      // Finger coordinates are fractions of the window from the top-left: y = 0.25 on a screen
      // 1200 high becomes 0.75 * 1200 = 900 from the bottom.
      const Vec2 p(event.tfinger.x * screen_size.x, (1 - event.tfinger.y) * screen_size.y);
      fingers_[event.tfinger.fingerId] = Finger{id, p, p, TouchPhase::Began, false};
      break;
    }
    case SDL_FINGERMOTION: {
      const auto it = fingers_.find(event.tfinger.fingerId);
      if (it == fingers_.end()) break;
      it->second.position = Vec2(event.tfinger.x * screen_size.x, (1 - event.tfinger.y) * screen_size.y);
      // Began has to survive until the frame is reported, so motion in the same frame updates the
      // position but not the phase.
      if (it->second.phase == TouchPhase::Stationary) it->second.phase = TouchPhase::Moved;
      break;
    }
    case SDL_FINGERUP: {
      const auto it = fingers_.find(event.tfinger.fingerId);
      if (it == fingers_.end()) break;
      it->second.position = Vec2(event.tfinger.x * screen_size.x, (1 - event.tfinger.y) * screen_size.y);
      // A tap that begins and ends within one frame still shows its beginning first.
      if (it->second.phase == TouchPhase::Began) it->second.end_pending = true;
      else it->second.phase = TouchPhase::Ended;
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      if (event.cbutton.which != controller_id_) break;
      const char* raw = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(event.cbutton.button));
      if (!raw) break;
      const std::string name = raw;
      if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        if (pad_held_.insert(name).second) out.pad_buttons_down.push_back(name);
      } else if (pad_held_.erase(name) != 0) {
        out.pad_buttons_up.push_back(name);
      }
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // For an added event, which is a device index; for a removed one it is an instance id.
      OpenController(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (controller_ && event.cdevice.which == controller_id_) {
        SDL_GameControllerClose(controller_);
        controller_ = nullptr;
        // No button-up can be counted on from a device that is gone, so its held buttons are
        // released here.
        for (const std::string& name : pad_held_) out.pad_buttons_up.push_back(name);
        pad_held_.clear();
        controller_id_ = -1;
        // Falls back to another connected controller. OpenController returns early unless
        // controller_ was cleared first.
        for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) OpenController(i);
      }
      break;
    default:
      break;
  }
}

}  // namespace vantage
