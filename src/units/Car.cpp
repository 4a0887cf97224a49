/*
 * Aims and fires a car's gun. Each late update turns the gun to the nearest opponent, while a shot
 * turns it to a picked one, so the two aims can differ within a frame.
 */
#include "units/Car.h"

#include "units/IArmies.h"

namespace fm {

FM_COMPONENT(Car);

void Car::Describe(Schema<Car>& s) {
  DescribeVehicle(s);
  s.Field("EffectDestroyCar", &Car::EffectDestroyCar)
      .Field("Bullet", &Car::Bullet)
      .Field("Gun", &Car::Gun)
      .Field("GunPos", &Car::GunPos)
      .Field("BulletSpawnPos", &Car::BulletSpawnPos);
  DescribeCalls(s);
  s.Method("ShangeLayer", &Car::ShangeLayer);
}

void Car::OnLateUpdate() {
  if (OpposingEmpty() || !Gun) return;
  if (Transform* nearest = NearestOpposing()) Gun->LookAt(nearest->Position());
}

void Car::Fire() {
  // Asked before the empty-list test: the sound's own throttle decides.
  _PlayerMilitary->PlayaudioGunShot();
  if (OpposingEmpty()) return;
  FinishShot();
  // When the pick yields nothing, the gun keeps its aim and the shot is still fired.
  if (Transform* aim = PickOpposing(); aim && Gun) Gun->LookAt(aim->Position());
  ShootFrom(Bullet, *BulletSpawnPos);
}

}  // namespace fm
