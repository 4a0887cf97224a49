/*
 * Flies a bullet from launch to hit, and supplies the aim and launch helpers that rockets share.
 * Target and shot data must be set before OnStart, which reads them once; the bullet does not
 * follow a target that moves later.
 */
#include "projectiles/Bullet.h"

#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "units/Combat.h"
#include "units/IDamageble.h"

namespace fm {

FM_COMPONENT(Bullet);

void Bullet::Describe(Schema<Bullet>& s) {
  s.Field("Damage", &Bullet::Damage)
      .Check(InRange(0, kMaxHitPoints))
      .Field("from", &Bullet::from)
      .Field("Target", &Bullet::Target)
      .Field("OnFinish", &Bullet::OnFinish);
}

Vec3 ShotAim(const Vec3& target, float lift, bool onFinish) {
  return target + Vec3(0, lift, onFinish ? 0 : 1);
}

void LaunchAt(RigidBody& rb, const Vec3& from, const Vec3& aim) {
  // An aim 10 m off gets a force of 2500 and one 20 m off 5000, so launch speed grows with
  // distance.
  rb.AddForce(Bullet::kLaunchFactor * (aim - from), ForceMode::Force);
}

void Bullet::OnStart() {
  rb = GetComponent<RigidBody>();
  tr = &GetTransform();
  if (Transform* target = Target.Get()) {
    tr->LookAt(target->Position());
    Vec3 aim = ShotAim(target->Position(), kLift, OnFinish);
    LaunchAt(*rb, tr->Position(), aim);
  } else {
    Destroy(&Owner());
  }
  Destroy(&Owner(), kLifetime);
}

void Bullet::OnCollisionEnter(const Collision& collision) {
  auto* hit = collision.OtherObject().GetComponent<IDamageble>();
  // Anything not damageable leaves the bullet in play until kLifetime ends.
  if (!hit) return;
  // Out of the world before the frame's next physics step, so it can hit nothing again.
  if (auto* c = GetComponent<Collider>()) c->SetEnabled(false);
  CauseScope cause(DamageCause::Bullet);
  hit->Damage(Damage, from);
  Destroy(&Owner());
}

}  // namespace fm
