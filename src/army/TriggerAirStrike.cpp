/*
 * Chooses its look at the start, then triggers the entering army's own air strike and disappears.
 * IsEnemy affects the look alone; the collider decides who benefits.
 */
#include "army/TriggerAirStrike.h"

#include "army/Pickup.h"

namespace fm {

FM_COMPONENT(TriggerAirStrike);

void TriggerAirStrike::Describe(Schema<TriggerAirStrike>& s) {
  s.Field("IsEnemy", &TriggerAirStrike::IsEnemy)
      .Field("PickUoEffect", &TriggerAirStrike::PickUoEffect)
      .Field("PickupSound", &TriggerAirStrike::PickupSound)
      .Field("PlayerAirStrike", &TriggerAirStrike::PlayerAirStrike)
      .Field("EnemyAirStrike", &TriggerAirStrike::EnemyAirStrike)
      .Field("EnemyAirStrikeRed", &TriggerAirStrike::EnemyAirStrikeRed);
}

void TriggerAirStrike::OnStart() {
  tr = &GetTransform();
  pickup::SetLook(IsEnemy, PlayerAirStrike, EnemyAirStrike, EnemyAirStrikeRed);
}

void TriggerAirStrike::OnTriggerEnter(Collider& other) {
  IPlayerMIlitary* army = pickup::Take(*this, other, PickUoEffect, PickupSound);
  if (!army) return;
  // True marks the strike as free: for the player it skips the reload and stock checks.
  army->CallAirStrike(true);
  Owner().SetActive(false);
}

}  // namespace fm
