#pragma once
// Collision shapes. A collider on an object with a RigidBody moves with that body; without
// one it is static, and becomes kinematic once its object moves.
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Schema.h"

namespace fm {

class PhysicsWorld;
class RigidBody;

// What a collider asks the world to build: dimensions before the transform's scale.
struct ColliderShape {
  enum class Kind { Box, Sphere, Capsule };
  Kind ShapeKind = Kind::Box;
  Vec3 Size{1, 1, 1};   // box
  float Radius = 0.5f;  // sphere, capsule
  float Height = 2;     // capsule, end to end
  int Direction = 1;    // capsule axis: 0 x, 1 y, 2 z
  bool operator==(const ColliderShape&) const = default;
};

class Collider : public Component {
 public:
  Vec3 Center{0, 0, 0};  // in the object's local space, scaled with it
  bool IsTrigger = false;

  virtual ColliderShape Shape() const = 0;

  // The enabled body on this collider's object, or nullptr for a static collider.
  RigidBody* AttachedRigidBody() const;
  // In the world now (enabled, on an active object).
  bool InWorld() const { return handle_ != 0; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  uint64_t handle_ = 0;
  PhysicsWorld* world_ = nullptr;
};

}  // namespace fm
