/*
 * Turns a car's wheels, removes the car once its mover has finished its path, and fails the level
 * when the car is told it reached its escape point. DumpVehicles reports the same mover and fire
 * state that these decisions rest on.
 */
#include "game/characters/vehicle_movement_handler.h"

#include "engine/nav/waypoint_mover.h"
#include "engine/physics/physics_components.h"
#include "game/ingame_ui/ingame_ui_calls.h"
#include "game/state/static_variables.h"

namespace vantage::game {

namespace {
constexpr float kWheelDegreesPerSecond = 250;
}  // namespace

void VehicleMovementHandler::Bind(ClassBuilder<VehicleMovementHandler>& c) {
  c.Field("_Wheels", &VehicleMovementHandler::_Wheels)
      .Field("obj_FireEffct", &VehicleMovementHandler::obj_FireEffct)
      .Field("isTarget", &VehicleMovementHandler::isTarget);
  c.Method("VehicleReachedendPoint", &VehicleMovementHandler::VehicleReachedendPoint);
}

void VehicleMovementHandler::VehicleReachedendPoint() {
  // The reason goes in first, so it is already set when the play screen is told to show the
  // failure.
  StaticVariables::str_DeathReason = "Enemy Escaped..!!";
  if (PlayScreenEvents* ui = PlayScreen("ShowLevelFail")) ui->ShowLevelFail();
}

bool VehicleMovementHandler::burning() const {
  const Entity* fire = obj_FireEffct.get();
  return fire && fire->active_self();
}

// A stopped car counts as gone when next_point has reached the number of path children: with five
// points, a stop at 5 is the end, a stop at 3 is not. The test above zero keeps an empty path,
// where 0 >= 0 would hold, from removing the car.
bool VehicleMovementHandler::LeftTheStreets() const {
  const WaypointMover* mover = Get<WaypointMover>();
  if (!mover || mover->moving() || Get<Rigidbody>()) return false;
  const WaypointPath* path = mover->path.get();
  return path && mover->next_point() > 0 &&
         mover->next_point() >= static_cast<int>(path->entity().children().size());
}

void VehicleMovementHandler::OnFrame() {
  // Scaled by frame time, so the turn rate does not depend on the frame rate: 0.02 seconds gives 5
  // degrees.
  const float turn = kWheelDegreesPerSecond * time().delta * kDegToRad;
  const Quat step = glm::angleAxis(turn, Vec3(1, 0, 0));
  // Renormalised every frame: a wheel turns for as long as the car exists.
  for (const EntityRef& ref : _Wheels)
    if (Entity* wheel = ref.get()) wheel->set_local_rotation(glm::normalize(wheel->local_rotation() * step));
  // Paths end beyond the district's edge; a car parked there would only block the next.
  if (LeftTheStreets()) engine().Destroy(entity());
}

nlohmann::json DumpVehicles(Engine& engine) {
  nlohmann::json cars = nlohmann::json::array();
  for (VehicleMovementHandler* v : engine.FindComponents<VehicleMovementHandler>()) {
    const Entity& e = v->entity();
    // Cars already marked for destruction can still be found, so they are left out here.
    if (e.destroy_pending()) continue;
    const WaypointMover* mover = v->Get<WaypointMover>();
    const Vec3 at = e.position();
    cars.push_back({{"template", v->template_path().empty() ? e.name() : v->template_path()},
                    {"position", {at.x, at.y, at.z}},
                    {"speed", mover ? mover->speed : 0.0f},
                    {"isTarget", v->isTarget},
                    {"moving", mover && mover->moving()},
                    {"burning", v->burning()}});
  }
  return cars;
}

}  // namespace vantage::game
