#include "units/EnemySoldier.h"

#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "units/Combat.h"

namespace fm {

FM_COMPONENT(EnemySoldier);

void EnemySoldier::Describe(Schema<EnemySoldier>& s) {
  DescribeInfantry(s);
}

void EnemySoldier::Fire() {
  PlayerMilitary& player = *_PlayerMilitary;
  BotMilitary& bot = *_BotMilitary;
  if (player.PlayerFollowers.empty()) return;
  player.PlayaudioGunShot();
  if (isFinish) {
    FireRate = WeaponRPG ? kFinishRateRPG : kFinishRateGun;
    if (Ally* nearest = FindNearest(player.PlayerFollowers, 0, GetTransform().Position()))
      FaceNearest(nearest->GetTransform().Position());
  }
  IShot* shot = Shoot(names::kRockLayer);
  const int bound = CrossBound(static_cast<int>(bot.EnemyFollowers.size()),
                               static_cast<int>(player.PlayerFollowers.size()));
  Transform* target = PickTarget(player.PlayerFollowers, bound);
  if (shot) shot->SetTarget(target);
}

void EnemySoldier::Death() {
  Fall(_BotMilitary->EnemyFollowers);
}

}  // namespace fm
