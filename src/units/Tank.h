#pragma once
#include "platform/core/Engine.h"

namespace fm {

// A tank of either army. Its health is what the armies' balancers top up; driving, aiming,
// firing and wrecks come with the vehicle behaviour.
class Tank : public Component {
 public:
  int Health = 500;
  bool isEnemy = false;

  static void Describe(Schema<Tank>& s);
};

}  // namespace fm
