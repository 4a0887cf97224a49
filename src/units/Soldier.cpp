#include "units/Soldier.h"

#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "units/Combat.h"

namespace fm {

FM_COMPONENT(Soldier);

void Soldier::Describe(Schema<Soldier>& s) {
  DescribeInfantry(s);
}

void Soldier::Fire() {
  PlayerMilitary& player = *_PlayerMilitary;
  BotMilitary& bot = *_BotMilitary;
  player.PlayaudioGunShot();
  if (bot.EnemyFollowers.empty()) return;
  if (isFinish) FireRate = WeaponRPG ? kFinishRateRPG : kFinishRateGun;
  IShot* shot = Shoot(names::kBulletLayer);
  const int bound = CrossBound(static_cast<int>(bot.EnemyFollowers.size()),
                               static_cast<int>(player.PlayerFollowers.size()));
  Transform* target = PickTarget(bot.EnemyFollowers, bound);
  if (shot) shot->SetTarget(target);
  if (isFinish)
    if (Enemy* nearest = FindNearest(bot.EnemyFollowers, 0, GetTransform().Position()))
      FaceNearest(nearest->GetTransform().Position());
}

void Soldier::Death() {
  Fall(_PlayerMilitary->PlayerFollowers);
}

}  // namespace fm
