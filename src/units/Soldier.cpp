#include "units/Soldier.h"

namespace fm {

FM_COMPONENT(Soldier);

void Soldier::Describe(Schema<Soldier>& s) {
  s.Field("WeaponRPG", &Soldier::WeaponRPG).Field("Health", &Soldier::Health);
}

}  // namespace fm
