#include "game/characters/vehicle_creator.h"

#include <cstdint>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/characters/vehicle_movement_handler.h"
#include "game/state/game_manager.h"

namespace vantage::game {

namespace {
// Cars drive at a whole number of units a second, drawn from [min, end).
constexpr int kSpeedMin = 13, kSpeedEnd = 17;
constexpr std::uint64_t kTrafficStream = 0x7261666669630000ull;

// Each spawn point draws from a stream of its own, seeded with the game's seed and the
// spawn point's place in the scene: how many cars happen to have spawned must not change
// the spread of the player's next shot, which comes from the game's shared source, and a
// level's traffic stays the same for a seed when unrelated content changes.
Random SpawnPointRandom(const Engine& engine, const Entity& spawn_point) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (const char ch : spawn_point.path()) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  return Random(engine.config().seed ^ kTrafficStream ^ h);
}
}  // namespace

void VehicleCreator::Bind(ClassBuilder<VehicleCreator>& c) {
  c.Field("_PathForVehicle", &VehicleCreator::_PathForVehicle)
      .Field("_fDelayToCreate", &VehicleCreator::_fDelayToCreate);
  c.Method("CreatePlayer", &VehicleCreator::CreatePlayer);
}

void VehicleCreator::OnCreated() { Schedule("CreatePlayer", _fDelayToCreate); }

void VehicleCreator::CreatePlayer() {
  const GameManager* gm = GameManager::_instance;
  if (!gm || gm->mg_AICars.empty()) {
    log::Error("vehicle spawn point ", entity().path(),
               " has no car to create: give the scene's GameManager vehicle templates in mg_AICars");
    return;
  }
  WaypointPath* path = _PathForVehicle.get();
  const std::vector<Vec3> points = path ? path->Points() : std::vector<Vec3>{};
  if (points.empty()) {
    log::Error("vehicle spawn point ", entity().path(),
               ": _PathForVehicle must name a WaypointPath with its points as children");
    return;
  }
  const int count = static_cast<int>(gm->mg_AICars.size());
  Random random = SpawnPointRandom(engine(), entity());
  const TemplateRef& car_template = gm->mg_AICars[static_cast<std::size_t>(random.Range(0, count))];
  Entity* car = engine().Instantiate(car_template, points.front(), QuatIdentity());
  if (!car) return;
  vehicle_ = EntityRef(car);
  if (auto* vehicle = car->Get<VehicleMovementHandler>()) vehicle->set_template_path(car_template.path());
  WaypointMover* mover = car->Get<WaypointMover>();
  if (!mover) {
    log::Error("vehicle template ", car_template.path(), " has no WaypointMover on its root: add one so the car can drive");
    return;
  }
  mover->SetPath(path);
  mover->speed = static_cast<float>(random.Range(kSpeedMin, kSpeedEnd));
  mover->set_enabled(true);
  mover->StartMove();
}

}  // namespace vantage::game
