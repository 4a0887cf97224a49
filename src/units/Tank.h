#pragma once
#include "units/Vehicle.h"

namespace fm {

// A tank of either army: its turret follows its mount and turns toward the nearest enemy;
// it fires rockets on its own timer; when it dies its turret flies off.
class Tank : public Vehicle<Tank> {
 public:
  static constexpr UnitKind kKind = UnitKind::Tank;
  int Health = 500;
  bool isEnemy = false;
  float FireRate = 0;
  float timer = 0;
  Template EffectDestroyTank;
  Template RPGRocket;
  Ref<Transform> TankTower;
  Ref<Transform> TankTowerPos;
  Ref<Transform> BulletSpawnPos;
  bool isFinish = false;
  Ref<RigidBody> rb;
  Ref<Transform> tr;
  Ref<IRivalArmy> _BotMilitary;
  Ref<IPlayerArmy> _PlayerMilitary;

  static constexpr float kTurnRate = 2;

  static void Describe(Schema<Tank>& s);
  void OnLateUpdate() override;
  void Fire() override;
  void ShangeLayer() { ToSideLayer(); }
  void LookAtSlerp(const Transform& target, Transform& tower);

  // The family's steps, as a tank does them.
  void PlacePart() { Place(TankTower, TankTowerPos); }
  void Wreck() { Halt(); }
  void ThrowPart() { ThrowOff(TankTower); }
  const Template& WreckEffect() const { return EffectDestroyTank; }
};

}  // namespace fm
