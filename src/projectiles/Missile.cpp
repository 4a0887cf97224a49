/*
 * Flies a missile by setting its velocity along its own forward direction in each physics step and
 * turning it toward PosToMove. That is a fixed way point until the delayed StartChasing sets
 * Chase; from then on each step refreshes it from the target. Hitting the ground or an Ally,
 * leaving the field or outliving Lifetime ends the flight.
 */
#include "projectiles/Missile.h"

#include "platform/physics/Collision.h"
#include "projectiles/Blast.h"
#include "units/Combat.h"
#include "units/IArmies.h"
#include "units/IDamageble.h"
#include "units/SideMarker.h"

namespace fm {

namespace {
// Must match the name registered in Describe.
const MethodName kStartChasingMethod("StartChasing");
}  // namespace

FM_COMPONENT(Missile);

void Missile::Describe(Schema<Missile>& s) {
  s.Field("Damage", &Missile::Damage)
      .Check(InRange(0, kMaxHitPoints))
      .Field("Target", &Missile::Target)
      .Field("PosToMove", &Missile::PosToMove)
      .Field("speed", &Missile::speed)
      .Field("RotateSpeed", &Missile::RotateSpeed)
      .Field("Explosioneffect", &Missile::Explosioneffect)
      .Field("Chase", &Missile::Chase)
      .Field("Lifetime", &Missile::Lifetime)
      .Method("StartChasing", &Missile::StartChasing);
}

void Missile::OnStart() {
  // Replaces whatever Target was set to beforehand.
  Target = ThePlayerArmy().GatheringPoint();
  // A missile launched at (0, 2, 60) first heads for (50, 42, 160).
  PosToMove = GetTransform().Position() + Vec3(50, 40, 100);
  rb = GetComponent<RigidBody>();
  tr = &GetTransform();
  rb->SetVelocity(tr->Forward() * speed);
  Invoke(kStartChasingMethod, 1);
  Destroy(&Owner(), Lifetime);
}

void Missile::OnFixedUpdate() {
  // Off the field (beside the ground, below it): nothing left to hit.
  if (FellOffTheField(*tr)) {
    Destroy(&Owner());
    return;
  }
  if (Chase) StartChasing();
  // Uses the rotation left by the previous step; the turn below shows in the velocity one step
  // later.
  rb->SetVelocity(tr->Forward() * speed);
  // With RotateSpeed 1 and a step of 0.02 s this is 0.02 x 60 = 1.2 degrees.
  const float turn = RotateSpeed * Time::FixedDelta() / kReferenceFrame;
  Quat look = LookRotation(PosToMove - tr->Position());
  tr->SetRotation(RotateTowards(tr->Rotation(), look, turn));
}

void Missile::StartChasing() {
  Chase = true;
  PosToMove = Target->Position() - Vec3(0, 1, 0);
}

void Missile::OnCollisionEnter(const Collision& collision) {
  SceneObject& other = collision.OtherObject();
  // Contacts with other things, such as rival units, neither explode nor remove the missile.
  if (!other.CompareTag(names::kGroundTag) && !other.GetComponent<Ally>()) return;
  if (Explosioneffect)
    Destroy(Instantiate(Explosioneffect, collision.Point, kIdentity), kEffectLife);
  AreaDamageEnemies(collision.Point, kBlastRadius);
  ThePlayerArmy().PlayGrenadeExplosion();
  Destroy(&Owner());
}

void Missile::AreaDamageEnemies(Vec3 location, float radius) {
  // The push comes from where the missile is, not from the contact point.
  Explode(Blast{.Centre = location,
                .Radius = radius,
                .PushCentre = GetTransform().Position(),
                .PushForce = kPush,
                .PushRadius = kPushRadius,
                .SpareTanks = true,
                .Damage = Damage,
                .From = WeaponClass::LightFire,
                .PushLog = "Missle Damage",
                .Cause = DamageCause::Missile});
}

}  // namespace fm
