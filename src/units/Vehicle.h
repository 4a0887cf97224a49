#pragma once
// The vehicle family (car, tank, helicopter): one design for both armies. Each class
// declares its own fields; this base holds the code they share and reaches the fields
// through the class (V::Health, V::isEnemy, ...).
#include <vector>

#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "platform/core/ComponentApi.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "platform/services/Services.h"
#include "units/Combat.h"
#include "units/IArmyUnit.h"
#include "units/IDamageble.h"
#include "units/IShootble.h"
#include "units/SideMarker.h"

namespace fm {

// How a vehicle's health changes for a hit of `damage` by weapon class `from`: −(damage − 5)
// for infantry bullets, −(damage + 10) for infantry rockets, −(damage + 50) for vehicle and
// boss weapons, nothing for any other class. No hit raises health: a loss below 0 is 0.
int VehicleLoss(int damage, int from);

template <class V>
class Vehicle : public Component, public IDamageble, public IArmyUnit, public IShootble {
 public:
  static constexpr float kLayerDelay = 4;
  static constexpr float kDeathDelay = 3;
  static constexpr float kFinishRate = 2;
  static constexpr float kPartForce = 500;

  void OnStart() override {
    TakeRefs();
    if constexpr (requires { &V::ShangeLayer; }) {
      static const MethodName shangeLayer("ShangeLayer");
      Invoke(shangeLayer, kLayerDelay);
    }
  }
  void TakeRefs() {
    V& v = self();
    v._BotMilitary = FindFirst<BotMilitary>();
    v._PlayerMilitary = FindFirst<PlayerMilitary>();
    v.rb = GetComponent<RigidBody>();
    v.tr = &GetTransform();
  }

  void OnUpdate() override {
    V& v = self();
    if (FellOffTheField(GetTransform())) {
      CauseScope cause(DamageCause::Fall);
      if (!IsDestroying()) Death();
      return;
    }
    v.PlacePart();
    if (Time::Now() > v.timer) {
      v.Fire();
      v.timer = Time::Now() + 1 / v.FireRate;
    }
  }

  void Damage(int damage, int from) override {
    if (IsDestroying()) return;  // dead: no more hits
    V& v = self();
    v.Health -= VehicleLoss(damage, from);
    if (v.Health <= 0) Death();
  }
  void OnFinish(bool isFinish) override { self().isFinish = isFinish; }
  void SetHP(int HP) override { self().Health = HP; }

  Enemy* FindClosest(const std::vector<Ref<Enemy>>& list) const {
    return FindClosestIn(list, GetTransform().Position());
  }
  Ally* FindClosestSoldier(const std::vector<Ref<Ally>>& list) const {
    return FindClosestIn(list, GetTransform().Position());
  }

 protected:
  template <class T>
  static void DescribeVehicle(Schema<T>& s) {
    s.Field("Health", &T::Health)
        .Check(InRange(0, kMaxHitPoints))
        .Field("isEnemy", &T::isEnemy)
        .Field("FireRate", &T::FireRate)
        .Field("timer", &T::timer);
  }
  template <class T>
  static void DescribeCalls(Schema<T>& s) {
    s.Field("isFinish", &T::isFinish)
        .Method("Fire", &T::Fire)
        .Method("OnFinish", &T::OnFinish)
        .Method("SetHP", &T::SetHP)
        .Method("Damage", &T::Damage);
  }

  // Car and tank: their own side's layer, some seconds after they start.
  void ToSideLayer() { Owner().SetLayer(SideLayer()); }

  V& self() { return static_cast<V&>(*this); }
  const V& self() const { return static_cast<const V&>(*this); }

