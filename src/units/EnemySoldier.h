#pragma once
#include "units/Infantry.h"

namespace fm {

// The rival's infantry unit, the player's mirrored: it tests the player's list before its
// shot sound and, at the finish, turns to the nearest player unit before it fires.
class EnemySoldier : public Infantry {
 public:
  static void Describe(Schema<EnemySoldier>& s);
  void Fire() override;

 private:
  void Death() override;
};

}  // namespace fm
