/*
 * Keeps the turret turning toward the nearest opposing unit, and on each shot plays the sound,
 * applies the finish rate and launches a rocket.
 */
#include "units/Tank.h"

#include "units/IArmies.h"

namespace fm {

FM_COMPONENT(Tank);

void Tank::Describe(Schema<Tank>& s) {
  DescribeVehicle(s);
  s.Field("EffectDestroyTank", &Tank::EffectDestroyTank)
      .Field("RPGRocket", &Tank::RPGRocket)
      .Field("TankTower", &Tank::TankTower)
      .Field("TankTowerPos", &Tank::TankTowerPos)
      .Field("BulletSpawnPos", &Tank::BulletSpawnPos);
  DescribeCalls(s);
  s.Method("ShangeLayer", &Tank::ShangeLayer);
}

void Tank::OnLateUpdate() {
  if (OpposingEmpty() || !TankTower) return;
  if (Transform* nearest = NearestOpposing()) LookAtSlerp(*nearest, *TankTower);
}

void Tank::LookAtSlerp(const Transform& target, Transform& tower) {
  LookAtSlerpBy(tower, target, kTurnRate);
}

void Tank::Fire() {
  if (OpposingEmpty()) return;
  _PlayerMilitary->PlayTankShotSound();
  FinishShot();
  // This pick only steers the turret by one frame's step. ShootFrom draws again, so the rocket may
  // head for a different unit.
  if (Transform* aim = PickOpposing(); aim && TankTower) LookAtSlerp(*aim, *TankTower);
  ShootFrom(RPGRocket, *BulletSpawnPos);
}

}  // namespace fm