  int SideLayer() const {
    return LayerByName(self().isEnemy ? names::kEnemyFollowerLayer : names::kFollowerLayer);
  }
  const NamedLayer& ShotLayer() const {
    return self().isEnemy ? names::kRockLayer : names::kBulletLayer;
  }
  bool OpposingEmpty() const {
    const V& v = self();
    return v.isEnemy ? v._PlayerMilitary->PlayerFollowers.empty()
                     : v._BotMilitary->EnemyFollowers.empty();
  }
  // The nearest opposing unit, measured from the vehicle; null when none is live.
  Transform* NearestOpposing() const {
    const V& v = self();
    if (v.isEnemy) {
      Ally* a = FindClosestSoldier(v._PlayerMilitary->PlayerFollowers);
      return a ? &a->GetTransform() : nullptr;
    }
    Enemy* e = FindClosest(v._BotMilitary->EnemyFollowers);
    return e ? &e->GetTransform() : nullptr;
  }
  // A random opposing unit: the list bound for rival vehicles, the cross bound for the
  // player's.
  Transform* PickOpposing() const {
    const V& v = self();
    const int p = static_cast<int>(v._PlayerMilitary->PlayerFollowers.size());
    const int e = static_cast<int>(v._BotMilitary->EnemyFollowers.size());
    if (v.isEnemy) return PickTarget(v._PlayerMilitary->PlayerFollowers, ListBound(p));
    return PickTarget(v._BotMilitary->EnemyFollowers, CrossBound(e, p));
  }
  // At the finish: the finish rate and the side's own layer.
  void FinishShot() {
    V& v = self();
    if (!v.isFinish) return;
    v.FireRate = kFinishRate;
    Owner().SetLayer(SideLayer());
  }
  // One projectile from the muzzle, with its own random target.
  void ShootFrom(const Template& shot, const Transform& muzzle) {
    IShot* s = MakeShot(shot, muzzle, WeaponClass::HeavyFire, self().isFinish, ShotLayer());
    Transform* target = PickOpposing();
    if (s) s->SetTarget(target);
  }
  // The gun or turret rides on its mount.
  static void Place(const Ref<Transform>& part, const Ref<Transform>& mount) {
    if (part) part->SetPosition(mount->Position());
  }
  // The part flies off: a new body, pushed up once, with a box collider.
  static void ThrowOff(Ref<Transform>& part) {
    if (Transform* t = part.Get()) {
      SceneObject& o = t->Owner();
      auto& body = o.AddComponent<RigidBody>();
      body.AddForce(Vec3(0, kPartForce, 0), ForceMode::Force);
      o.AddComponent<BoxCollider>();
    }
    part.Reset();
  }

  void Death() {
    V& v = self();
    Services::Current().Shake().ShakeOnce(4, 4, 0.1f, 0.8f);
    v.Wreck();  // the body and collider, as the kind has them
    if (v.isEnemy) {
      Enemy* marker = GetComponent<Enemy>();
      std::erase_if(v._BotMilitary->EnemyFollowers,
                    [&](const Ref<Enemy>& m) { return m.Get() == marker; });
      if (marker) marker->DestroyThisGameObj(kDeathDelay);
    } else {
      v._PlayerMilitary->Vibrate(HapticPattern::Warning);
      Ally* marker = GetComponent<Ally>();
      std::erase_if(v._PlayerMilitary->PlayerFollowers,
                    [&](const Ref<Ally>& m) { return m.Get() == marker; });
      if (marker) marker->DestroyThisGameObj(kDeathDelay);
    }
    ReportKill(v.isEnemy ? Side::Rival : Side::Player, V::kKind);
    v.ThrowPart();
    if (const Template& effect = v.WreckEffect())
      Instantiate(effect, GetTransform().Position(), GetTransform().Rotation());
    Destroy(this);
  }
  // Ground vehicles stop where they are: kinematic, collider off.
  void Halt() {
    if (RigidBody* b = self().rb.Get()) b->IsKinematic = true;
    if (auto* c = GetComponent<Collider>()) c->SetEnabled(false);
  }
  // The turn toward `target` by the fraction `rate` x frame time of the way.
  static void LookAtSlerpBy(Transform& part, const Transform& target, float rate) {
    Quat look = LookRotation(target.Position() - part.Position());
    part.SetRotation(Slerp(part.Rotation(), look, rate * Time::Delta()));
  }
};

}  // namespace fm
