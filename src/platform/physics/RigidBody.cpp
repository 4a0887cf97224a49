/*
 * Gathers pushes on a body and answers questions about its motion. Forces and torques only add up
 * in pending_, which the world takes on a step, while velocity, centre of mass and sleep calls go
 * straight to the world. When the world does not hold the body, velocities fall back on velocity_
 * and angularVelocity_, and the centre of mass on the transform. Pose calls use the transform
 * alone. Until OnEnable sets world_, the fallbacks answer.
 */
#include "platform/physics/RigidBody.h"

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"

namespace fm {

FM_COMPONENT(RigidBody);

void RigidBody::Describe(Schema<RigidBody>& s) {
  s.Field("Mass", &RigidBody::Mass)
      .Field("Drag", &RigidBody::Drag)
      .Field("AngularDrag", &RigidBody::AngularDrag)
      .Field("UseGravity", &RigidBody::UseGravity)
      .Field("IsKinematic", &RigidBody::IsKinematic)
      .Field("FreezeRotationX", &RigidBody::FreezeRotationX)
      .Field("FreezeRotationY", &RigidBody::FreezeRotationY)
      .Field("FreezeRotationZ", &RigidBody::FreezeRotationZ)
      .Field("FreezePositionX", &RigidBody::FreezePositionX)
      .Field("FreezePositionY", &RigidBody::FreezePositionY)
      .Field("FreezePositionZ", &RigidBody::FreezePositionZ)
      .Field("ContinuousCollision", &RigidBody::ContinuousCollision)
      .Field("PushesBodies", &RigidBody::PushesBodies);
}

// Starts clean: forces gathered and fallback velocities stored before enabling are dropped. world_
// is set before the world is told of the object.
void RigidBody::OnEnable() {
  pending_ = PendingForces{};
  velocity_ = angularVelocity_ = Vec3(0);
  world_ = &PhysicsWorld::Get(Owner().GetScene().GetEngine());
  world_->ObjectChanged(Owner());
}

// world_ stays set, so later calls still ask the world first and use the fallbacks once it answers
// false.
void RigidBody::OnDisable() {
  if (world_) world_->BodyLeaving(*this);
}

void RigidBody::AddForce(const Vec3& force, ForceMode mode, bool wake) {
  switch (mode) {
    case ForceMode::Force:
      // Force times step length is an impulse: with a step of 0.02 s, 50 N would add 1
      // newton-second.
      pending_.Impulse += force * Engine::kFixedDelta;
      break;
    case ForceMode::Impulse:
      pending_.Impulse += force;
      break;
    case ForceMode::VelocityChange:
      pending_.VelocityChange += force;
      break;
    case ForceMode::Acceleration:
      pending_.VelocityChange += force * Engine::kFixedDelta;
      break;
  }
  pending_.Any = true;
  // One waking force is enough; a later call with wake false does not take it back.
  pending_.Wake |= wake;
}

void RigidBody::AddTorque(const Vec3& torque, ForceMode mode) {
  switch (mode) {
    case ForceMode::Force:
      pending_.AngularImpulse += torque * Engine::kFixedDelta;
      break;
    case ForceMode::Impulse:
      pending_.AngularImpulse += torque;
      break;
    case ForceMode::VelocityChange:
      pending_.AngularVelocityChange += torque;
      break;
    case ForceMode::Acceleration:
      pending_.AngularVelocityChange += torque * Engine::kFixedDelta;
      break;
  }
  pending_.Any = true;
  pending_.Wake = true;
}

void RigidBody::AddExplosionForce(float force, const Vec3& centre, float radius,
                                  float upwardsModifier, ForceMode mode) {
  Vec3 at = WorldCenterOfMass();
  float distance = glm::length(at - centre);
  float falloff = 1;
  // Falloff uses the true centre, not the lowered one: at distance 2 of radius 8 it is 0.75. At
  // the radius or beyond nothing is added, so the body is not woken either.
  if (radius > 0) {
    if (distance >= radius) return;
    falloff = 1 - distance / radius;
  }
  Vec3 away = at - (centre - Vec3(0, upwardsModifier, 0));
  float len = glm::length(away);
  // A body right at the lowered centre has no direction to normalise, so it is pushed straight up.
  Vec3 dir = len > 1e-6f ? away / len : Vec3(0, 1, 0);
  AddForce(dir * (force * falloff), mode);
}

Vec3 RigidBody::Velocity() const {
  Vec3 v;
  if (world_ && world_->BodyVelocity(*this, &v, nullptr)) return v;
  return velocity_;
}

// The stored value is written only when the world refuses, so it does not follow a simulated body.
void RigidBody::SetVelocity(const Vec3& v) {
  if (world_ && world_->SetBodyVelocity(*this, &v, nullptr)) return;
  velocity_ = v;
}

Vec3 RigidBody::AngularVelocity() const {
  Vec3 w;
  if (world_ && world_->BodyVelocity(*this, nullptr, &w)) return w;
  return angularVelocity_;
}

void RigidBody::SetAngularVelocity(const Vec3& w) {
  if (world_ && world_->SetBodyVelocity(*this, nullptr, &w)) return;
  angularVelocity_ = w;
}

Vec3 RigidBody::Position() const {
  return GetTransform().Position();
}

Quat RigidBody::Rotation() const {
  return GetTransform().Rotation();
}

void RigidBody::MovePosition(const Vec3& p) {
  GetTransform().SetPosition(p);
}

void RigidBody::MoveRotation(const Quat& q) {
  GetTransform().SetRotation(q);
}

Vec3 RigidBody::WorldCenterOfMass() const {
  Vec3 c;
  if (world_ && world_->BodyCenter(*this, c)) return c;
  return GetTransform().Position();
}

bool RigidBody::IsSleeping() const {
  bool sleeping = false;
  return world_ && world_->BodySleeping(*this, sleeping) && sleeping;
}

void RigidBody::WakeUp() {
  if (world_) world_->WakeBody(*this);
}

bool RigidBody::InWorld() const {
  return world_ && world_->HasBody(*this);
}

}  // namespace fm
