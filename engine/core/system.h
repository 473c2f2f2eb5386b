#pragma once
// Engine services (physics, navigation, animation, audio, rendering...) plug into the
// frame loop as systems. The loop of one frame:
//   input -> PreFrame systems (interface pointer events) -> scheduled calls and sequences due
//   -> physics steps (per-step calls, then each system's PhysicsStep, then trigger contacts)
//   -> per-frame calls -> AfterFrame systems by order (tweens 100, navigation 200,
//      animation 300, audio 400) -> destruction of what was destroyed -> Render systems.
#include <string>

namespace vantage {

class Engine;
class Entity;

class System {
 public:
  virtual ~System() = default;
  virtual const char* name() const = 0;
  // Lower runs first among AfterFrame systems.
  virtual int order() const { return 500; }
  // After input is read, before scheduled calls (interface pointer events).
  virtual void PreFrame(Engine&) {}
  virtual void PhysicsStep(Engine&, float /*step*/) {}
  virtual void AfterFrame(Engine&) {}
  virtual void Render(Engine&) {}
  // An entity is about to be freed (after its components' OnDestroyed).
  virtual void EntityDestroyed(Engine&, Entity&) {}
  // The active scene was replaced (old entities are gone, new ones created).
  virtual void SceneLoaded(Engine&, const std::string& /*scene*/) {}
};

}  // namespace vantage
