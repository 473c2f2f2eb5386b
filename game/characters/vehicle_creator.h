#pragma once
// Spawn point of one car of a level's traffic: after `_fDelayToCreate` seconds from its
// level content's activation it copies a random template of the level controller's
// `mg_AICars` onto the first point of `_PathForVehicle` and sends it down the path at a
// whole random speed of 13 to 16 units a second.
#include "engine/core/engine.h"
#include "engine/nav/waypoint_mover.h"

namespace vantage::game {

class VehicleCreator : public Component {
 public:
  static void Bind(ClassBuilder<VehicleCreator>& c);

  Ref<WaypointPath> _PathForVehicle;  // the route; its first point is where the car appears
  float _fDelayToCreate = 0;          // seconds after activation

  // Run by the scheduled call made at creation.
  void CreatePlayer();
  // The car this spawn point made, or null (not yet, or gone).
  Entity* vehicle() const { return vehicle_.get(); }

  void OnCreated() override;

 private:
  EntityRef vehicle_;
};

}  // namespace vantage::game
