#pragma once
// The behaviour every car carries: its wheels turn, it knows whether it is a level's
// target, it holds the fire shown once it is shot, and a car that escapes fails the level.
//
// Contract:
// - Each frame every wheel turns about its own x axis at a fixed 250 degrees a second of
//   game time, whatever the car's speed.
// - VehicleReachedendPoint (sent by the car's mover at its escape point) fails the level
//   with "Enemy Escaped..!!", target or not.
// - A car that has driven to the end of its path has left the streets and is removed;
//   a shot car (it carries a rigid body) stays where it landed.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace vantage::game {

class VehicleMovementHandler : public Component {
 public:
  static void Bind(ClassBuilder<VehicleMovementHandler>& c);

  std::vector<EntityRef> _Wheels;
  EntityRef obj_FireEffct;  // inactive until the car is shot
  bool isTarget = false;

  void VehicleReachedendPoint();

  bool burning() const;
  // The template the car was copied from, as its spawn point knew it ("" when the car
  // was placed in the content directly).
  const std::string& template_path() const { return template_path_; }
  void set_template_path(std::string path) { template_path_ = std::move(path); }

  void OnFrame() override;

 private:
  bool LeftTheStreets() const;
  std::string template_path_;
};

// One object per car of the running scene: template, position, speed, isTarget, moving,
// burning. Empty array without cars.
nlohmann::json DumpVehicles(Engine& engine);

}  // namespace vantage::game
