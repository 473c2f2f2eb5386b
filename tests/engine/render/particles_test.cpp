/*
 * Drives a ParticleSystem on the CPU alone, with no window or renderer. Emitters start from a
 * preset whose relevant fields are overridden, particles come from explicit bursts or from a rate,
 * and time advances in steps of 1/60 s. Results are read back as live counts or as the quads a
 * renderer would draw. The constructor's seed decides the random choices, so equal seeds must give
 * equal runs.
 */
#include <gtest/gtest.h>

#include "engine/render/particles.h"

namespace vantage::render {
namespace {

constexpr float kFrame = 1.0f / 60;

TEST(Particles, BurstsLiveTheirLifetimeAndRespectTheCap) {
  ParticleSystem system(1);
  EmitterSettings settings = PresetSettings(ParticlePreset::BloodBurst);
  settings.lifetime_min = settings.lifetime_max = 0.5f;
  settings.max_particles = 8;
  const auto id = system.CreateEmitter(settings);
  system.Emit(id, 5);
  EXPECT_EQ(system.LiveCount(id), 5);
  system.Emit(id, 5);
  EXPECT_EQ(system.LiveCount(id), 8) << "capped";
  for (int i = 0; i < 29; ++i) system.Step(kFrame);  // 0.483 s
  EXPECT_EQ(system.LiveCount(), 8);
  // The lifetime of 0.5 s is exactly 30 frames, where float rounding could go either way. The test
  // therefore looks after 29 and 31 steps and leaves out the boundary.
  system.Step(kFrame);
  system.Step(kFrame);
  EXPECT_EQ(system.LiveCount(), 0);
  system.Emit(id, 3);
  EXPECT_EQ(system.LiveCount(id), 3) << "room again once the first burst died";
}

TEST(Particles, FlyInsideTheConeOfTheEmittersForward) {
  ParticleSystem system(2);
  EmitterSettings settings = PresetSettings(ParticlePreset::ImpactSparks);
  // Gravity would bend the paths out of the cone.
  settings.gravity = Vec3(0);
  settings.spread_degrees = 10;
  settings.lifetime_min = settings.lifetime_max = 5;
  const auto id = system.CreateEmitter(settings);
  system.SetPose(id, Vec3(1, 2, 3), EulerToQuat({0, 90, 0}));  // forward is +x
  system.Emit(id, 50);
  system.Step(0.1f);
  std::vector<ParticleQuad> quads;
  system.AppendQuads(quads);
  ASSERT_EQ(quads.size(), 50u);
  for (const ParticleQuad& q : quads) {
    const Vec3 d = glm::normalize(q.position - Vec3(1, 2, 3));
    // For a unit vector, x is the cosine of its angle to +x. The limit allows half a degree beyond
    // the spread of 10.
    EXPECT_GT(d.x, std::cos(10.5f * kDegToRad));
    EXPECT_TRUE(q.additive);
  }
}

TEST(Particles, ContinuousEmittersKeepTheirRateOnlyWhileEnabled) {
  ParticleSystem system(3);
  EmitterSettings settings = PresetSettings(ParticlePreset::Fire);
  settings.rate_per_second = 30;
  // Ten seconds outlast the two simulated ones, so no particle dies and the count shows emission
  // alone. At 30 per second each frame owes half a particle, and dropping that fraction would
  // leave 0.
  settings.lifetime_min = settings.lifetime_max = 10;
  const auto id = system.CreateEmitter(settings);
  for (int i = 0; i < 60; ++i) system.Step(kFrame);
  EXPECT_NEAR(system.LiveCount(id), 30, 1);  // fractions carry between frames
  system.SetEnabled(id, false);
  for (int i = 0; i < 60; ++i) system.Step(kFrame);
  EXPECT_NEAR(system.LiveCount(id), 30, 1);
}

TEST(Particles, SameSeedSameParticlesAndDestroyedEmittersIgnoreEmits) {
  auto run = [](std::uint64_t seed) {
    ParticleSystem system(seed);
    const auto id = system.CreateEmitter(PresetSettings(ParticlePreset::Smoke));
    system.Emit(id, 10);
    for (int i = 0; i < 10; ++i) system.Step(kFrame);
    std::vector<ParticleQuad> quads;
    system.AppendQuads(quads);
    std::vector<float> xs;
    for (const auto& q : quads) xs.push_back(q.position.x);
    return xs;
  };
  EXPECT_EQ(run(5), run(5));
  EXPECT_NE(run(5), run(6));

  ParticleSystem system(1);
  const auto id = system.CreateEmitter(PresetSettings(ParticlePreset::MuzzleFlash));
  system.Emit(id, 2);
  system.DestroyEmitter(id);
  EXPECT_FALSE(system.HasEmitter(id));
  system.Emit(id, 5);
  EXPECT_EQ(system.LiveCount(), 2) << "live ones fade out on their own";
  system.Emit(0, 5);
  system.Emit(999, 5);
  EXPECT_EQ(system.LiveCount(), 2);
}

}  // namespace
}  // namespace vantage::render
