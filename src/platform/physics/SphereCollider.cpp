/*
 * Registers the sphere collider's editable fields and hands out its radius unscaled, since
 * ScaledShape::Of applies the object's scale later.
 */
#include "platform/physics/SphereCollider.h"

namespace fm {

FM_COMPONENT(SphereCollider);

void SphereCollider::Describe(Schema<SphereCollider>& s) {
  s.Field("Center", &SphereCollider::Center)
      .Field("Radius", &SphereCollider::Radius)
      .Field("IsTrigger", &SphereCollider::IsTrigger);
}

ColliderShape SphereCollider::Shape() const {
  ColliderShape s;
  s.ShapeKind = ColliderShape::Kind::Sphere;
  s.Radius = Radius;
  return s;
}

}  // namespace fm
