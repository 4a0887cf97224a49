#pragma once
// What the player's and the rival's infantry share: fields, timer, damage and death. The two
// classes differ only in how they fire and which list they live in.
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/NamedLayer.h"
#include "platform/physics/RigidBody.h"
#include "units/IArmyUnit.h"
#include "units/IDamageble.h"
#include "units/IShootble.h"

namespace fm {

class IPlayerArmy;
class IRivalArmy;

class Infantry : public Component, public IArmyUnit, public IDamageble, public IShootble {
 public:
  bool WeaponRPG = false;
  int Health = 100;
  float FireRate = 0;
  float timer = 0;
  Ref<Transform> BulletSpawnPos;
  Template Bullet;
  Template RPGRocket;
  bool isFinish = false;
  Ref<RigidBody> rb;
  Ref<Animator> animator;
  Ref<IRivalArmy> _BotMilitary;
  Ref<IPlayerArmy> _PlayerMilitary;

  static constexpr float kMaxShotDelay = 1.1f;
  static constexpr float kFinishRateRPG = 1;
  static constexpr float kFinishRateGun = 2;
  static constexpr float kDeathDelay = 2;

  void OnStart() override;
  void OnUpdate() override;
  void Damage(int damage, int from) override;
  void OnFinish(bool finish) override;
  void SetHP(int HP) override { Health = HP; }

 protected:
  template <class T>
  static void DescribeInfantry(Schema<T>& s);
  virtual void Death() = 0;
  // Death's steps, with the unit's own marker and list.
  template <class Marker>
  void Fall(std::vector<Ref<Marker>>& list);
  // Finish rate, then the projectile from the muzzle on `layer`; null without a shot template.
  class IShot* Shoot(const NamedLayer& layer);
  void FaceNearest(const Vec3& at);
};

template <class T>
void Infantry::DescribeInfantry(Schema<T>& s) {
  s.Field("WeaponRPG", &Infantry::WeaponRPG)
      .Field("Health", &Infantry::Health)
      .Check(InRange(0, kMaxHitPoints))
      .Field("FireRate", &Infantry::FireRate)
      .Field("timer", &Infantry::timer)
      .Field("BulletSpawnPos", &Infantry::BulletSpawnPos)
      .Field("Bullet", &Infantry::Bullet)
      .Field("RPGRocket", &Infantry::RPGRocket)
      .Field("isFinish", &Infantry::isFinish)
      .Method("Fire", &T::Fire)
      .Method("OnFinish", &T::OnFinish)
      .Method("SetHP", &T::SetHP)
      .Method("Damage", &T::Damage);
}

}  // namespace fm
