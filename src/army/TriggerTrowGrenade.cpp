/*
 * Shows the look for its lane, then has whichever army enters throw a grenade and deactivates
 * itself.
 */
#include "army/TriggerTrowGrenade.h"

#include "army/Pickup.h"

namespace fm {

FM_COMPONENT(TriggerTrowGrenade);

void TriggerTrowGrenade::Describe(Schema<TriggerTrowGrenade>& s) {
  s.Field("IsEnemy", &TriggerTrowGrenade::IsEnemy)
      .Field("PickUoEffect", &TriggerTrowGrenade::PickUoEffect)
      .Field("PickupSound", &TriggerTrowGrenade::PickupSound)
      .Field("PlayerGrenade", &TriggerTrowGrenade::PlayerGrenade)
      .Field("EnemyGrenade", &TriggerTrowGrenade::EnemyGrenade)
      .Field("EnemyGrenadeRed", &TriggerTrowGrenade::EnemyGrenadeRed);
}

void TriggerTrowGrenade::OnStart() {
  tr = &GetTransform();
  pickup::SetLook(IsEnemy, PlayerGrenade, EnemyGrenade, EnemyGrenadeRed);
}

void TriggerTrowGrenade::OnTriggerEnter(Collider& other) {
  IPlayerMIlitary* army = pickup::Take(*this, other, PickUoEffect, PickupSound);
  if (!army) return;
  // True makes the throw free, without reload or stock checks. The pickup is used up even when the
  // player's army finds no rival unit to aim at.
  army->ThrowGrenade(true);
  Owner().SetActive(false);
}

}  // namespace fm
