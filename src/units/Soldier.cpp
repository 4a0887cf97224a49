/*
 * Gives the player's infantry its shot at a random rival and its death, which hands Fall the
 * player's follower list.
 */
#include "units/Soldier.h"

#include "units/Combat.h"
#include "units/IArmies.h"

namespace fm {

FM_COMPONENT(Soldier);

void Soldier::Describe(Schema<Soldier>& s) {
  DescribeInfantry(s);
}

void Soldier::Fire() {
  IPlayerArmy& player = *_PlayerMilitary;
  IRivalArmy& bot = *_BotMilitary;
  player.PlayaudioGunShot();
  // The gunshot has already sounded, so with no rivals left the soldier is heard but makes no
  // projectile.
  if (bot.Followers().empty()) return;
  if (isFinish) FireRate = WeaponRPG ? kFinishRateRPG : kFinishRateGun;
  IShot* shot = Shoot(names::kBulletLayer);
  const int bound = CrossBound(static_cast<int>(bot.Followers().size()),
                               static_cast<int>(player.Followers().size()));
  Transform* target = PickTarget(bot.Followers(), bound);
  if (shot) shot->SetTarget(target);
  // The projectile keeps its random target; only the soldier's facing goes to the nearest rival.
  if (isFinish)
    if (Enemy* nearest = bot.FollowerPlaces().Nearest(bot.Followers(), GetTransform().Position()))
      FaceNearest(nearest->GetTransform().Position());
}

void Soldier::Death() {
  Fall(_PlayerMilitary->Followers());
}

}  // namespace fm
