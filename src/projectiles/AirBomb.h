#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/physics/RigidBody.h"

namespace fm {

// One bomb of an air strike: pushed down and forward once, it explodes on its first contact
// of any kind and pushes everything in its blast, tanks too.
class AirBomb : public Component {
 public:
  int Damage = 0;
  float radius = 0;
  float force = 0;
  bool isEnemy = false;
  Template ExplosionEffect;
  Ref<RigidBody> rb;
  Ref<Transform> tr;

  static constexpr float kDownForce = 500;
  static constexpr float kForwardForce = 100;

  static void Describe(Schema<AirBomb>& s);
  void OnStart() override;
  void OnCollisionEnter(const Collision& collision) override;
  void AreaDamageEnemies(Vec3 location, float radius, float force);

 private:
  bool exploded_ = false;  // contacts later in the same step find it spent
};

}  // namespace fm
