#pragma once
// Fixed routes for traffic: a path is an entity whose children are its points, in child
// order; a mover drives its entity along one at a constant speed, facing along the path,
// and can tell its entity's components when it reaches a chosen point.
//
// Contract of WaypointMover:
// - StartMove puts the entity on the first point and drives it point after point; it
//   stops on the last one. A path with fewer than two points, or none, is an error in
//   the log and nothing moves.
// - Movement uses game time (frozen at time scale 0) and only while the mover is
//   enabled and active; Stop halts where it is, Resume drives on, StartMove starts over.
// - When the entity reaches point `message_point` (0 is the first), `message` is sent by
//   name to the components of the mover's entity, once per StartMove. Points passed
//   within one frame are each reached in order, so a fast mover never skips the message.
// - The entity turns to face the segment it drives along, at most `turn_speed` degrees
//   per second (0: at once).
#include <string>
#include <vector>

#include "engine/core/registry.h"

namespace vantage {

class WaypointPath : public Component {
 public:
  // World positions of the points (the children), in child order.
  std::vector<Vec3> Points() const;
};

class WaypointMover : public Component {
 public:
  static void Bind(ClassBuilder<WaypointMover>& c);

  Ref<WaypointPath> path;
  float speed = 10.0f;        // metres per second
  float turn_speed = 0.0f;    // degrees per second; 0 turns at once
  int message_point = -1;     // -1: no message
  std::string message;
  bool auto_start = false;    // StartMove when first active

  void StartMove();
  void Stop();
  void Resume();
  void SetPath(WaypointPath* new_path) { path = Ref<WaypointPath>(new_path); }
  bool moving() const { return moving_; }
  // The point the entity drives towards (the path's length once it has arrived).
  int next_point() const { return next_; }

  void OnFirstActive() override;
  void OnFrame() override;

 private:
  void Reach(int point);
  void Face(const Vec3& direction, float dt);

  std::vector<Vec3> points_;
  int next_ = 0;
  bool moving_ = false;
  bool message_sent_ = false;
};

// Halts every waypoint mover of the running scene (active or not).
void StopAllWaypointMovers(Engine& engine);

}  // namespace vantage
