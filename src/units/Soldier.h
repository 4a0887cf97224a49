#pragma once
#include "units/Infantry.h"

namespace fm {

// The player's infantry unit (machine gunner or RPG man): fires at random rival units on
// its own timer, and at the finish fires at the finish rate and turns to the nearest one.
class Soldier : public Infantry {
 public:
  static void Describe(Schema<Soldier>& s);
  void Fire() override;
  void Death() override;
};

}  // namespace fm
