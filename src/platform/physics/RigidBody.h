#pragma once
// A simulated body. Its shape is the first enabled collider on the same object (a solid one
// before a trigger); other colliders on the object ride along without adding mass.
#include <cstdint>
#include <utility>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Schema.h"

namespace fm {

class PhysicsWorld;

// Forces gathered between two steps, as the world applies them: impulses divide by the mass,
// velocity changes do not. Wake: one of them may wake the body.
struct PendingForces {
  Vec3 Impulse{0}, VelocityChange{0};
  Vec3 AngularImpulse{0}, AngularVelocityChange{0};
  bool Any = false;
  bool Wake = false;
};

enum class ForceMode {
  Force,           // newtons, acting over the next step
  Impulse,         // newton-seconds, as is
  VelocityChange,  // metres per second, whatever the mass
  Acceleration,    // metres per second squared over the next step, whatever the mass
};

class RigidBody : public Component {
 public:
  float Mass = 1;
  float Drag = 0;             // linear damping per second
  float AngularDrag = 0.05f;  // angular damping per second
  bool UseGravity = true;
  bool IsKinematic = false;  // follows its transform, pushes but is never pushed
  bool FreezeRotationX = false, FreezeRotationY = false, FreezeRotationZ = false;
  bool FreezePositionX = false, FreezePositionY = false, FreezePositionZ = false;
  // Sweeps the body's path each step, so a fast small body stops at what it would otherwise
  // pass through in one step. For solid colliders: a trigger is never swept against.
  bool ContinuousCollision = false;
  // False for shots: its contacts with other simulated bodies are reported but never solved,
  // so it gives them no push (nor they it). Continuous collision still stops it at the first
  // one it meets; statics and kinematics stop it as usual.
  bool PushesBodies = true;

  static void Describe(Schema<RigidBody>& s);

  // Forces gather until the next physics step, act on it once, then are cleared. A body at
  // rest sleeps (is not simulated) until something wakes it: the forces of a step wake it
  // only when they change its speed by more than PhysicsWorld::kWakeSpeed (or its spin by
  // more than kWakeSpin) and one of them was added with wake. Those that do not still act
  // if the body is woken for that step by other means (a touch from a moving body).
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force, bool wake = true);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  // Pushes away from centre (moved down by upwardsModifier for the direction), with the full
  // force at the centre falling linearly to none at radius; radius 0 means no falloff.
  void AddExplosionForce(float force, const Vec3& centre, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);

  Vec3 Velocity() const;
  void SetVelocity(const Vec3& v);
  Vec3 AngularVelocity() const;  // radians per second
  void SetAngularVelocity(const Vec3& w);
  // The object's pose as last simulated (the transform's, between steps).
  Vec3 Position() const;
  Quat Rotation() const;
  // Moves the object; a kinematic body sweeps there on the next step and pushes what it meets.
  void MovePosition(const Vec3& p);
  void MoveRotation(const Quat& q);
  // Centre of mass in world space (the shape's centre).
  Vec3 WorldCenterOfMass() const;
  bool IsSleeping() const;
  void WakeUp();
  // Simulated now: enabled on an active object with a collider.
  bool InWorld() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  // What the world applies on a step; the body starts gathering afresh.
  PendingForces TakePendingForces() { return std::exchange(pending_, PendingForces{}); }

  uint64_t handle_ = 0;  // the entry of the collider that is this body's shape
  PhysicsWorld* world_ = nullptr;
  PendingForces pending_;
  // Velocities while out of the world; given to the body when it enters.
  Vec3 velocity_{0}, angularVelocity_{0};
};

}  // namespace fm
