/*
 * Applies a blast: collects the colliders in a sphere, then pushes and damages the damageable
 * objects among them, all under one cause scope so that deaths are traced to the weapon.
 * ExplodeAround is the short form, in which query and push share centre and radius.
 */
#include "projectiles/Blast.h"

#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"
#include "units/IDamageble.h"
#include "units/Tank.h"

namespace fm {

void Explode(const Blast& b) {
  CauseScope cause(b.Cause);
  // Damage can kill, and a death switches colliders off: hold the hits by reference.
  std::vector<Ref<Collider>> hits;
  for (Collider* c : Physics::OverlapSphere(b.Centre, b.Radius)) hits.emplace_back(c);
  for (const Ref<Collider>& hit : hits) {
    Collider* c = hit.Get();
    // Damage dealt to an earlier hit may have removed this collider.
    if (!c) continue;
    SceneObject& o = c->Owner();
    auto* target = o.GetComponent<IDamageble>();
    if (!target) continue;
    const bool push = !(b.SpareTanks && o.GetComponent<Tank>());
    if (push)
      if (auto* rb = o.GetComponent<RigidBody>())
        rb->AddExplosionForce(b.PushForce, b.PushCentre, b.PushRadius, 0, ForceMode::Force);
    // Comes after the push, since Damage can kill the object and switch its colliders off.
    target->Damage(b.Damage, b.From);
    if (push && b.PushLog) Log::Info(b.PushLog);
  }
}

void ExplodeAround(const Vec3& centre, float radius, float force, int damage, int from,
                   DamageCause cause) {
  Explode(Blast{.Centre = centre,
                .Radius = radius,
                .PushCentre = centre,
                .PushForce = force,
                .PushRadius = radius,
                .Damage = damage,
                .From = from,
                .Cause = cause});
}

}  // namespace fm
