/*
 * Sets off a mine when something damageable enters its trigger: sound, camera shake, blast and
 * effect, after which the mine switches itself off. Active arms it and also marks it as spent.
 */
#include "projectiles/Bomb.h"

#include "platform/physics/Collider.h"
#include "platform/services/Services.h"
#include "projectiles/Blast.h"
#include "units/IArmies.h"
#include "units/IDamageble.h"

namespace fm {

FM_COMPONENT(Bomb);

void Bomb::Describe(Schema<Bomb>& s) {
  s.Field("Damage", &Bomb::Damage)
      .Check(InRange(0, kMaxHitPoints))
      .Field("radius", &Bomb::radius)
      .Field("force", &Bomb::force)
      .Field("from", &Bomb::from)
      .Field("EffectExplosion", &Bomb::EffectExplosion)
      .Field("audioSource", &Bomb::audioSource)
      .Field("Active", &Bomb::Active);
}

void Bomb::OnTriggerEnter(Collider& other) {
  if (!other.Owner().GetComponent<IDamageble>() || !Active) return;
  Transform& tr = GetTransform();
  IPlayerArmy& player = ThePlayerArmy();
  // Strictly greater: a mine at x = -2.9 vibrates, one at exactly -3 does not.
  if (tr.Position().x > kPlayerSideX) {
    player.Vibrate(HapticPattern::Warning);
    Log::Info("Bomb");
  }
  player.PlayExplosionSound();
  Services::Current().Shake().ShakeOnce(4, 4, 0.1f, 0.8f);
  AreaDamageEnemies(tr.Position(), radius, force);
  if (EffectExplosion) Instantiate(EffectExplosion, tr.Position(), tr.Rotation());
  // The object is switched off, not destroyed; with Active cleared too, it stays spent even if
  // something switches the object on again.
  Owner().SetActive(false);
  Active = false;
}

void Bomb::AreaDamageEnemies(Vec3 location, float r, float f) {
  ExplodeAround(location, r, f, Damage, from, DamageCause::Mine);
}

}  // namespace fm
