/*
 * Hands the registry the game's component classes, each as a C++ type paired with a text name. The
 * calls pass nothing to one another; the registry is the only thing they share.
 */
#include "game/register_game.h"

#include "engine/core/registry.h"
#include "game/characters/ai_handler.h"
#include "game/characters/blood_decal.h"
#include "game/characters/player_controller.h"
#include "game/characters/police_controller.h"
#include "game/characters/vehicle_creator.h"
#include "game/characters/vehicle_movement_handler.h"
#include "game/ingame_ui/intel_card.h"
#include "game/ingame_ui/play_feedback.h"
#include "game/ingame_ui/ui_handler.h"
#include "game/menu/level_data_ui.h"
#include "game/menu/daily_bonus.h"
#include "game/menu/menu_handler.h"
#include "game/menu/upgrades_handler.h"
#include "game/platform/ad_manager.h"
#include "game/platform/desktop_interface_handler.h"
#include "game/platform/platform_overlay.h"
#include "game/scene_flow/scene_flow.h"
#include "game/settings/handed_layout.h"
#include "game/settings/settings_page.h"
#include "game/sound/sounds_handler.h"
#include "game/state/game_manager.h"
#include "game/weapon/bullet_camera.h"
#include "game/weapon/generic_shooter.h"
#include "game/weapon/raycastfire.h"
#include "game/weapon/scope_camera.h"
#include "game/weapon/weapon_sway.h"
#include "game/widgets/button_effects.h"
#include "game/widgets/page_transitions.h"

namespace vantage::game {

// Adding a component takes two steps: include the header that declares it above, then add a line
// here. The type and the string are written separately, so the compiler does not notice when they
// differ, and renaming a class leaves its registered name unchanged. Nothing is returned or
// checked here, so how a repeated name is treated is up to the registry.
void RegisterGameComponents(Registry& r) {
  // state/
  r.Add<GameManager>("GameManager");
  r.Add<LevelData>("LevelData");
  r.Add<GameVar>("GameVar");
  r.Add<QualitySettingsInGame>("QualitySettingsInGame");
  // scene_flow/
  r.Add<XMLMenu>("XMLMenu");
  // The classes of this group share one header, scene_flow.h, so a header above can stand for
  // several lines here.
  r.Add<CommonUIHandler>("CommonUIHandler");
  r.Add<LoadingPage>("LoadingPage");
  r.Add<BackButtonScript>("BackButtonScript");
  // DontDestroyEntity and MaskTest declare no Bind of their own, unlike the other classes of this
  // group: they have no fields or methods to offer by name and act only through their lifecycle
  // methods.
  r.Add<DontDestroyEntity>("DontDestroyEntity");
  r.Add<MaskTest>("MaskTest");
  // ingame_ui/
  r.Add<UIHandler>("UIHandler");
  r.Add<RifleStatusDisplay>("RifleStatusDisplay");
  r.Add<ResultCoinsLine>("ResultCoinsLine");
  r.Add<ResultStars>("ResultStars");
  r.Add<ScreenShapeLayout>("ScreenShapeLayout");
  r.Add<IntelCard>("IntelCard");
  // menu/
  r.Add<MenuHandler>("MenuHandler");
  r.Add<UpgradesHandler>("UpgradesHandler");
  r.Add<GunDisplayModel>("GunDisplayModel");
  r.Add<LevelDataUI>("LevelDataUI");
  r.Add<UpdateCoinCount>("UpdateCoinCount");
  r.Add<UpdateMoregamesCount>("UpdateMoregamesCount");
  r.Add<DailyBonusScript>("DailyBonusScript");
  r.Add<DailyBonusUIHandler>("DailyBonusUIHandler");
  // widgets/
  r.Add<MenuAnimationHandler>("MenuAnimationHandler");
  r.Add<PopUpAnimationHandler>("PopUpAnimationHandler");
  r.Add<ButtonHighLightScript>("ButtonHighLightScript");
  r.Add<ButtonClickAnimation>("ButtonClickAnimation");
  r.Add<TitleEyeEffect>("TitleEyeEffect");
  r.Add<PingPong>("PingPong");
  r.Add<RotateObject>("RotateObject");
  // sound/
  r.Add<SoundsHandler>("SoundsHandler");
  // characters/
  r.Add<AICreator>("AICreator");
  r.Add<AIHandler>("AIHandler");
  r.Add<AIAnimationHandler>("AIAnimationHandler");
  r.Add<CharacterAnimSelector>("CharacterAnimSelector");
  // The string repeats the class name letter for letter, lower case included, as it does for
  // genericShooter, raycastfire and testmenu.
  r.Add<playercontroller>("playercontroller");
  r.Add<EnemyBulletController>("EnemyBulletController");
  r.Add<PoliceController>("PoliceController");
  r.Add<BloodDecalProjector>("BloodDecalProjector");
  r.Add<VehicleCreator>("VehicleCreator");
  r.Add<VehicleMovementHandler>("VehicleMovementHandler");
  // weapon/
  r.Add<genericShooter>("genericShooter");
  r.Add<raycastfire>("raycastfire");
  r.Add<MetalSurface>("MetalSurface");
  r.Add<BulletControl>("BulletControl");
  r.Add<CameraSmoothFollow>("CameraSmoothFollow");
  r.Add<CameraController>("CameraController");
  r.Add<ZoomSlider>("ZoomSlider");
  r.Add<ZoomScript>("ZoomScript");
  r.Add<CameraRenderingScript>("CameraRenderingScript");
  r.Add<CameraAspectRatioModifier>("CameraAspectRatioModifier");
  r.Add<WeaponSway>("WeaponSway");
  r.Add<InstanceCall>("InstanceCall");
  r.Add<TimedRemoval>("TimedRemoval");
  // platform/
  r.Add<ExternalInterfaceHandler>("ExternalInterfaceHandler");
  r.Add<DesktopInterfaceHandler>("DesktopInterfaceHandler");
  r.Add<AdManager>("AdManager");
  r.Add<testmenu>("testmenu");
  // PlatformOverlay shares its header with HouseAdCard, registered further down. The card's Close
  // and Skip forward to the overlay, so the two classes belong together when either one changes.
  r.Add<PlatformOverlay>("PlatformOverlay");
  // settings/
  r.Add<SettingsPage>("SettingsPage");
  r.Add<FitToScreen>("FitToScreen");
  r.Add<HandedLayout>("HandedLayout");
  r.Add<DifficultyIcon>("DifficultyIcon");
  r.Add<HouseAdCard>("HouseAdCard");
}

}  // namespace vantage::game
