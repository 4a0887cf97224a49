#include "units/EnemySoldier.h"

namespace fm {

FM_COMPONENT(EnemySoldier);

void EnemySoldier::Describe(Schema<EnemySoldier>& s) {
  s.Field("WeaponRPG", &EnemySoldier::WeaponRPG).Field("Health", &EnemySoldier::Health);
}

}  // namespace fm
