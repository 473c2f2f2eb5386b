/*
 * Loads the saved settings into the shared Settings() object and registers the systems that act on
 * them. SettingsApplySystem sets the interface scale every frame, as the play screen's canvas can
 * come and go, but touches sound and drawing quality only when the settings revision differs from
 * the one it last applied.
 */
#include "game/settings/settings_install.h"

#include "engine/audio/audio_components.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui.h"
#include "game/ingame_ui/ui_handler.h"
#include "game/settings/game_settings.h"
#include "game/settings/handed_layout.h"
#include "game/settings/menu_focus.h"
#include "game/settings/play_input.h"
#include "game/sound/sounds_handler.h"

namespace vantage::game {

void InstallSettings(Engine& engine) {
  // Starting from defaults keeps values of an earlier install in the same process from showing
  // through where the save holds none.
  Settings() = GameSettings();
  Settings().Load(engine.prefs());
  engine.AddSystem(std::make_unique<PlayInputSystem>());
  engine.AddSystem(std::make_unique<MenuFocusSystem>());
  engine.AddSystem(std::make_unique<SettingsApplySystem>());
  engine.AddSystem(std::make_unique<CaptionSystem>());
}

void SettingsApplySystem::PreFrame(Engine& engine) {
  const GameSettings& settings = Settings();
  // The play screen holds to the screen's corners, so it is the one that grows and
  // shrinks with the interface scale; the menu's pages are laid out edge to edge.
  if (UIHandler::Instance)
    if (auto* canvas = UIHandler::Instance->Get<UICanvas>()) canvas->interface_scale = settings.Percent(SettingId::InterfaceScale);
  // SceneLoaded resets applied_revision_, so a new scene's sources get the levels even if no
  // setting changed.
  if (settings.revision() == applied_revision_) return;
  applied_revision_ = settings.revision();
  AudioSystem& audio = engine.Service<AudioSystem>();
  if (SoundsHandler::Instance) {
    if (AudioSource* music = SoundsHandler::Instance->music_source()) music->set_music(true);
  }
  audio.SetPlayerMaster(settings.Percent(SettingId::MasterVolume));
  audio.SetGroupGains(engine, settings.Percent(SettingId::MusicVolume), settings.Percent(SettingId::EffectsVolume));
  const int quality = settings.Get(SettingId::Quality);
  // The first pass only records the quality; SetQuality waits until the setting differs from that
  // record.
  if (started_quality_ < 0) {
    started_quality_ = quality;
  } else if (quality != started_quality_) {
    started_quality_ = quality;
    engine.Service<RenderSystem>().SetQuality(quality == 1 ? render::RenderQuality::Low : render::RenderQuality::Default);
  }
}

}  // namespace vantage::game
