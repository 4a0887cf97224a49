/*
 * Launches a rocket with the bullets' ShotAim and LaunchAt and turns its first damageable contact
 * into a blast. Target and shot data must be set before OnStart, which reads them once. Unlike a
 * bullet it aims without lift, at the target's own height.
 */
#include "projectiles/RPGrocket.h"

#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "projectiles/Blast.h"
#include "projectiles/Bullet.h"
#include "units/IDamageble.h"

namespace fm {

FM_COMPONENT(RPGrocket);

void RPGrocket::Describe(Schema<RPGrocket>& s) {
  s.Field("Damage", &RPGrocket::Damage)
      .Check(InRange(0, kMaxHitPoints))
      .Field("from", &RPGrocket::from)
      .Field("ExplosionEffect", &RPGrocket::ExplosionEffect)
      .Field("Target", &RPGrocket::Target)
      .Field("OnFinish", &RPGrocket::OnFinish);
}

void RPGrocket::OnStart() {
  rb = GetComponent<RigidBody>();
  tr = &GetTransform();
  if (Transform* target = Target.Get()) {
    // For a target at (2, 0, 30) the aim is (2, 0, 31) while running and the target itself at the
    // finish.
    Vec3 aim = ShotAim(target->Position(), 0, OnFinish);
    tr->LookAt(target->Position());
    LaunchAt(*rb, tr->Position(), aim);
  } else {
    Destroy(&Owner());
  }
  Destroy(&Owner(), Bullet::kLifetime);
}

void RPGrocket::OnCollisionEnter(const Collision& collision) {
  if (!collision.OtherObject().GetComponent<IDamageble>()) return;
  if (ExplosionEffect)
    Destroy(Instantiate(ExplosionEffect, GetTransform().Position(), kIdentity), kEffectLife);
  AreaDamageEnemies(GetTransform().Position(), kBlastRadius);
  if (auto* c = GetComponent<Collider>()) c->SetEnabled(false);
  Owner().SetActive(false);
  Destroy(&Owner(), kAfterBlast);
}

void RPGrocket::AreaDamageEnemies(Vec3 location, float radius) {
  // The push radius is smaller than the blast's: something 0.4 m from the centre is damaged but
  // gets no push.
  Explode(Blast{.Centre = location,
                .Radius = radius,
                .PushCentre = location,
                .PushForce = kPush,
                .PushRadius = kPushRadius,
                .SpareTanks = true,
                .Damage = Damage,
                .From = from,
                .Cause = DamageCause::Rocket});
}

}  // namespace fm
