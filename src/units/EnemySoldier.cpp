/*
 * Fires the rival infantry's shots at the player's units and removes a dead soldier from the rival
 * list. Fire dereferences both armies, so it needs OnStart to have found them.
 */
#include "units/EnemySoldier.h"

#include "units/Combat.h"
#include "units/IArmies.h"

namespace fm {

FM_COMPONENT(EnemySoldier);

void EnemySoldier::Describe(Schema<EnemySoldier>& s) {
  DescribeInfantry(s);
}

void EnemySoldier::Fire() {
  IPlayerArmy& player = *_PlayerMilitary;
  IRivalArmy& bot = *_BotMilitary;
  if (player.Followers().empty()) return;
  player.PlayaudioGunShot();
  if (isFinish) {
    FireRate = WeaponRPG ? kFinishRateRPG : kFinishRateGun;
    if (Ally* nearest =
            player.FollowerPlaces().Nearest(player.Followers(), GetTransform().Position()))
      FaceNearest(nearest->GetTransform().Position());
  }
  // Made after any turn, because a shot takes the muzzle's pose at this moment. Its target is
  // drawn separately and may be null.
  IShot* shot = Shoot(names::kRockLayer);
  const int bound = CrossBound(static_cast<int>(bot.Followers().size()),
                               static_cast<int>(player.Followers().size()));
  Transform* target = PickTarget(player.Followers(), bound);
  if (shot) shot->SetTarget(target);
}

void EnemySoldier::Death() {
  Fall(_BotMilitary->Followers());
}

}  // namespace fm
