/*
 * Simulates short-lived particles on the CPU and turns the live ones into quads. Emitters sit in a
 * vector of slots and are named by slot index plus one; a particle carries that id so that Step
 * and AppendQuads can read its emitter's settings while it flies. New particles come from Emit
 * bursts or from the emission rate in Step, and both paths go through Spawn, which enforces the
 * live limit and draws from the one shared random generator. The order of calls therefore decides
 * which random values a particle gets.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>

namespace vantage::render {
namespace {

Color Lerp(const Color& a, const Color& b, float t) {
  return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

// The match is exact and case-sensitive, and `out` is left untouched when it fails.
bool ParseParticlePreset(const std::string& name, ParticlePreset* out) {
  static constexpr std::pair<ParticlePreset, const char*> kNames[] = {
      {ParticlePreset::MuzzleFlash, "muzzle_flash"}, {ParticlePreset::BloodBurst, "blood"},
      {ParticlePreset::ImpactSparks, "sparks"},      {ParticlePreset::Fire, "fire"},
      {ParticlePreset::Smoke, "smoke"},          {ParticlePreset::ImpactDust, "dust"},
  };
  for (const auto& [preset, text] : kNames) {
    if (name == text) {
      *out = preset;
      return true;
    }
  }
  return false;
}

// What a case leaves out keeps its EmitterSettings default: without a rate the preset gives
// particles only through Emit, and without a gravity they fall at 9.81.
EmitterSettings PresetSettings(ParticlePreset preset) {
  EmitterSettings s;
  switch (preset) {
    case ParticlePreset::MuzzleFlash:
      // Short and bright: gone before the next shot can start.
      s.lifetime_min = 0.04f, s.lifetime_max = 0.09f;
      s.speed_min = 2, s.speed_max = 6;
      s.spread_degrees = 12;
      s.size_start = 0.12f, s.size_end = 0.25f;
      s.color_start = {1.0f, 0.85f, 0.45f, 1}, s.color_end = {1.0f, 0.45f, 0.1f, 0};
      s.gravity = Vec3(0);
      s.additive = true;
      break;
    case ParticlePreset::BloodBurst:
      // A spray that a scope shows from across the street, falling as it spreads.
      s.lifetime_min = 0.4f, s.lifetime_max = 0.9f;
      s.speed_min = 1.5f, s.speed_max = 4.5f;
      s.spread_degrees = 80;
      s.size_start = 0.08f, s.size_end = 0.16f;
      s.color_start = {0.6f, 0.02f, 0.02f, 1}, s.color_end = {0.35f, 0.0f, 0.0f, 0};
      s.drag = 1.0f;
      break;
    case ParticlePreset::ImpactSparks:
      // Large enough to read at street distance through the scope.
      s.lifetime_min = 0.15f, s.lifetime_max = 0.4f;
      s.speed_min = 3, s.speed_max = 7;
      s.spread_degrees = 60;
      s.size_start = 0.12f, s.size_end = 0.03f;
      s.color_start = {1.0f, 0.9f, 0.6f, 1}, s.color_end = {1.0f, 0.5f, 0.1f, 0};
      s.additive = true;
      break;
    case ParticlePreset::Fire:
      s.lifetime_min = 0.4f, s.lifetime_max = 0.9f;
      s.speed_min = 0.5f, s.speed_max = 1.5f;
      s.spread_degrees = 20;
      s.size_start = 0.6f, s.size_end = 0.2f;
      s.color_start = {1.0f, 0.6f, 0.15f, 0.9f}, s.color_end = {0.8f, 0.15f, 0.05f, 0};
      s.gravity = Vec3(0, 1.5f, 0);  // hot air rises
      s.additive = true;
      // Step emits these without any Emit call. At 40 per second and at most 0.9 s of life, about
      // 36 are alive at once, well under the default limit of 256.
      s.rate_per_second = 40;
      break;
    case ParticlePreset::ImpactDust:
      // A puff of stone dust where a shot strikes: big and slow so it reads at a distance.
      s.lifetime_min = 0.6f, s.lifetime_max = 1.2f;
      s.speed_min = 0.6f, s.speed_max = 1.8f;
      s.spread_degrees = 55;
      s.size_start = 0.25f, s.size_end = 0.9f;
      s.color_start = {0.78f, 0.72f, 0.62f, 0.85f}, s.color_end = {0.7f, 0.66f, 0.6f, 0};
      s.gravity = Vec3(0, -0.6f, 0);
      // Drag balances the pull where 1.2 v = 0.6, so the dust tends towards sinking at 0.5 units
      // per second instead of speeding up.
      s.drag = 1.2f;
      break;
    case ParticlePreset::Smoke:
      s.lifetime_min = 1.5f, s.lifetime_max = 3.0f;
      s.speed_min = 0.6f, s.speed_max = 1.4f;
      s.spread_degrees = 15;
      s.size_start = 0.5f, s.size_end = 2.0f;
      s.color_start = {0.18f, 0.18f, 0.18f, 0.6f}, s.color_end = {0.35f, 0.35f, 0.35f, 0};
      s.gravity = Vec3(0, 0.4f, 0);
      s.drag = 0.3f;
      s.rate_per_second = 12;
      break;
  }
  return s;
}

ParticleSystem::EmitterId ParticleSystem::CreateEmitter(const EmitterSettings& settings) {
  Emitter e;
  e.settings = settings;
  // AppendQuads divides by a lifetime drawn from this range, so it has to stay above zero.
  e.settings.lifetime_min = std::max(0.001f, settings.lifetime_min);
  e.settings.lifetime_max = std::max(e.settings.lifetime_min, settings.lifetime_max);
  e.settings.speed_max = std::max(settings.speed_min, settings.speed_max);
  e.settings.max_particles = std::max(0, settings.max_particles);
  emitters_.push_back(e);
  return static_cast<EmitterId>(emitters_.size());
}

// A destroyed emitter is treated like an unknown id. The pointer goes into emitters_, so it must
// not be kept across a CreateEmitter, which can reallocate the vector.
ParticleSystem::Emitter* ParticleSystem::Find(EmitterId id) {
  if (id == 0 || id > emitters_.size() || !emitters_[id - 1].alive) return nullptr;
  return &emitters_[id - 1];
}

const ParticleSystem::Emitter* ParticleSystem::Find(EmitterId id) const {
  if (id == 0 || id > emitters_.size() || !emitters_[id - 1].alive) return nullptr;
  return &emitters_[id - 1];
}

// Only marks the slot, because live particles still index it for gravity, drag and colours until
// they expire.
void ParticleSystem::DestroyEmitter(EmitterId id) {
  if (Emitter* e = Find(id)) e->alive = false;
}

bool ParticleSystem::HasEmitter(EmitterId id) const { return Find(id) != nullptr; }

void ParticleSystem::SetPose(EmitterId id, const Vec3& position, const Quat& rotation) {
  if (Emitter* e = Find(id)) {
    e->position = position;
    e->rotation = rotation;
  }
}

// AppendQuads reads the layer from the emitter, so a change also reaches particles already in
// flight, whereas SetPose affects new ones only.
void ParticleSystem::SetLayer(EmitterId id, int layer) {
  if (Emitter* e = Find(id)) e->layer = std::clamp(layer, 0, kLayerCount - 1);
}

void ParticleSystem::SetEnabled(EmitterId id, bool enabled) {
  if (Emitter* e = Find(id)) e->enabled = enabled;
}

float ParticleSystem::Uniform(float min, float max) {
  return std::uniform_real_distribution<float>(min, std::max(min, max))(random_);
}

void ParticleSystem::Spawn(EmitterId id, Emitter& e) {
  if (e.live >= e.settings.max_particles) return;
  // A direction inside the cone around forward, uniform over the cap's area.
  const float cos_max = std::cos(std::clamp(e.settings.spread_degrees, 0.0f, 180.0f) * kDegToRad);
  // Equal steps in the cosine cover equal areas on a sphere, so drawing the cosine evenly avoids
  // crowding around the axis. A spread of 60 degrees gives 0.5 to 1; 180 opens the whole sphere.
  const float cos_theta = Uniform(cos_max, 1.0f);
  const float sin_theta = std::sqrt(std::max(0.0f, 1 - cos_theta * cos_theta));
  const float phi = Uniform(0, 6.2831853f);
  const Vec3 local(sin_theta * std::cos(phi), sin_theta * std::sin(phi), cos_theta);
  const Vec3 velocity = e.rotation * local * Uniform(e.settings.speed_min, e.settings.speed_max);
  particles_.push_back({id, e.position, velocity, 0, Uniform(e.settings.lifetime_min, e.settings.lifetime_max)});
  ++e.live;
}

void ParticleSystem::Emit(EmitterId id, int count) {
  Emitter* e = Find(id);
  if (!e) return;
  for (int i = 0; i < count; ++i) Spawn(id, *e);
}

// Does not go through Find, so the particles of a destroyed emitter still count while they fade.
int ParticleSystem::LiveCount(EmitterId id) const {
  return id == 0 || id > emitters_.size() ? 0 : emitters_[id - 1].live;
}

void ParticleSystem::Step(float dt) {
  dt = std::max(0.0f, dt);
  for (std::size_t i = 0; i < emitters_.size(); ++i) {
    Emitter& e = emitters_[i];
    if (!e.alive || !e.enabled || e.settings.rate_per_second <= 0) continue;
    // At 40 per second and a dt of 0.016 the carry is 0.64, which emits nothing; the next step
    // reaches 1.28, emits one and keeps 0.28. Without the carry, such short steps would never
    // emit.
    e.rate_carry += e.settings.rate_per_second * dt;
    const int whole = static_cast<int>(e.rate_carry);
    e.rate_carry -= static_cast<float>(whole);
    for (int n = 0; n < whole; ++n) Spawn(static_cast<EmitterId>(i + 1), e);
  }
  // Swap-remove keeps this linear; draw order of particles does not matter for
  // additive ones, and the backend sorts the rest.
  for (std::size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    Emitter& e = emitters_[p.emitter - 1];
    if (p.age >= p.lifetime) {
      --e.live;
      // The last particle now sits at index i and has not been aged yet, so the loop continues
      // without advancing i.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    p.velocity += e.settings.gravity * dt;
    // The floor at 0 stops a long step from reversing the velocity: a drag of 1.2 with a dt of 1
    // would otherwise give a factor of -0.2.
    p.velocity *= std::max(0.0f, 1 - e.settings.drag * dt);
    p.position += p.velocity * dt;
    ++i;
  }
}

void ParticleSystem::AppendQuads(std::vector<ParticleQuad>& out) const {
  out.reserve(out.size() + particles_.size());
  for (const Particle& p : particles_) {
    const Emitter& e = emitters_[p.emitter - 1];
    const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    out.push_back({p.position, e.settings.size_start + (e.settings.size_end - e.settings.size_start) * t,
                   Lerp(e.settings.color_start, e.settings.color_end, t), e.settings.additive, e.layer});
  }
}

}  // namespace vantage::render
