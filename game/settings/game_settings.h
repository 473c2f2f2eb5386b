#pragma once
// The player's options: aim, sound, display, accessibility and the control bindings.
//
// Every option lives in the save under a key of its own ("VS_..."), next to the progress
// keys, and starts from the game's original behaviour: a fresh save plays exactly as the
// game always has. Values are whole numbers from a fixed list per option; a stored value
// that is not on the list (a damaged or hand-edited save) reads as the option's default,
// with one log line naming the key, and is written back as the default.
//
// One set of settings per process, read from the save when the game starts (Load) and
// written through on every change (Set), so a crash right after a change keeps it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantage {
class PrefStore;
}

namespace vantage::game {

enum class SettingId {
  LookSensitivity,   // percent of the original drag rate, open view
  ScopeSensitivity,  // percent, scope zoomed in
  ScopeFovScaling,   // 0/1: scoped drags scale with the field of view
  InvertVertical,    // 0/1
  ViewSmoothing,     // ViewSmoothing
  AimAssist,         // AimAssist
  MasterVolume,      // percent
  MusicVolume,       // percent
  EffectsVolume,     // percent
  Fullscreen,        // 0/1
  FrameLimit,        // FrameLimit
  Quality,           // RenderQualitySetting
  InterfaceScale,    // percent
  Captions,          // 0/1
  LeftHanded,        // 0/1
  PauseOnFocusLoss,  // 0/1
  WindowWidth,       // screen points; kept from the last run, not on the page
  WindowHeight,
  kCount
};

enum class ViewSmoothing { Standard = 0, Fast = 1, Off = 2 };
enum class AimAssist { Off = 0, Low = 1, High = 2 };
enum class FrameLimit { Cap60 = 0, VSync = 1, Cap30 = 2, Cap120 = 3, Unlimited = 4 };
enum class RenderQualitySetting { Default = 0, Low = 1 };

struct SettingInfo {
  SettingId id;
  const char* name;  // the name content uses (settings page buttons)
  const char* key;   // the save key
  int fallback;      // the default: the game's original behaviour
  std::vector<int> values;  // allowed values in page order; empty: any in [min, max]
  int min = 0, max = 0;
};

const std::vector<SettingInfo>& AllSettings();
const SettingInfo& InfoOf(SettingId id);
// The setting of that content name, or nullptr.
const SettingInfo* FindSetting(std::string_view name);
// The value as the settings page shows it ("100%", "On", "Fast").
std::string SettingLabel(SettingId id, int value);

// Rebindable play actions and the three kinds of control each can be bound to.
enum class PlayAction { Fire, ZoomIn, ZoomOut, Pause, kCount };
enum class BindingSlot { Keyboard, Mouse, Gamepad, kCount };
inline constexpr int kActionCount = static_cast<int>(PlayAction::kCount);
inline constexpr int kSlotCount = static_cast<int>(BindingSlot::kCount);

const char* ActionName(PlayAction action);       // "Fire", "ZoomIn"...
const char* ActionTitle(PlayAction action);      // "FIRE", "ZOOM IN"... for the page
const char* SlotName(BindingSlot slot);          // "Key", "Mouse", "Pad"
std::string BindingKey(PlayAction action, BindingSlot slot);  // "VS_Bind_Fire_Key"
std::string DefaultBinding(PlayAction action, BindingSlot slot);
// Whether `control` is something the slot can hold: a key name (keyboard), "left",
// "right", "middle", "wheel up", "wheel down" (mouse), a controller button or trigger
// name (gamepad); "" (unbound) fits every slot.
bool IsValidBinding(BindingSlot slot, std::string_view control);
// The binding as the controls page shows it ("SPACE", "RIGHT BUTTON", "RT", "-").
std::string BindingLabel(BindingSlot slot, const std::string& control);

// Controller buttons as the input layer names them.
inline constexpr std::array<const char*, 17> kPadButtonNames{
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder",
    "rightshoulder", "dpup", "dpdown", "dpleft", "dpright", "lefttrigger", "righttrigger"};

class GameSettings {
 public:
  GameSettings();
  // Reads every option and binding from `store`, repairing damaged values (see above).
  void Load(PrefStore& store);
  // Detaches from the store (tests, shutdown); values stay readable.
  void Detach() { store_ = nullptr; }

  int Get(SettingId id) const { return values_[static_cast<std::size_t>(id)]; }
  bool On(SettingId id) const { return Get(id) != 0; }
  // Stores `value` when the option allows it; false (and nothing changes) otherwise.
  bool Set(SettingId id, int value);
  // The next allowed value after the current one, wrapping (the page's buttons).
  void Cycle(SettingId id);
  void ResetAll();

  const std::string& Binding(PlayAction action, BindingSlot slot) const {
    return bindings_[static_cast<std::size_t>(action)][static_cast<std::size_t>(slot)];
  }
  bool SetBinding(PlayAction action, BindingSlot slot, const std::string& control);
  void ResetBindings();

  // Shorthands for the options the game reads every frame.
  ViewSmoothing smoothing() const { return static_cast<ViewSmoothing>(Get(SettingId::ViewSmoothing)); }
  AimAssist aim_assist() const { return static_cast<AimAssist>(Get(SettingId::AimAssist)); }
  FrameLimit frame_limit() const { return static_cast<FrameLimit>(Get(SettingId::FrameLimit)); }
  float Percent(SettingId id) const { return static_cast<float>(Get(id)) / 100.0f; }

  // Bumps on every change, so views of the settings refresh only when needed.
  std::uint64_t revision() const { return revision_; }

 private:
  PrefStore* store_ = nullptr;
  std::array<int, static_cast<std::size_t>(SettingId::kCount)> values_{};
  std::array<std::array<std::string, kSlotCount>, kActionCount> bindings_{};
  std::uint64_t revision_ = 0;
};

// The settings of this run.
GameSettings& Settings();

}  // namespace vantage::game
