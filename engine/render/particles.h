#pragma once
// Particle effects simulated on the CPU: muzzle flash, blood burst, impact sparks, and the
// fire and smoke of a burning car. The simulation steps with the frame time it is given
// (fixed in headless runs), so the same emits give the same particles in every run.
// It knows nothing of any backend; it hands live particles to the frame as quads.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/render_frame.h"

namespace vantage::render {

enum class ParticlePreset { MuzzleFlash, BloodBurst, ImpactSparks, Fire, Smoke, ImpactDust };

// Name as content writes it: "muzzle_flash", "blood", "sparks", "fire", "smoke", "dust".
bool ParseParticlePreset(const std::string& name, ParticlePreset* out);

struct EmitterSettings {
  float lifetime_min = 0.2f, lifetime_max = 0.5f;  // seconds
  float speed_min = 1, speed_max = 3;              // units per second
  float spread_degrees = 30;  // half-angle of the cone around the emitter's forward (+z)
  float size_start = 0.1f, size_end = 0.05f;       // world units across
  Color color_start, color_end;                    // alpha fades with it
  Vec3 gravity{0, -9.81f, 0};
  float drag = 0;              // fraction of speed lost per second
  bool additive = false;
  float rate_per_second = 0;   // continuous emission while the emitter is enabled
  int max_particles = 256;
};

EmitterSettings PresetSettings(ParticlePreset preset);

class ParticleSystem {
 public:
  using EmitterId = std::uint32_t;  // 0 is never an emitter

  explicit ParticleSystem(std::uint64_t seed = 1) : random_(seed) {}

  EmitterId CreateEmitter(const EmitterSettings& settings);
  void DestroyEmitter(EmitterId id);  // its live particles fade out on their own
  bool HasEmitter(EmitterId id) const;

  // Where new particles start and which way they fly (forward is +z of `rotation`).
  void SetPose(EmitterId id, const Vec3& position, const Quat& rotation);
  void SetLayer(EmitterId id, int layer);
  // Continuous emission (fire, smoke) runs only while enabled; bursts always work.
  void SetEnabled(EmitterId id, bool enabled);
  // Starts `count` particles at once; the emitter's limit caps the live ones.
  void Emit(EmitterId id, int count);

  // Ages, moves and removes particles; `dt` in seconds, negative counts as 0.
  void Step(float dt);

  int LiveCount() const { return static_cast<int>(particles_.size()); }
  int LiveCount(EmitterId id) const;
  void AppendQuads(std::vector<ParticleQuad>& out) const;
  void Clear() { particles_.clear(); }

 private:
  struct Emitter {
    EmitterSettings settings;
    Vec3 position{0};
    Quat rotation = QuatIdentity();
    int layer = 0;
    bool enabled = true;
    bool alive = true;
    float rate_carry = 0;  // fraction of a particle owed by continuous emission
    int live = 0;
  };
  struct Particle {
    EmitterId emitter;
    Vec3 position, velocity;
    float age, lifetime;
  };

  Emitter* Find(EmitterId id);
  const Emitter* Find(EmitterId id) const;
  void Spawn(EmitterId id, Emitter& e);
  float Uniform(float min, float max);

  std::vector<Emitter> emitters_;  // index = id - 1; dead slots stay so ids never repeat
  std::vector<Particle> particles_;
  std::mt19937_64 random_;
};

}  // namespace vantage::render
