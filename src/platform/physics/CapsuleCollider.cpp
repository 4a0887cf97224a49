/*
 * Lists a capsule's fields by name and copies its unscaled dimensions into the shape the world
 * builds.
 */
#include "platform/physics/CapsuleCollider.h"

namespace fm {

FM_COMPONENT(CapsuleCollider);

void CapsuleCollider::Describe(Schema<CapsuleCollider>& s) {
  s.Field("Center", &CapsuleCollider::Center)
      .Field("Radius", &CapsuleCollider::Radius)
      .Field("Height", &CapsuleCollider::Height)
      .Field("Direction", &CapsuleCollider::Direction)
      .Check(InRange(0, 2))
      .Field("IsTrigger", &CapsuleCollider::IsTrigger);
}

ColliderShape CapsuleCollider::Shape() const {
  // Size keeps its default, as only boxes use it, so capsules with equal dimensions compare equal.
  ColliderShape s;
  s.ShapeKind = ColliderShape::Kind::Capsule;
  s.Radius = Radius;
  s.Height = Height;
  s.Direction = Direction;
  return s;
}

}  // namespace fm
