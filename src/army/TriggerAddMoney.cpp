/*
 * Pays its amount once to the army whose collider enters, then deactivates itself.
 */
#include "army/TriggerAddMoney.h"

#include "army/Pickup.h"

namespace fm {

FM_COMPONENT(TriggerAddMoney);

void TriggerAddMoney::Describe(Schema<TriggerAddMoney>& s) {
  s.Field("MoneyToAdd", &TriggerAddMoney::MoneyToAdd)
      .Check(Counter())
      .Field("PickUoEffect", &TriggerAddMoney::PickUoEffect)
      .Field("PickupSound", &TriggerAddMoney::PickupSound);
}

void TriggerAddMoney::OnStart() {
  tr = &GetTransform();
}

void TriggerAddMoney::OnTriggerEnter(Collider& other) {
  IPlayerMIlitary* army = pickup::Take(*this, other, PickUoEffect, PickupSound);
  // Other colliders leave the pickup in place, so it stays available to an army arriving later.
  if (!army) return;
  army->AddMoney(MoneyToAdd);
  Owner().SetActive(false);
}

}  // namespace fm
