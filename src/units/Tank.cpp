#include "units/Tank.h"

namespace fm {

FM_COMPONENT(Tank);

void Tank::Describe(Schema<Tank>& s) {
  s.Field("Health", &Tank::Health).Field("isEnemy", &Tank::isEnemy);
}

}  // namespace fm
