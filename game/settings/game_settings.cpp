/*
 * Holds the player's options and control bindings, checks each new value and writes accepted
 * changes to the pref store. One table gives every option its key, default and allowed values, and
 * Load, Set, Cycle and ResetAll all work from it, so stored and new values meet the same test. The
 * settings start out as defaults and live in memory only until Load hands over a store; the
 * pointer to it is kept, so the store has to outlive its use here. revision_ goes up with each
 * accepted change.
 */
#include "game/settings/game_settings.h"

#include <algorithm>
#include <cctype>

#include "engine/core/log.h"
#include "engine/prefs/pref_store.h"
#include "engine/render/renderer.h"

namespace vantage::game {
namespace {

// Both ends are included when the step divides the distance: Range(0, 100, 10) gives eleven
// values. The step has to be positive or the loop does not end.
std::vector<int> Range(int from, int to, int step) {
  std::vector<int> v;
  for (int i = from; i <= to; i += step) v.push_back(i);
  return v;
}

// MakeSettings copies these lists, so AllSettings must not be called first from another file's
// static initialiser, which could run before they are filled.
const std::vector<int> kOnOff{0, 1};
const std::vector<int> kSensitivities{25, 50, 75, 100, 125, 150, 200, 300};

std::vector<SettingInfo> MakeSettings() {
  using S = SettingId;
  // The rows have to stand in the order of the SettingId values, because InfoOf uses the id as an
  // index. An option with an empty list, like the window sizes, is checked against the two limits
  // at the end of its row.
  return {
      {S::LookSensitivity, "LookSensitivity", "VS_LookSensitivity", 100, kSensitivities},
      {S::ScopeSensitivity, "ScopeSensitivity", "VS_ScopeSensitivity", 100, kSensitivities},
      {S::ScopeFovScaling, "ScopeFovScaling", "VS_ScopeFovScaling", 0, kOnOff},
      {S::InvertVertical, "InvertVertical", "VS_InvertVertical", 0, kOnOff},
      {S::ViewSmoothing, "ViewSmoothing", "VS_ViewSmoothing", 0, {0, 1, 2}},
      {S::AimAssist, "AimAssist", "VS_AimAssist", 0, {0, 1, 2}},
      {S::MasterVolume, "MasterVolume", "VS_MasterVolume", 100, Range(0, 100, 10)},
      {S::MusicVolume, "MusicVolume", "VS_MusicVolume", 100, Range(0, 100, 10)},
      {S::EffectsVolume, "EffectsVolume", "VS_EffectsVolume", 100, Range(0, 100, 10)},
      {S::Fullscreen, "Fullscreen", "VS_Fullscreen", 0, kOnOff},
      {S::FrameLimit, "FrameLimit", "VS_FrameLimit", 0, {0, 1, 2, 3, 4}},
      // Kept as the renderer keeps it: its text under its own key.
      {S::Quality, "Quality", render::kRenderQualityKey, 0, {0, 1}},
      {S::InterfaceScale, "InterfaceScale", "VS_InterfaceScale", 100, {75, 90, 100, 115, 130, 150}},
      {S::Captions, "Captions", "VS_Captions", 0, kOnOff},
      {S::LeftHanded, "LeftHanded", "VS_LeftHanded", 0, kOnOff},
      {S::PauseOnFocusLoss, "PauseOnFocusLoss", "VS_PauseOnFocusLoss", 0, kOnOff},
      {S::WindowWidth, "WindowWidth", "VS_WindowWidth", 1280, {}, 160, 8192},
      {S::WindowHeight, "WindowHeight", "VS_WindowHeight", 720, {}, 120, 8192},
  };
}

// A listed option takes only its listed values, so a volume of 55 is refused while 50 and 60 pass.
// A window width takes any whole number from 160 to 8192.
bool Allowed(const SettingInfo& info, int value) {
  if (info.values.empty()) return value >= info.min && value <= info.max;
  return std::find(info.values.begin(), info.values.end(), value) != info.values.end();
}

// Indexed by PlayAction, as the titles and defaults are, so all of them follow the enum's order.
// These names and the slot names are also part of the stored keys: changing one would cut players
// off from the bindings they saved.
constexpr std::array<const char*, kActionCount> kActionNames{"Fire", "ZoomIn", "ZoomOut", "Pause"};
constexpr std::array<const char*, kActionCount> kActionTitles{"FIRE", "ZOOM IN", "ZOOM OUT", "PAUSE"};
constexpr std::array<const char*, kSlotCount> kSlotNames{"Key", "Mouse", "Pad"};
// Space and the right button fire without leaving the left button's drag; the wheel and
// E/Q move the zoom slider; the left trigger zooms in and its shoulder zooms out.
constexpr std::array<std::array<const char*, kSlotCount>, kActionCount> kDefaults{{
    {"space", "right", "righttrigger"},
    {"e", "wheel up", "lefttrigger"},
    {"q", "wheel down", "leftshoulder"},
    {"escape", "", "start"},
}};
constexpr std::array<const char*, 5> kMouseControls{"left", "right", "middle", "wheel up", "wheel down"};

// The character is taken as unsigned because toupper is undefined for negative values, which a
// plain char can hold.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

const std::vector<SettingInfo>& AllSettings() {
  // Built on the first call and constant from then on, so references and pointers into it stay
  // good while the program runs.
  static const std::vector<SettingInfo> all = MakeSettings();
  return all;
}

// There is no range check; the id has to be one that has a row in the table.
const SettingInfo& InfoOf(SettingId id) { return AllSettings()[static_cast<std::size_t>(id)]; }

// The match is exact, capitals included, and an unknown name gives null.
const SettingInfo* FindSetting(std::string_view name) {
  for (const SettingInfo& info : AllSettings())
    if (name == info.name) return &info;
  return nullptr;
}

std::string SettingLabel(SettingId id, int value) {
  switch (id) {
    case SettingId::ViewSmoothing:
      return value == 1 ? "Fast" : value == 2 ? "Off" : "Standard";
    case SettingId::AimAssist:
      return value == 1 ? "Low" : value == 2 ? "High" : "Off";
    case SettingId::FrameLimit:
      switch (static_cast<FrameLimit>(value)) {
        case FrameLimit::VSync: return "VSync";
        case FrameLimit::Cap30: return "30 FPS";
        case FrameLimit::Cap120: return "120 FPS";
        case FrameLimit::Unlimited: return "Unlimited";
        default: return "60 FPS";
      }
    case SettingId::Quality:
      return value == 1 ? "Low" : "Default";
    case SettingId::Fullscreen:
      return value ? "Full screen" : "Window";
    case SettingId::LookSensitivity:
    case SettingId::ScopeSensitivity:
    case SettingId::MasterVolume:
    case SettingId::MusicVolume:
    case SettingId::EffectsVolume:
    case SettingId::InterfaceScale:
      return std::to_string(value) + "%";
    case SettingId::WindowWidth:
    case SettingId::WindowHeight:
      return std::to_string(value);
    // Options without a case of their own read as On or Off, so a new option with other values
    // needs a case above.
    default:
      return value ? "On" : "Off";
  }
}

const char* ActionName(PlayAction action) { return kActionNames[static_cast<std::size_t>(action)]; }
const char* ActionTitle(PlayAction action) { return kActionTitles[static_cast<std::size_t>(action)]; }
const char* SlotName(BindingSlot slot) { return kSlotNames[static_cast<std::size_t>(slot)]; }

// The first action and first slot give "VS_Bind_Fire_Key".
std::string BindingKey(PlayAction action, BindingSlot slot) {
  return std::string("VS_Bind_") + ActionName(action) + "_" + SlotName(slot);
}

std::string DefaultBinding(PlayAction action, BindingSlot slot) {
  return kDefaults[static_cast<std::size_t>(action)][static_cast<std::size_t>(slot)];
}

// An empty control is valid in every slot and means nothing is bound there. The word "unknown"
// would pass the keyboard's character test, so it is refused by name.
bool IsValidBinding(BindingSlot slot, std::string_view control) {
  if (control.empty()) return true;
  switch (slot) {
    case BindingSlot::Keyboard:
      // Key names are short printable words ("space", "left ctrl", "f5"), lower case.
      return control.size() <= 32 && std::all_of(control.begin(), control.end(), [](unsigned char c) {
               return c >= 0x20 && c < 0x7f && !std::isupper(c);
             }) && control != "unknown";
    case BindingSlot::Mouse:
      return std::find(kMouseControls.begin(), kMouseControls.end(), control) != kMouseControls.end();
    case BindingSlot::Gamepad:
      return std::find(kPadButtonNames.begin(), kPadButtonNames.end(), control) != kPadButtonNames.end();
    default:
      return false;
  }
}

std::string BindingLabel(BindingSlot slot, const std::string& control) {
  if (control.empty()) return "-";
  if (slot == BindingSlot::Mouse) {
    // The wheel is not a button, so "wheel up" becomes "WHEEL UP" while "right" becomes "RIGHT
    // BUTTON".
    if (control.starts_with("wheel")) return Upper(control);
    return Upper(control) + " BUTTON";
  }
  if (slot == BindingSlot::Gamepad) {
    // The array size has to equal the number of rows: a spare row would hold a null name, which
    // the comparison below cannot take. A name missing from the table falls through to plain
    // capitals.
    static const std::array<std::pair<const char*, const char*>, 17> kShort{{
        {"a", "A"}, {"b", "B"}, {"x", "X"}, {"y", "Y"}, {"back", "BACK"}, {"guide", "GUIDE"},
        {"start", "START"}, {"leftstick", "LS"}, {"rightstick", "RS"}, {"leftshoulder", "LB"},
        {"rightshoulder", "RB"}, {"dpup", "D-PAD UP"}, {"dpdown", "D-PAD DOWN"}, {"dpleft", "D-PAD LEFT"},
        {"dpright", "D-PAD RIGHT"}, {"lefttrigger", "LT"}, {"righttrigger", "RT"}}};
    for (const auto& [name, label] : kShort)
      if (control == name) return label;
  }
  return Upper(control);
}

// Sets every option and binding to its default in memory, so the object can be read before Load
// has run.
GameSettings::GameSettings() {
  for (const SettingInfo& info : AllSettings()) values_[static_cast<std::size_t>(info.id)] = info.fallback;
  for (int a = 0; a < kActionCount; ++a)
    for (int s = 0; s < kSlotCount; ++s)
      bindings_[static_cast<std::size_t>(a)][static_cast<std::size_t>(s)] =
          DefaultBinding(static_cast<PlayAction>(a), static_cast<BindingSlot>(s));
}

// A stored value that fails its check is replaced by the default in the store too, so the same
// warning does not return at the next start. A missing key is left missing, so such a player
// follows the default if it is changed later.
void GameSettings::Load(PrefStore& store) {
  store_ = &store;
  for (const SettingInfo& info : AllSettings()) {
    if (info.id == SettingId::Quality) {
      render::RenderQuality quality = render::RenderQuality::Default;
      const std::string text = store.GetString(info.key, "");
      // HasKey separates a missing entry, which is simply the default, from a text that cannot be
      // read, which is reported and replaced.
      if (store.HasKey(info.key) && !render::ParseQuality(text, &quality)) {
        log::Warning("settings: \"", info.key, "\" holds \"", text, "\", which is not low or default; using default");
        store.SetString(info.key, render::QualityName(render::RenderQuality::Default));
      }
      values_[static_cast<std::size_t>(info.id)] = quality == render::RenderQuality::Low ? 1 : 0;
      continue;
    }
    int value = info.fallback;
    if (store.HasKey(info.key)) {
      // A text under a number key reads as the sentinel, which no option allows.
      constexpr std::int32_t kNotANumber = INT32_MIN;
      const std::int32_t stored = store.GetInt(info.key, kNotANumber);
      if (stored != kNotANumber && Allowed(info, stored)) {
        value = stored;
      } else {
        log::Warning("settings: \"", info.key, "\" holds ",
                     stored == kNotANumber ? "no number" : std::to_string(stored),
                     ", which is not a value of this option; using the default ", info.fallback);
        store.SetInt(info.key, info.fallback);
      }
    }
    values_[static_cast<std::size_t>(info.id)] = value;
  }
  for (int a = 0; a < kActionCount; ++a) {
    for (int s = 0; s < kSlotCount; ++s) {
      const auto action = static_cast<PlayAction>(a);
      const auto slot = static_cast<BindingSlot>(s);
      const std::string key = BindingKey(action, slot);
      std::string control = DefaultBinding(action, slot);
      if (store.HasKey(key)) {
        // An empty fallback would pass as a valid unbound slot. A control character is refused by
        // the keyboard and mouse checks, so an entry that yields no text there ends in the
        // default.
        const std::string stored = store.GetString(key, "\x01");
        if (IsValidBinding(slot, stored)) {
          control = stored;
        } else {
          log::Warning("settings: \"", key, "\" holds a control that cannot be bound there; using the default \"",
                       control, "\"");
          store.SetString(key, control);
        }
      }
      bindings_[static_cast<std::size_t>(a)][static_cast<std::size_t>(s)] = control;
    }
  }
  ++revision_;
}

// A refused value changes nothing, neither in memory nor in the store. Setting the value an option
// already has still counts as a change and raises revision_.
bool GameSettings::Set(SettingId id, int value) {
  const SettingInfo& info = InfoOf(id);
  if (!Allowed(info, value)) return false;
  values_[static_cast<std::size_t>(id)] = value;
  if (store_) {
    // Quality is kept as 0 or 1 in memory but stored as the renderer's text, the form Load reads
    // back.
    if (id == SettingId::Quality) {
      store_->SetString(info.key, render::QualityName(value == 1 ? render::RenderQuality::Low : render::RenderQuality::Default));
    } else {
      store_->SetInt(info.key, value);
    }
  }
  ++revision_;
  return true;
}

void GameSettings::Cycle(SettingId id) {
  const SettingInfo& info = InfoOf(id);
  if (info.values.empty()) return;
  const auto it = std::find(info.values.begin(), info.values.end(), Get(id));
  // The last value wraps to the first, and a value not in the list also goes to the first. The
  // interface scale steps from 100 to 115, and from 150 back to 75.
  const auto next = (it == info.values.end() || it + 1 == info.values.end()) ? info.values.begin() : it + 1;
  Set(id, *next);
}

void GameSettings::ResetAll() {
  for (const SettingInfo& info : AllSettings()) {
    // The window keeps its size through a reset. The other options go through Set one by one, so
    // each is stored and raises revision_ by one; bindings are left alone.
    if (info.id == SettingId::WindowWidth || info.id == SettingId::WindowHeight) continue;
    Set(info.id, info.fallback);
  }
}

bool GameSettings::SetBinding(PlayAction action, BindingSlot slot, const std::string& control) {
  if (!IsValidBinding(slot, control)) return false;
  // One control does one thing: taking it away from another action keeps both from
  // firing at once.
  if (!control.empty()) {
    // Only the same slot is searched, since a key, a mouse control and a pad button cannot clash.
    // Giving "space" to another action leaves Fire without a key but keeps its mouse and pad
    // controls.
    for (int a = 0; a < kActionCount; ++a) {
      auto& other = bindings_[static_cast<std::size_t>(a)][static_cast<std::size_t>(slot)];
      if (a != static_cast<int>(action) && other == control) {
        other.clear();
        // An empty text is stored instead of removing the key: with the key missing, the next Load
        // would bring the default back and two actions would share the control.
        if (store_) store_->SetString(BindingKey(static_cast<PlayAction>(a), slot), "");
      }
    }
  }
  bindings_[static_cast<std::size_t>(action)][static_cast<std::size_t>(slot)] = control;
  if (store_) store_->SetString(BindingKey(action, slot), control);
  ++revision_;
  return true;
}

// Writes the defaults directly, without the clash search of SetBinding, which works because no
// control appears twice within a slot of the defaults table. A default added there has to keep to
// that.
void GameSettings::ResetBindings() {
  for (int a = 0; a < kActionCount; ++a)
    for (int s = 0; s < kSlotCount; ++s) {
      const auto action = static_cast<PlayAction>(a);
      const auto slot = static_cast<BindingSlot>(s);
      bindings_[static_cast<std::size_t>(a)][static_cast<std::size_t>(s)] = DefaultBinding(action, slot);
      if (store_) store_->SetString(BindingKey(action, slot), DefaultBinding(action, slot));
    }
  ++revision_;
}

// The one shared object, made with defaults on the first call. Changes reach the disk store only
// after Load has been called on it.
GameSettings& Settings() {
  static GameSettings settings;
  return settings;
}

}  // namespace vantage::game
