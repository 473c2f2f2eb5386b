#pragma once
// A police officer placed in a scene. Shooting one fails the level one second later;
// every further hit within that second plays the death again and asks for another fail.
#include "engine/core/engine.h"

namespace vantage::game {

class PoliceController : public Component {
 public:
  static void Bind(ClassBuilder<PoliceController>& c);

  bool isStand = false;  // start in the standing pose

  // Shot resolution, when a ray hits a body part of this officer.
  void OnShootByPlayer();
  void OnDeath();
  void CallLevelFail();

  void OnFirstActive() override;
};

}  // namespace vantage::game
