#pragma once
#include "platform/core/Engine.h"

namespace fm {

// The rival's infantry unit (machine gunner or RPG man). Its health is what the army's
// balancer tops up; firing, damage and death come with the infantry behaviour.
class EnemySoldier : public Component {
 public:
  bool WeaponRPG = false;
  int Health = 100;

  static void Describe(Schema<EnemySoldier>& s);
};

}  // namespace fm
