/*
 * Drops a bomb at the position of each plane that still exists and copies the strike's damage onto
 * it, along with the rival's mark when asked.
 */
#include "army/AirStrike.h"

#include "projectiles/AirBomb.h"
#include "units/IDamageble.h"

namespace fm {

FM_COMPONENT(AirStrike);

void AirStrike::Describe(Schema<AirStrike>& s) {
  s.Field("Damage", &AirStrike::Damage)
      .Check(InRange(0, kMaxHitPoints))
      .Field("AirBomb", &AirStrike::AirBomb)
      .Field("airplanes", &AirStrike::airplanes)
      .Method("ExplodeAirStrike", &AirStrike::ExplodeAirStrike);
}

void AirStrike::ExplodeAirStrike(int isEnemy) {
  const Quat down = Euler(90, 0, 0);
  for (const Ref<Transform>& plane : airplanes) {
    Transform* p = plane.Get();
    if (!p) continue;
    SceneObject* bomb = Instantiate(AirBomb, p->Position(), down);
    if (!bomb) continue;
    // The fm:: prefix is needed because the member AirBomb, a template, hides the component type
    // of the same name.
    if (auto* b = bomb->GetComponent<fm::AirBomb>()) {
      b->Damage = Damage;
      if (isEnemy == 1) b->isEnemy = true;
    }
  }
}

}  // namespace fm
