/*
 * Runs a vehicle's life for either army, with isEnemy choosing the lists, layers and targets.
 * OnStart finds the two armies, which must be in place before the vehicle aims, fires or dies.
 * Each update puts the gun part on its mount and fires once timer has passed. Hits lower health
 * through VehicleLoss, and health at zero or a fall off the field leads to Death. Death ends by
 * destroying this component, after which IsDestroying keeps later hits and falls from killing it
 * twice.
 */
#include "units/Vehicle.h"

#include <algorithm>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "platform/services/Services.h"
#include "units/Car.h"
#include "units/Helicopter.h"
#include "units/IArmies.h"
#include "units/SideMarker.h"
#include "units/Tank.h"

namespace fm {

// The floor matters for weak bullets: a LightFire hit of 3 gives -2 and so costs 0, while an
// RPGFire hit of 40 costs 50.
int VehicleLoss(int damage, int from) {
  int loss = 0;
  switch (from) {
    case WeaponClass::LightFire:
      loss = damage - 5;
      break;
    case WeaponClass::RPGFire:
      loss = damage + 10;
      break;
    case WeaponClass::HeavyFire:
      loss = damage + 50;
      break;
    default:
      return 0;
  }
  return std::max(loss, 0);
}

template <class V>
void Vehicle<V>::OnStart() {
  TakeRefs();
  // Settled at compile time for each kind: a class without ShangeLayer sets up no delayed call.
  // The string is the name that Tank::Describe registers.
  if constexpr (requires { &V::ShangeLayer; }) {
    static const MethodName shangeLayer("ShangeLayer");
    Invoke(shangeLayer, kLayerDelay);
  }
}

template <class V>
void Vehicle<V>::TakeRefs() {
  V& v = self();
  v._BotMilitary = FindFirst<IRivalArmy>();
  v._PlayerMilitary = FindFirst<IPlayerArmy>();
  v.rb = GetComponent<RigidBody>();
  v.tr = &GetTransform();
}

template <class V>
void Vehicle<V>::OnUpdate() {
  V& v = self();
  // Checked first, so a fallen vehicle neither places its part nor fires. The cause stays in scope
  // for the whole of Death.
  if (FellOffTheField(GetTransform())) {
    CauseScope cause(DamageCause::Fall);
    if (!IsDestroying()) Death();
    return;
  }
  v.PlacePart();
  if (Time::Now() > v.timer) {
    v.Fire();
    // Worked out after Fire because FinishShot may have just changed FireRate: at 2 the next shot
    // is due 0.5 seconds from now.
    v.timer = Time::Now() + 1 / v.FireRate;
  }
}

template <class V>
void Vehicle<V>::Damage(int damage, int from) {
  if (IsDestroying()) return;  // dead: no more hits
  ReportHit();
  V& v = self();
  v.Health -= VehicleLoss(damage, from);
  if (v.Health <= 0) Death();
}

template <class V>
void Vehicle<V>::OnFinish(bool isFinish) {
  self().isFinish = isFinish;
}

template <class V>
void Vehicle<V>::SetHP(int HP) {
  self().Health = HP;
}

// Kept apart from DescribeCalls so that a class can register its own fields between the two, as
// Tank does.
template <class V>
void Vehicle<V>::DescribeVehicle(Schema<V>& s) {
  s.Field("Health", &V::Health)
      .Check(InRange(0, kMaxHitPoints))
      .Field("isEnemy", &V::isEnemy)
      .Field("FireRate", &V::FireRate)
      .Field("timer", &V::timer);
}

template <class V>
void Vehicle<V>::DescribeCalls(Schema<V>& s) {
  s.Field("isFinish", &V::isFinish)
      .Method("Fire", &V::Fire)
      .Method("OnFinish", &V::OnFinish)
      .Method("SetHP", &V::SetHP)
      .Method("Damage", &V::Damage);
}

template <class V>
void Vehicle<V>::ToSideLayer() {
  Owner().SetLayer(SideLayer());
}

template <class V>
int Vehicle<V>::SideLayer() const {
  return LayerByName(self().isEnemy ? names::kEnemyFollowerLayer : names::kFollowerLayer);
}

template <class V>
const NamedLayer& Vehicle<V>::ShotLayer() const {
  return self().isEnemy ? names::kRockLayer : names::kBulletLayer;
}

template <class V>
bool Vehicle<V>::OpposingEmpty() const {
  const V& v = self();
  return v.isEnemy ? v._PlayerMilitary->Followers().empty() : v._BotMilitary->Followers().empty();
}

template <class V>
Transform* Vehicle<V>::NearestOpposing() const {
  const V& v = self();
  const Vec3 from = GetTransform().Position();
  if (v.isEnemy) {
    IPlayerArmy& p = *v._PlayerMilitary;
    Ally* a = p.FollowerPlaces().Closest(p.Followers(), from);
    return a ? &a->GetTransform() : nullptr;
  }
  IRivalArmy& r = *v._BotMilitary;
  Enemy* e = r.FollowerPlaces().Closest(r.Followers(), from);
  return e ? &e->GetTransform() : nullptr;
}

template <class V>
Transform* Vehicle<V>::PickOpposing() const {
  const V& v = self();
  const int p = static_cast<int>(v._PlayerMilitary->Followers().size());
  const int e = static_cast<int>(v._BotMilitary->Followers().size());
  if (v.isEnemy) return PickTarget(v._PlayerMilitary->Followers(), ListBound(p));
  // The size of the list being picked from goes first, then that of the shooter's own side, as in
  // Soldier::Fire.
  return PickTarget(v._BotMilitary->Followers(), CrossBound(e, p));
}

template <class V>
void Vehicle<V>::FinishShot() {
  V& v = self();
  if (!v.isFinish) return;
  // Set again on each shot after the finish, with the same result. The layer changes here at once,
  // even if the delayed ShangeLayer call is still waiting.
  v.FireRate = kFinishRate;
  Owner().SetLayer(SideLayer());
}

template <class V>
void Vehicle<V>::ShootFrom(const Template& shot, const Transform& muzzle) {
  IShot* s = MakeShot(shot, muzzle, WeaponClass::HeavyFire, self().isFinish, ShotLayer());
  Transform* target = PickOpposing();
  if (s) s->SetTarget(target);
}

template <class V>
void Vehicle<V>::Place(const Ref<Transform>& part, const Ref<Transform>& mount) {
  if (part) part->SetPosition(mount->Position());
}

template <class V>
void Vehicle<V>::ThrowOff(Ref<Transform>& part) {
  if (Transform* t = part.Get()) {
    SceneObject& o = t->Owner();
    auto& body = o.AddComponent<RigidBody>();
    body.AddForce(Vec3(0, kPartForce, 0), ForceMode::Force);
    o.AddComponent<BoxCollider>();
  }
  // With the reference empty, Place and the tank's turret turning skip the part, so nothing pulls
  // it back while it flies.
  part.Reset();
}

template <class V>
void Vehicle<V>::Death() {
  V& v = self();
  Services::Current().Shake().ShakeOnce(4, 4, 0.1f, 0.8f);
  v.Wreck();  // the body and collider, as the kind has them
  if (v.isEnemy) {
    Enemy* marker = GetComponent<Enemy>();
    // Taken off the list at once, so that no one picks the wreck as a target during the 3 seconds
    // before its marker destroys the whole object.
    std::erase_if(v._BotMilitary->Followers(),
                  [&](const Ref<Enemy>& m) { return m.Get() == marker; });
    if (marker) marker->DestroyThisGameObj(kDeathDelay);
  } else {
    v._PlayerMilitary->Vibrate(HapticPattern::Warning);
    Ally* marker = GetComponent<Ally>();
    std::erase_if(v._PlayerMilitary->Followers(),
                  [&](const Ref<Ally>& m) { return m.Get() == marker; });
    if (marker) marker->DestroyThisGameObj(kDeathDelay);
  }
  ReportKill(v.isEnemy ? Side::Rival : Side::Player, V::kKind);
  v.ThrowPart();
  if (const Template& effect = v.WreckEffect())
    Instantiate(effect, GetTransform().Position(), GetTransform().Rotation());
  // Removes only this component; the object itself stays until the marker's delay runs out.
  Destroy(this);
}

template <class V>
void Vehicle<V>::Halt() {
  if (RigidBody* b = self().rb.Get()) b->IsKinematic = true;
  if (auto* c = GetComponent<Collider>()) c->SetEnabled(false);
}

template <class V>
void Vehicle<V>::LookAtSlerpBy(Transform& part, const Transform& target, float rate) {
  // The step is a share of the turn still left: rate 2 with a frame of 0.02 seconds covers 0.04 of
  // it, so the part slows as it lines up.
  Quat look = LookRotation(target.Position() - part.Position());
  part.SetRotation(Slerp(part.Rotation(), look, rate * Time::Delta()));
}

// The header only declares the bodies, so another kind needs its own line here and its full
// definition included above, or its calls will not link.
template class Vehicle<Car>;
template class Vehicle<Tank>;
template class Vehicle<Helicopter>;

}  // namespace fm
