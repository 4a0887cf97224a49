/*
 * Runs a foot soldier of either army: updates check for a fall and schedule shots, and Damage
 * lowers health until the derived class's Death hands its army's list to Fall. Fall ends with
 * Destroy, and the IsDestroying tests rely on that to let death happen once.
 */
#include "units/Infantry.h"

#include <algorithm>
#include <type_traits>

#include "platform/physics/Collider.h"
#include "units/Combat.h"
#include "units/IArmies.h"
#include "units/SideMarker.h"

namespace fm {

namespace {
const MethodName kFireMethod("Fire");
}  // namespace

void Infantry::OnStart() {
  _BotMilitary = FindFirst<IRivalArmy>();
  _PlayerMilitary = FindFirst<IPlayerArmy>();
  animator = Owner().GetComponentInChildren<Animator>();
  rb = GetComponent<RigidBody>();
}

void Infantry::OnUpdate() {
  if (FellOffTheField(GetTransform())) {
    // Open across Death so that the kill is traced as a fall.
    CauseScope cause(DamageCause::Fall);
    if (!IsDestroying()) Death();
    return;
  }
  if (Time::Now() > timer) {
    // The random delay keeps units whose timers run out together from all firing at once. A
    // FireRate of 2 schedules the next shot 0.5 s later.
    Invoke(kFireMethod, Random::Range(0.0f, kMaxShotDelay));
    timer = Time::Now() + 1 / FireRate;
  }
}

void Infantry::Damage(int damage, int /*from*/) {
  if (IsDestroying()) return;  // dead: no more hits
  ReportHit();
  Health -= damage;
  if (Health <= 0) Death();
}

void Infantry::OnFinish(bool finish) {
  isFinish = finish;
  if (animator) animator->SetTrigger("finish");
}

IShot* Infantry::Shoot(const NamedLayer& layer) {
  const Template& shot = WeaponRPG ? RPGRocket : Bullet;
  return MakeShot(shot, *BulletSpawnPos, WeaponRPG ? WeaponClass::RPGFire : WeaponClass::LightFire,
                  isFinish, layer);
}

void Infantry::FaceNearest(const Vec3& at) {
  GetTransform().LookAt(at);
}

// The marker type selects both the entry to erase and the side reported: Ally means the player's,
// otherwise the rival's.
template <class Marker>
void Infantry::Fall(std::vector<Ref<Marker>>& list) {
  if (rb) rb->IsKinematic = true;
  if (auto* c = GetComponent<Collider>()) c->SetEnabled(false);
  if (animator) animator->SetTrigger("death");
  Marker* marker = GetComponent<Marker>();
  std::erase_if(list, [&](const Ref<Marker>& m) { return m.Get() == marker; });
  if (marker) marker->DestroyThisGameObj(kDeathDelay);
  ReportKill(std::is_same_v<Marker, Ally> ? Side::Player : Side::Rival,
             WeaponRPG ? UnitKind::Rpg : UnitKind::Soldier);
  Destroy(this);
}

// The template's body is visible only here, so both armies' versions are instantiated for the
// derived classes to link against.
template void Infantry::Fall<Ally>(std::vector<Ref<Ally>>&);
template void Infantry::Fall<Enemy>(std::vector<Ref<Enemy>>&);

}  // namespace fm
