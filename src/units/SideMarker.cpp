/*
 * Registers the two side markers and lets either one destroy the object that carries it, not just
 * the marker, after a delay.
 */
#include "units/SideMarker.h"

namespace fm {

FM_COMPONENT(Ally);
FM_COMPONENT(Enemy);

void Ally::Describe(Schema<Ally>& s) {
  s.Method("DestroyThisGameObj", &Ally::DestroyThisGameObj);
}
void Ally::DestroyThisGameObj(float timer) {
  Destroy(&Owner(), timer);
}

void Enemy::Describe(Schema<Enemy>& s) {
  s.Method("DestroyThisGameObj", &Enemy::DestroyThisGameObj);
}
void Enemy::DestroyThisGameObj(float timer) {
  Destroy(&Owner(), timer);
}

}  // namespace fm
