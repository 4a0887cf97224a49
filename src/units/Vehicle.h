#pragma once
// The vehicle family (car, tank, helicopter): one design for both armies. Each class
// declares its own fields; this base holds the code they share and reaches the fields
// through the class (V::Health, V::isEnemy, ...). The bodies are in Vehicle.cpp, made there
// for the three kinds.
#include <vector>

#include "platform/core/ComponentApi.h"
#include "units/Combat.h"
#include "units/IArmyUnit.h"
#include "units/IDamageble.h"
#include "units/IShootble.h"

namespace fm {

class Ally;
class Enemy;
class IPlayerArmy;
class IRivalArmy;
class RigidBody;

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

  void OnStart() override;
  void TakeRefs();
  void OnUpdate() override;
  void Damage(int damage, int from) override;
  void OnFinish(bool isFinish) override;
  void SetHP(int HP) override;

 protected:
  static void DescribeVehicle(Schema<V>& s);
  static void DescribeCalls(Schema<V>& s);

  // Car and tank: their own side's layer, some seconds after they start.
  void ToSideLayer();

  V& self() { return static_cast<V&>(*this); }
  const V& self() const { return static_cast<const V&>(*this); }

  int SideLayer() const;
  const NamedLayer& ShotLayer() const;
  bool OpposingEmpty() const;
  // The nearest opposing unit, measured from the vehicle; null when none is live.
  Transform* NearestOpposing() const;
  // A random opposing unit: the list bound for rival vehicles, the cross bound for the
  // player's.
  Transform* PickOpposing() const;
  // At the finish: the finish rate and the side's own layer.
  void FinishShot();
  // One projectile from the muzzle, with its own random target.
  void ShootFrom(const Template& shot, const Transform& muzzle);
  // The gun or turret rides on its mount.
  static void Place(const Ref<Transform>& part, const Ref<Transform>& mount);
  // The part flies off: a new body, pushed up once, with a box collider.
  static void ThrowOff(Ref<Transform>& part);

  void Death();
  // Ground vehicles stop where they are: kinematic, collider off.
  void Halt();
  // The turn toward `target` by the fraction `rate` x frame time of the way.
  static void LookAtSlerpBy(Transform& part, const Transform& target, float rate);
};

}  // namespace fm
