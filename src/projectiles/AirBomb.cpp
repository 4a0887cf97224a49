/*
 * Drops one bomb of an air strike. OnStart gives it two pushes and a collision layer chosen by
 * side; the first contact then runs blast, effect and sound in that order. The bomb does not steer
 * after its launch.
 */
#include "projectiles/AirBomb.h"

#include "projectiles/Blast.h"
#include "units/Combat.h"
#include "units/IArmies.h"
#include "units/IDamageble.h"

namespace fm {

FM_COMPONENT(AirBomb);

void AirBomb::Describe(Schema<AirBomb>& s) {
  s.Field("Damage", &AirBomb::Damage)
      .Check(InRange(0, kMaxHitPoints))
      .Field("radius", &AirBomb::radius)
      .Field("force", &AirBomb::force)
      .Field("isEnemy", &AirBomb::isEnemy)
      .Field("ExplosionEffect", &AirBomb::ExplosionEffect);
}

void AirBomb::OnStart() {
  rb = GetComponent<RigidBody>();
  tr = &GetTransform();
  rb->AddForce(Vec3(0, -kDownForce, 0), ForceMode::Force);
  rb->AddForce(Vec3(0, 0, kForwardForce), ForceMode::Force);
  Owner().SetLayer(LayerByName(isEnemy ? names::kRockLayer : names::kBulletLayer));
}

void AirBomb::OnCollisionEnter(const Collision& /*collision*/) {
  if (exploded_) return;
  exploded_ = true;
  AreaDamageEnemies(GetTransform().Position(), radius, force);
  if (ExplosionEffect) Instantiate(ExplosionEffect, GetTransform().Position(), kIdentity);
  ThePlayerArmy().PlayGrenadeExplosion();
}

void AirBomb::AreaDamageEnemies(Vec3 location, float r, float f) {
  ExplodeAround(location, r, f, Damage, WeaponClass::LightFire, DamageCause::AirBomb);
  // OnCollisionEnter still reads this object's position for the effect after this call, so the
  // removal must not happen on the spot.
  Destroy(&Owner());
}

}  // namespace fm
