#include "units/Vehicle.h"

#include <algorithm>

namespace fm {

int VehicleLoss(int damage, int from) {
  int loss = 0;
  switch (from) {
    case WeaponClass::LightFire:
      loss = damage - 5;
      break;
    case WeaponClass::RPGFire:
      loss = damage + 10;
      break;
    case WeaponClass::HeavyFire:
      loss = damage + 50;
      break;
    default:
      return 0;
  }
  return std::max(loss, 0);
}

}  // namespace fm
