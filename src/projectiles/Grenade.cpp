/*
 * Throws a grenade in an arc and explodes it against something damageable. OnStart works out the
 * whole throw once, so Target and OnFinish must be set before it runs. A hit brings sound and
 * vibration, camera shake, effect and blast, and the spent grenade goes shortly after.
 */
#include "projectiles/Grenade.h"

#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/services/Services.h"
#include "projectiles/Blast.h"
#include "units/IArmies.h"
#include "units/IDamageble.h"

namespace fm {

FM_COMPONENT(Grenade);

void Grenade::Describe(Schema<Grenade>& s) {
  s.Field("Damage", &Grenade::Damage)
      .Check(InRange(0, kMaxHitPoints))
      .Field("ExplosionEffect", &Grenade::ExplosionEffect)
      .Field("Target", &Grenade::Target)
      .Field("OnFinish", &Grenade::OnFinish);
}

void Grenade::OnStart() {
  tr = &GetTransform();
  rb = GetComponent<RigidBody>();
  Transform* target = Target.Get();
  if (!target) {
    Destroy(&Owner());
    return;
  }
  float lead = kLead;
  if (Services::Current().Publisher().InSample("design")) {
    lead = kDesignLead;
    Log::Info(kDesignLead);
  }
  // For a running target at z = 30 the aim is z = 35, or 36.2 in the sample; at the finish it is
  // 30.
  Vec3 aim = target->Position() + (OnFinish ? Vec3(0) : Vec3(0, 0, lead));
  rb->AddForce(Vec3(0, kUpForce, 0), ForceMode::Force);
  // Adds to the upward force of the same step: an aim 10 m ahead gives 500 forward on top of the
  // 250 up.
  rb->AddForce(kThrowFactor * (aim - tr->Position()), ForceMode::Force);
  Destroy(&Owner(), kLifetime);
}

void Grenade::OnCollisionEnter(const Collision& collision) {
  if (!collision.OtherObject().GetComponent<IDamageble>()) return;
  // A crowd run has no army to sound and feel the blast.
  if (IPlayerArmy* player = FindFirst<IPlayerArmy>()) {
    player->PlayGrenadeExplosion();
    player->Vibrate(HapticPattern::Light);
  }
  Services::Current().Shake().ShakeOnce(4, 2, 0.1f, 0.5f);
  if (ExplosionEffect) Instantiate(ExplosionEffect, GetTransform().Position(), kIdentity);
  AreaDamageEnemies(GetTransform().Position(), kBlastRadius);
  // The object stays for kAfterBlast, so its collider goes off now to keep it from touching more
  // units.
  if (auto* c = GetComponent<Collider>()) c->SetEnabled(false);
  Destroy(&Owner(), kAfterBlast);
}

void Grenade::AreaDamageEnemies(Vec3 location, float radius) {
  Explode(Blast{.Centre = location,
                .Radius = radius,
                .PushCentre = GetTransform().Position(),
                .PushForce = kPush,
                .PushRadius = kPushRadius,
                .SpareTanks = true,
                .Damage = Damage,
                .From = WeaponClass::LightFire,
                .Cause = DamageCause::Grenade});
}

}  // namespace fm
