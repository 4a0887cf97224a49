#pragma once
#include "units/Vehicle.h"

namespace fm {

// A gunship of either army: turns its whole body toward the nearest enemy and fires two
// rockets at once; when it dies its wreck falls under physics, spinning.
class Helicopter : public Vehicle<Helicopter> {
 public:
  static constexpr UnitKind kKind = UnitKind::Helicopter;
  int Health = 500;
  bool isEnemy = false;
  float FireRate = 0;
  float timer = 0;
  Template EffectDestroy;
  Template Bullet;  // a rocket template, despite the name
  Ref<Transform> BulletSpawnPos1;
  Ref<Transform> BulletSpawnPos2;
  bool isFinish = false;
  Ref<RigidBody> rb;
  Ref<Transform> tr;
  Ref<IRivalArmy> _BotMilitary;
  Ref<IPlayerArmy> _PlayerMilitary;

  static constexpr float kTurnRate = 1;
  static constexpr float kWreckSpin = 90;

  static void Describe(Schema<Helicopter>& s);
  void OnLateUpdate() override;
  void Fire() override;
  void LookAtSlerp(const Transform& target);

  void PlacePart() {}
  void Wreck();
  void ThrowPart();
  const Template& WreckEffect() const { return EffectDestroy; }
};

}  // namespace fm
