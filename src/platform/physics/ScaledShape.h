#pragma once
// A collider's shape with its object's scale applied: what the world builds in Bullet and
// what exact queries measure against.
#include <memory>

#include "platform/physics/Collider.h"

class btCollisionShape;
class btTransform;

namespace fm {

struct ScaledShape {
  ColliderShape::Kind Kind = ColliderShape::Kind::Box;
  Vec3 HalfExtents{0.5f};
  float Radius = 0.5f;
  float HalfSegment = 0;  // capsule: half the distance between the cap centres
  int Axis = 1;
  Vec3 Offset{0};  // the collider's centre in the object's frame, scaled

  // A sphere takes the largest scale, a capsule's radius the larger across its axis.
  static ScaledShape Of(const ColliderShape& shape, const Vec3& center, const Vec3& scale);

  std::unique_ptr<btCollisionShape> MakeBulletShape() const;
  // The radius of the largest sphere inside the shape about its centre.
  float InscribedRadius() const;
  // The radius of the smallest sphere about its centre that holds the shape.
  float BoundingRadius() const {
    if (Kind == ColliderShape::Kind::Box) return glm::length(HalfExtents);
    if (Kind == ColliderShape::Kind::Capsule) return HalfSegment + Radius;
    return Radius;
  }
  // Distance from a point to the solid shape at that pose (0 inside).
  float DistanceTo(const btTransform& pose, const Vec3& point) const;
};

}  // namespace fm
