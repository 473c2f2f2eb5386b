#pragma once
// The player's rifle in a city scene. This holds the rifle's aim and fire-input state
// that the level controller talks to; the fire cycle, ammunition and cameras build on it.
#include "engine/core/engine.h"

namespace vantage::game {

class genericShooter : public Component {
 public:
  static void Bind(ClassBuilder<genericShooter>& c);
  static genericShooter* myScript;  // the current rifle; the last one created wins

  bool isCameraZoomed = false;  // the main camera's field of view is below 55 degrees
  bool isreloading = false;
  bool Is_Fire = false;         // the last fire input accepted by CheckFire
  bool canfire = true;

  // Takes the fire input unless the rifle cannot fire now or is reloading.
  void CheckFire(bool Is_FireInput);

  void OnCreated() override { myScript = this; }
  void OnEnabled() override { isCameraZoomed = false; }
  void OnDestroyed() override {
    if (myScript == this) myScript = nullptr;
  }
};

}  // namespace vantage::game
