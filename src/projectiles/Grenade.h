#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/physics/RigidBody.h"
#include "units/Combat.h"

namespace fm {

// A hand grenade lobbed at a unit of the other army, aimed a lead ahead of it along z; it
// explodes on the first damageable thing it touches (never on the ground) within 3 s.
class Grenade : public Component, public ITargeted {
 public:
  int Damage = 10;
  Template ExplosionEffect;
  Ref<Transform> Target;
  bool OnFinish = false;
  Ref<RigidBody> rb;
  Ref<Transform> tr;

  static constexpr float kLead = 5;
  static constexpr float kDesignLead = 6.2f;  // in the "design" sample
  static constexpr float kUpForce = 250;
  static constexpr float kThrowFactor = 50;
  static constexpr float kLifetime = 3;
  static constexpr float kBlastRadius = 1;
  static constexpr float kPush = 2000;
  static constexpr float kPushRadius = 3.5f;
  static constexpr float kAfterBlast = 0.2f;

  static void Describe(Schema<Grenade>& s);
  void OnStart() override;
  void OnCollisionEnter(const Collision& collision) override;
  void AreaDamageEnemies(Vec3 location, float radius);

  void SetTarget(Ref<Transform> target) override { Target = std::move(target); }
};

}  // namespace fm
