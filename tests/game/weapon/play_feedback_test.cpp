// What the play screen shows of the rifle on the range: the magazine and reserve, a running
// reload, the flash and kick of each shot, and the marker of a hit on a person.
#include "tests/game/weapon/weapon_range.h"

#include "engine/physics/physics_components.h"
#include "engine/render/particles.h"
#include "engine/render/render_components.h"
#include "game/ingame_ui/play_feedback.h"

namespace vantage::testing {
namespace {

class PlayFeedbackTest : public WeaponRange {
 protected:
  game::RifleStatusDisplay& display() { return *Find("PlayControls").Get<game::RifleStatusDisplay>(); }
  std::string Ammo() { return Find("AmmoCount").Get<UIText>()->text; }
  bool HitMarkerShown() { return Find("HitMarker").active_in_hierarchy(); }
  // Fires at `point` and waits until the rifle is ready and no clip plays.
  void ShootAt(const Vec3& point) {
    AimAt(point);
    PressFire();
  }
};

TEST_F(PlayFeedbackTest, TheMagazineAndReserveCountDownAndAReloadShowsUntilItEnds) {
  StartRange();
  rifle().DelayForShoot = 0.1f;
  ZoomIn();
  Frames(1);
  EXPECT_EQ(Ammo(), std::to_string(rifle().currentammo) + " / 10000");
  rifle().currentammo = 1;
  Frames(1);
  EXPECT_EQ(Ammo(), "1 / 10000");
  PressFire();
  EXPECT_EQ(rifle().currentammo, 0);
  Frames(1);
  EXPECT_EQ(Ammo(), "0 / 10000");
  ASSERT_TRUE(FramesUntil([&] { return rifle().isreloading; }, 60));
  Frames(1);
  EXPECT_EQ(Ammo(), "Reloading");
  UIImage& ring = *Find("ReloadRing").Get<UIImage>();
  EXPECT_TRUE(ring.enabled());
  const float early = ring.fill_amount;
  Seconds(rifle().reloadAnim.length() * 0.5f);
  EXPECT_GT(ring.fill_amount, early);
  EXPECT_NEAR(ring.fill_amount, 0.5f, 0.1f);
  ASSERT_TRUE(FramesUntil([&] { return !rifle().isreloading; }, 600));
  Frames(1);
  EXPECT_FALSE(ring.enabled());
  EXPECT_EQ(Ammo(), std::to_string(rifle().currentammo) + " / " + std::to_string(rifle().ammo));
}

TEST_F(PlayFeedbackTest, AShotFlashesInTheScopeAndKicksTheViewWithoutMovingTheAim) {
  StartRange();
  rifle().DelayForShoot = 0.1f;
  ZoomIn();
  resolver().inaccuracy = 0;
  Entity& wall = Find("Wall");
  AimAt(wall.position());
  const Quat view_at_rest = main_camera().entity().local_rotation();
  const Vec3 aim = rifle().rayfirer->forward();
  UIImage& flash = *Find("MuzzleFlash").Get<UIImage>();
  EXPECT_FALSE(flash.enabled());
  PressFire();
  Frames(1);
  EXPECT_TRUE(flash.enabled()) << "the scope shows the shot";
  EXPECT_GT(display().kick_degrees(), 1.0f);
  // The view looks higher for a moment; the ray the next shot takes does not move.
  EXPECT_GT(main_camera().entity().forward().y, aim.y + 0.01f);
  EXPECT_GT(glm::dot(rifle().rayfirer->forward(), aim), 0.99999f);
  EXPECT_FALSE(HitMarkerShown()) << "scenery is no hit on a person";
  Seconds(0.5f);
  EXPECT_FALSE(flash.enabled());
  EXPECT_EQ(display().kick_degrees(), 0.0f);
  EXPECT_GT(glm::dot(main_camera().entity().local_rotation(), view_at_rest), 0.99999f) << "the view settled back";
}

TEST_F(PlayFeedbackTest, AHitOnAPersonShowsTheHitMarkerForAMoment) {
  StartRange();
  rifle().DelayForShoot = 0.1f;
  ZoomIn();
  resolver().inaccuracy = 0;
  game::GameManager::_instance->mi_totalTargetToHit = 5;  // not the last: resolved at once
  for (const char* person : {"TargetCrate", "CivilianCrate"}) {
    SCOPED_TRACE(person);
    ASSERT_TRUE(FramesUntil([&] { return rifle().Is_ReadyShoot && !rifle().Get<ClipPlayer>()->IsPlaying(); }));
    ShootAt(Find(person).position());
    Frames(1);
    EXPECT_TRUE(HitMarkerShown());
    Seconds(0.45f);
    EXPECT_FALSE(HitMarkerShown());
  }
}

// Where a shot strikes scenery it throws up dust on stone and sparks on metal, both big
// enough to read through the scope from across a street.
TEST_F(PlayFeedbackTest, AnImpactThrowsDustOnStoneAndSparksOnMetal) {
  StartRange();
  rifle().DelayForShoot = 0.1f;
  ZoomIn();
  resolver().inaccuracy = 0;
  Entity& sign = engine().CreateEntity("SignPost");
  sign.set_position(Vec3(8, 10, 30));
  sign.set_local_scale(Vec3(1.5f));
  sign.Add<BoxCollider>();
  sign.Add<game::MetalSurface>();
  struct Row { const char* surface; const char* effect; render::ParticlePreset preset; };
  for (const Row& row : {Row{"Wall", "ImpactEffect", render::ParticlePreset::ImpactDust},
                         Row{"SignPost", "ImpactMetal", render::ParticlePreset::ImpactSparks}}) {
    SCOPED_TRACE(row.surface);
    ASSERT_TRUE(FramesUntil([&] { return rifle().Is_ReadyShoot && !rifle().Get<ClipPlayer>()->IsPlaying(); }));
    Entity& surface = Find(row.surface);
    ShootAt(surface.position());
    Entity* effect = surface.FindChild(row.effect);
    ASSERT_NE(effect, nullptr) << "no " << row.effect << " on " << row.surface;
    std::vector<ParticleEmitter*> emitters;
    effect->GetAllInChildren(emitters, true);
    ASSERT_EQ(emitters.size(), 1u);
    EXPECT_EQ(emitters[0]->preset, row.preset);
    EXPECT_GT(emitters[0]->live_particles(), 0);
    // It sprays away from the surface, toward the shooter.
    EXPECT_LT(glm::dot(emitters[0]->entity().forward(), rifle().rayfirer->forward()), -0.5f);
    EXPECT_GE(render::PresetSettings(row.preset).size_start, 0.1f);
  }
}

}  // namespace
}  // namespace vantage::testing
