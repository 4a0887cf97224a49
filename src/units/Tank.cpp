#include "units/Tank.h"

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

void Tank::OnStart() {
  Vehicle::OnStart();
  Invoke("ShangeLayer", kLayerDelay);
}

void Tank::PlacePart() {
  if (TankTower) TankTower->SetPosition(TankTowerPos->Position());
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
  if (Transform* aim = PickOpposing(); aim && TankTower) LookAtSlerp(*aim, *TankTower);
  IShot* rocket = ShootFrom(RPGRocket, *BulletSpawnPos);
  Transform* target = PickOpposing();
  if (rocket) rocket->SetTarget(target);
}

}  // namespace fm
