// The rifle's fire cycle, magazine and reserve, reload and aim state, on the range.
#include "tests/game/weapon/weapon_range.h"

#include "engine/prefs/pref_store.h"
#include "game/characters/player_controller.h"
#include "game/weapon/weapon_sway.h"

namespace vantage::testing {
namespace {

using game::GameManager;
using game::StaticVariables;

// The rows straddle the steps in the table: the multiplier changes between rifles 7 and 8 and
// again between 10 and 11, where the range doubles from 200 to 400 as well. Each row restarts the
// range, so nothing carries over from one rifle to the next.
TEST_F(WeaponRange, ZoomAndRangeFollowTheSelectedRifle) {
  struct Row { int gun; float multiplier; float range; };
  for (const Row& row : {Row{1, 2.7f, 200}, Row{7, 2.7f, 200}, Row{8, 3.7f, 200}, Row{10, 3.7f, 200}, Row{11, 4.2f, 400}}) {
    SCOPED_TRACE(row.gun);
    StartRange(row.gun);
    EXPECT_FLOAT_EQ(rifle().ZoomMiltiplier, row.multiplier);
    EXPECT_FLOAT_EQ(rifle().range, row.range);
    EXPECT_FLOAT_EQ(resolver().range, row.range);  // handed over at the rifle's start
    EXPECT_EQ(rifle().ammo, 10000);
    // The slider's deepest zoom stays a real field of view for every rifle.
    zoom_slider().SetValue(zoom_slider().max_value);
    EXPECT_GT(rifle().aimFOV, 0.0f);
    // Rifle 11 sets the tightest bound on the slider: 45 - max * 4.2 stays above zero only while
    // the maximum is below about 10.7. Raising the slider's maximum or a multiplier has to keep
    // that true.
    EXPECT_FLOAT_EQ(rifle().aimFOV, 45 - zoom_slider().max_value * row.multiplier);
  }
}

// The bound is strict: exactly 55 is still open view, while 54.9 counts as zoomed.
TEST_F(WeaponRange, TheScopeCountsAsZoomedOnlyBelow55Degrees) {
  StartRange();
  for (const auto& [fov, zoomed] : {std::pair{55.0f, false}, std::pair{54.9f, true}, std::pair{65.0f, false}}) {
    rifle().normalFOV = fov;  // open view: the rifle eases the camera toward normalFOV
    // Camera and easing goal get the same value, so the easing has nothing left to move and the
    // frame below judges the field given in the row.
    main_camera().field_of_view = fov;
    Frames(1);
    EXPECT_EQ(rifle().isCameraZoomed, zoomed) << fov;
  }
}

TEST_F(WeaponRange, OpenViewAndAimDriveSpreadFieldsOfViewAndScope) {
  StartRange();
  Frames(2);
  EXPECT_FLOAT_EQ(rifle().inaccuracy, rifle().spreadNormal);
  EXPECT_FALSE(rifle().Scope->active_self());
  ZoomIn(4);
  EXPECT_FLOAT_EQ(rifle().inaccuracy, rifle().spreadAim);
  // With rifle 1 and its multiplier of 2.7, slider value 4 gives 45 - 10.8 = 34.2 degrees, well
  // below the 55 at which the scope counts as zoomed.
  EXPECT_FLOAT_EQ(rifle().next_field(), 45 - 4 * rifle().ZoomMiltiplier);
  EXPECT_FLOAT_EQ(rifle().weapon_next_field(), rifle().weaponaimFOV);
  EXPECT_TRUE(rifle().Scope->active_self());
  // The scope replaces the model on screen, but the parts only stop being drawn. The flag is read
  // on each part because one left on would show through the scope view.
  for (const EntityRef& part : rifle().GunMesh) EXPECT_FALSE(part->Get<MeshRenderer>()->drawn);
  zoom_slider().SetValue(0);
  Frames(2);
  EXPECT_FALSE(rifle().Scope->active_self());
  for (const EntityRef& part : rifle().GunMesh) EXPECT_TRUE(part->Get<MeshRenderer>()->drawn);
}

TEST_F(WeaponRange, APendingRequestFiresWhenTheRifleIsReadyAgain) {
  StartRange();
  // The delay has to outlast the fire clip of 0.45 s. The second press, half a second later, then
  // meets a rifle that is only cooling; during the clip the request would be dropped instead of
  // kept.
  rifle().DelayForShoot = 1.5f;
  ZoomIn();
  const int full = rifle().currentammo;
  const double first_shot = engine().time().time;
  PressFire();
  EXPECT_EQ(rifle().currentammo, full - 1);
  EXPECT_FALSE(rifle().Is_ReadyShoot);
  EXPECT_FALSE(GameManager::firestart);  // every attempt clears the request
  Seconds(0.5f);
  PressFire();  // too early: the request waits
  EXPECT_EQ(rifle().currentammo, full - 1);
  EXPECT_TRUE(GameManager::firestart);
  Seconds(0.9f);
  EXPECT_EQ(rifle().currentammo, full - 1);
  // About 1.4 s have passed since the first shot, so the magazine is still unchanged. The 12
  // frames allow another 0.2 s, in which the waiting request must fire by itself, without a new
  // press.
  ASSERT_TRUE(FramesUntil([&] { return rifle().currentammo == full - 2; }, 12));
  EXPECT_NEAR(engine().time().time - first_shot, 1.5, 2.0 / 60);
}

// Key F does not wait for readiness, and its shot does not push the earlier shot's readiness back.
TEST_F(WeaponRange, AKeyShotWhileCoolingKeepsTheFirstShotsReadiness) {
  StartRange();
  rifle().DelayForShoot = 1.5f;
  ZoomIn();
  const int full = rifle().currentammo;
  const double first_shot = engine().time().time;
  PressFire();
  // The clip has to end first, since a playing clip drops requests. The rifle is still cooling
  // afterwards, because the clip is much shorter than the delay of 1.5 s.
  ASSERT_TRUE(FramesUntil([&] { return !rifle().Get<ClipPlayer>()->IsPlaying(); }, 60));
  // Key F needs a pending request as well as the zoom, so the request is set by hand. It cannot
  // fire by itself yet, as the rifle is not ready.
  GameManager::firestart = true;
  app_->scripted_input().Add(ScriptedEvent{ScriptedEvent::Type::KeyDown, engine().time().frame + 1, -1, {}, 0,
                                           TouchPhase::Began, "f", 0});
  Frames(2);
  ASSERT_EQ(rifle().currentammo, full - 2) << "the key shot while cooling";
  EXPECT_FALSE(rifle().Is_ReadyShoot);
  ASSERT_TRUE(FramesUntil([&] { return rifle().Is_ReadyShoot; }, 120));
  // Measured from the first shot. Had the key shot started a new delay, readiness would come 1.5 s
  // after that later shot, far outside the tolerance of two frames.
  EXPECT_NEAR(engine().time().time - first_shot, 1.5, 2.0 / 60);
}

TEST_F(WeaponRange, ARequestIsDroppedWhileAClipPlays) {
  StartRange();
  // A delay shorter than the clip separates the two conditions: after 0.2 s the rifle is ready and
  // only the clip stands in the way.
  rifle().DelayForShoot = 0.1f;
  ZoomIn();
  const int full = rifle().currentammo;
  PressFire();
  Seconds(0.2f);  // ready again, but the fire clip (0.45 s) still plays
  ASSERT_TRUE(rifle().Get<ClipPlayer>()->IsPlaying());
  PressFire();
  EXPECT_EQ(rifle().currentammo, full - 1);
  // A request made during the cooldown stays pending, but this one is cleared, so no shot follows
  // when the clip ends.
  EXPECT_FALSE(GameManager::firestart);
}

TEST_F(WeaponRange, FreeBulletsLeaveTheMagazineFull) {
  StartRange();
  // The preference is stored as text; with "true" in it a shot takes no round from the magazine.
  engine().prefs().SetString(StaticVariables::reloadvideo, "true");
  rifle().DelayForShoot = 0.1f;
  ZoomIn();
  const int full = rifle().currentammo;
  for (int shot = 0; shot < 3; ++shot) {
    PressFire();
    // Both conditions matter. A press during the clip would be dropped, and the magazine would
    // stay full without a shot having been fired, so the check at the end would prove nothing.
    ASSERT_TRUE(FramesUntil([&] { return rifle().Is_ReadyShoot && !rifle().Get<ClipPlayer>()->IsPlaying(); }));
  }
  EXPECT_EQ(rifle().currentammo, full);
}

TEST_F(WeaponRange, AnEmptyMagazineReloadsByItselfAfterTheFireClip) {
  StartRange();
  rifle().DelayForShoot = 0.1f;
  ZoomIn();
  rifle().currentammo = 1;
  rifle().ammoToReload = 20;
  PressFire();
  EXPECT_EQ(rifle().currentammo, 0);
  ASSERT_TRUE(FramesUntil([&] { return rifle().isreloading; }, 60));
  // The rounds move when the reload starts, not when it ends: 20 go into the magazine and the
  // reserve drops from 10000 to 9980 while isreloading is still true.
  EXPECT_EQ(rifle().currentammo, 20);
  EXPECT_EQ(rifle().ammo, 9980);
  // Nothing here moves the slider back, so the open view checked below comes from the reload
  // overriding the aim.
  Frames(2);
  EXPECT_FALSE(rifle().can_aim());
  EXPECT_FALSE(rifle().Scope->active_self());  // open view for the whole reload
  // Cleared first, so the check after CheckFire sees only what that call did during the reload.
  rifle().Is_Fire = false;
  rifle().CheckFire(true);
  EXPECT_FALSE(rifle().Is_Fire);
  const float length = rifle().reloadAnim.length();
  // The two waits straddle the end of the reload, which lasts as long as its clip: the first stops
  // just under 0.1 s before the end, the second runs a little over 0.1 s past it.
  Seconds(length - 0.1f);
  EXPECT_TRUE(rifle().isreloading);
  Seconds(0.2f);
  EXPECT_FALSE(rifle().isreloading);
  EXPECT_TRUE(rifle().can_aim());
}

TEST_F(WeaponRange, AShortReserveLowersTheReloadForGood) {
  StartRange();
  Frames(40);  // the ready clip ends
  // An empty magazine with no clip playing starts its reload within the single frame below. The
  // reserve of 5 is less than the 20 asked for, so 5 are moved and ammoToReload itself drops to 5.
  rifle().currentammo = 0;
  rifle().ammo = 5;
  rifle().ammoToReload = 20;
  Frames(1);
  EXPECT_EQ(rifle().currentammo, 5);
  EXPECT_EQ(rifle().ammo, 0);
  EXPECT_EQ(rifle().ammoToReload, 5);
}

// Three tries: the first lacks the zoom, the second lacks the request, and the third has both and
// is the only one to cost a round.
TEST_F(WeaponRange, KeyFFiresOnlyZoomedAndWithAPendingRequest) {
  StartRange();
  Frames(40);
  const int full = rifle().currentammo;
  GameManager::firestart = true;
  app_->scripted_input().Add(ScriptedEvent{ScriptedEvent::Type::KeyDown, engine().time().frame + 1, -1, {}, 0,
                                           TouchPhase::Began, "f", 0});
  Frames(2);
  EXPECT_EQ(rifle().currentammo, full);  // not zoomed
  ZoomIn();
  // Cleared after zooming in, so the second and third tries differ only in the pending request.
  GameManager::firestart = false;
  app_->scripted_input().Add(ScriptedEvent{ScriptedEvent::Type::KeyDown, engine().time().frame + 1, -1, {}, 0,
                                           TouchPhase::Began, "f", 0});
  Frames(2);
  EXPECT_EQ(rifle().currentammo, full);  // no request pending
  GameManager::firestart = true;
  app_->scripted_input().Add(ScriptedEvent{ScriptedEvent::Type::KeyDown, engine().time().frame + 1, -1, {}, 0,
                                           TouchPhase::Began, "f", 0});
  Frames(2);
  EXPECT_EQ(rifle().currentammo, full - 1);
}

}  // namespace
}  // namespace vantage::testing

