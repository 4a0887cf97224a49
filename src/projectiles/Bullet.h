#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/physics/RigidBody.h"
#include "units/Combat.h"

namespace fm {

// A machine-gun bullet: launched once at its target by a push proportional to the distance,
// damages the first damageable thing it touches and goes; gone after 1 s in any case.
class Bullet : public Component, public IShot {
 public:
  int Damage = 20;
  int from = 0;
  Ref<Transform> Target;
  bool OnFinish = false;
  Ref<RigidBody> rb;
  Ref<Transform> tr;

  static constexpr float kLaunchFactor = 250;
  static constexpr float kLifetime = 1;
  static constexpr float kLift = 0.5f;  // aimed at the target's chest, not its feet

  static void Describe(Schema<Bullet>& s);
  void OnStart() override;
  void OnCollisionEnter(const Collision& collision) override;

  void SetTarget(Ref<Transform> target) override { Target = std::move(target); }
  void SetShot(int weaponClass, bool onFinish) override {
    from = weaponClass;
    OnFinish = onFinish;
  }
};

// The launch of bullets and rockets: the force 250 x (aim - own position) for one step.
// Running, the aim is one metre further along z (where the armies run); at the finish, the
// target's own z.
Vec3 ShotAim(const Vec3& target, float lift, bool onFinish);
void LaunchAt(RigidBody& rb, const Vec3& from, const Vec3& aim);

}  // namespace fm
