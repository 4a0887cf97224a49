#pragma once
#include "units/Vehicle.h"

namespace fm {

// A car with a machine gun, of either army: the gun follows its mount and faces the nearest
// enemy; it fires bullets on its own timer; when it dies its gun flies off.
class Car : public Vehicle<Car> {
 public:
  static constexpr UnitKind kKind = UnitKind::Car;
  int Health = 500;
  bool isEnemy = false;
  float FireRate = 0;
  float timer = 0;
  Template EffectDestroyCar;
  Template Bullet;
  Ref<Transform> Gun;
  Ref<Transform> GunPos;
  Ref<Transform> BulletSpawnPos;
  bool isFinish = false;
  Ref<RigidBody> rb;
  Ref<Transform> tr;
  Ref<IRivalArmy> _BotMilitary;
  Ref<IPlayerArmy> _PlayerMilitary;

  static void Describe(Schema<Car>& s);
  void OnLateUpdate() override;
  void Fire() override;
  void ShangeLayer() { ToSideLayer(); }

  void PlacePart() { Place(Gun, GunPos); }
  void Wreck() { Halt(); }
  void ThrowPart() { ThrowOff(Gun); }
  const Template& WreckEffect() const { return EffectDestroyCar; }
};

}  // namespace fm