namespace vantage::testing {
namespace {

TEST_F(WeaponRange, ARunningPlayerNeitherFiresNorRunsWhileAiming) {
  StartRange();
  Entity& body = engine().CreateEntity("PlayerBody");
  auto* player = body.Add<game::playercontroller>();
  rifle().player = EntityRef(&body);
  ZoomIn();
  EXPECT_FALSE(player->canrun);  // aiming holds the player still
  // Set directly on the player, because aiming has already taken canrun away. It shows that the
  // rifle looks at running itself before it fires.
  player->running = true;
  Frames(1);
  rifle().Is_Fire = false;
  const int full = rifle().currentammo;
  PressFire();
  EXPECT_FALSE(rifle().Is_Fire);
  EXPECT_EQ(rifle().currentammo, full);
  zoom_slider().SetValue(0);
  Frames(1);
  EXPECT_TRUE(player->canrun);
}

TEST_F(WeaponRange, TheRifleModelLagsBehindATurnAndLessSoWhileAiming) {
  StartRange();
  Frames(40);
  auto* sway = rifle().Get<game::WeaponSway>();
  ASSERT_NE(sway, nullptr);
  Entity& view = *rifle().entity().parent();
  float open_tilt = 0;
  // Open view has to come first: its tilt is the measure for the aiming pass.
  for (bool aiming : {false, true}) {
    SCOPED_TRACE(aiming);
    if (aiming) ZoomIn();
    Seconds(2);  // settle
    EXPECT_NEAR(sway->tilt().y, 0, 1e-3);
    // Turn the view to the right by hand for a few frames (no drag: the state is not play).
    game::StaticVariables::mGameState = game::eGameState::None;
    for (int i = 0; i < 5; ++i) {
      // Five frames of 3 degrees make a turn of 15 degrees, and the tilt is read right after it,
      // before the model can catch up.
      view.set_local_euler(view.local_euler() + Vec3(0, 3, 0));
      Frames(1);
    }
    game::StaticVariables::mGameState = game::eGameState::GamePlay;
    EXPECT_LT(sway->tilt().y, 0);  // the model trails the turn
    // The tilt is negative in a right turn, so a smaller lag is the greater number: -1 while
    // aiming would pass against -2 in open view.
    if (!aiming) open_tilt = sway->tilt().y;
    else EXPECT_GT(sway->tilt().y, open_tilt);  // smaller while aiming
    EXPECT_NE(sway->model->local_rotation(), QuatIdentity());
    EXPECT_NEAR(glm::dot(rifle().rayfirer->forward(), view.forward()), 1, 1e-5);  // the ray does not sway
  }
}

}  // namespace
}  // namespace vantage::testing

