/*
 * Copies the level's damage, limited to 1 to 31, onto the strike component beside the rival's
 * flyover animator; if any link is absent, nothing is changed.
 */
#include "army/RivalAirStrike.h"

#include "army/AirStrike.h"
#include "army/BotMilitary.h"
#include "platform/anim/Animator.h"

namespace fm {

FM_COMPONENT(RivalAirStrike);

void RivalAirStrike::Describe(Schema<RivalAirStrike>& s) {
  s.Field("Damage", &RivalAirStrike::Damage).Check(InRange(kMinDamage, kMaxDamage));
}

void RivalAirStrike::OnStart() {
  BotMilitary* bot = BotMilitary::_BotMilitary.Get();
  Animator* flyover = bot ? bot->AirStrike.Get() : nullptr;
  if (auto* strike = flyover ? flyover->GetComponent<AirStrike>() : nullptr)
    strike->Damage = Damage;
}

}  // namespace fm
