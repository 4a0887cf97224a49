/*
 * Enters a collider into its engine's physics world when enabled and takes it out when disabled.
 */
#include "platform/physics/Collider.h"

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"

namespace fm {

RigidBody* Collider::AttachedRigidBody() const {
  return world_ ? world_->BodyOf(handle_) : nullptr;
}

void Collider::OnEnable() {
  PhysicsWorld::Get(Owner().GetScene().GetEngine()).AddCollider(*this);
}

void Collider::OnDisable() {
  if (world_) world_->RemoveCollider(*this);
}

SceneObject& Collision::OtherObject() const {
  // Other is not checked for null: call this only once it is set, as during OnCollisionEnter.
  return Other->Owner();
}

}  // namespace fm