namespace vantage::testing {
namespace {

TEST_F(WeaponRange, RetractHoldsFireAndEjectedCasesFlyOff) {
  StartRange();
  Frames(40);
  // The poses are called by name. doRetract also takes canfire away, and it stays away until
  // doNormal gives it back.
  rifle().CallMethod("doRetract");
  Seconds(1);
  EXPECT_FALSE(rifle().canfire);
  // The open pose still pulls each frame, so the rifle rests one pose step short of it.
  EXPECT_LT(glm::distance(rifle().entity().local_position(), rifle().retractPos), rifle().speed / 60 + 1e-4f);
  rifle().CallMethod("doNormal");
  Seconds(1);
  EXPECT_TRUE(rifle().canfire);
  // No second pose pulls against this one, so the rifle settles on its place and the tolerance can
  // be far tighter than for the retracted pose.
  EXPECT_LT(glm::distance(rifle().entity().local_position(), rifle().normalposition), 1e-4f);

  const std::size_t before = engine().live_entity_count();
  // The argument is a delay in seconds: after 0.1 s no entity has been added, and after 0.3 s the
  // case exists.
  rifle().CallMethod("ejectshell", 0.2f);
  Seconds(0.1f);
  EXPECT_EQ(engine().live_entity_count(), before);
  Seconds(0.2f);
  Entity* shell = engine().FindEntity("Shell");
  ASSERT_NE(shell, nullptr);
  const Vec3 start = rifle().shellPos->position();
  Seconds(0.3f);
  // The case has no fixed place to compare with, so its distance from the ejection point and its
  // spin show that it was thrown and not merely placed.
  EXPECT_GT(glm::distance(shell->position(), start), 0.05f);
  EXPECT_GT(glm::length(shell->Get<Rigidbody>()->angular_velocity()), 0.1f);
}

}  // namespace
}  // namespace vantage::testing
