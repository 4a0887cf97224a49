/*
 * Finds the player's army, through a Ref so that absence throws.
 */
#include "units/IArmies.h"

namespace fm {

IPlayerArmy& ThePlayerArmy() {
  return *Ref<IPlayerArmy>(FindFirst<IPlayerArmy>());
}

}  // namespace fm
