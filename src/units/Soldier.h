#pragma once
#include "platform/core/Engine.h"

namespace fm {

// The player's infantry unit (machine gunner or RPG man). Its health is what the army's
// balancer tops up; firing, damage and death come with the infantry behaviour.
class Soldier : public Component {
 public:
  bool WeaponRPG = false;
  int Health = 100;

  static void Describe(Schema<Soldier>& s);
};

}  // namespace fm
