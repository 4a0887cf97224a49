#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/physics/RigidBody.h"
#include "units/Combat.h"

namespace fm {

// A rocket of RPG men, tanks, helicopters and the twin-turret boss: launched like a bullet,
// it explodes on the first damageable thing it touches and hurts everything within 0.5 m.
class RPGrocket : public Component, public IShot {
 public:
  int Damage = 10;
  int from = 0;
  Template ExplosionEffect;
  Ref<Transform> Target;
  bool OnFinish = false;
  Ref<RigidBody> rb;
  Ref<Transform> tr;

  static constexpr float kBlastRadius = 0.5f;
  static constexpr float kPush = 1500;
  static constexpr float kPushRadius = 0.3f;
  static constexpr float kEffectLife = 1;
  static constexpr float kAfterBlast = 0.2f;

  static void Describe(Schema<RPGrocket>& s);
  void OnStart() override;
  void OnCollisionEnter(const Collision& collision) override;
  void AreaDamageEnemies(Vec3 location, float radius);

  void SetTarget(Ref<Transform> target) override { Target = std::move(target); }
  void SetShot(int weaponClass, bool onFinish) override {
    from = weaponClass;
    OnFinish = onFinish;
  }
};

}  // namespace fm
