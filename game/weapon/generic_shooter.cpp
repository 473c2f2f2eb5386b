#include "game/weapon/generic_shooter.h"

namespace vantage::game {

genericShooter* genericShooter::myScript = nullptr;

void genericShooter::Bind(ClassBuilder<genericShooter>& c) {
  c.Field("isCameraZoomed", &genericShooter::isCameraZoomed);
  c.Method("CheckFire", &genericShooter::CheckFire);
}

void genericShooter::CheckFire(bool Is_FireInput) {
  if (canfire && !isreloading) Is_Fire = Is_FireInput;
}

}  // namespace vantage::game
