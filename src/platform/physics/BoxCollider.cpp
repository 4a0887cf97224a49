/*
 * Lists the box's editable fields by name and gives the world its unscaled size; Center and
 * IsTrigger stay outside the shape.
 */
#include "platform/physics/BoxCollider.h"

namespace fm {

FM_COMPONENT(BoxCollider);

void BoxCollider::Describe(Schema<BoxCollider>& s) {
  s.Field("Center", &BoxCollider::Center)
      .Field("Size", &BoxCollider::Size)
      .Field("IsTrigger", &BoxCollider::IsTrigger);
}

ColliderShape BoxCollider::Shape() const {
  ColliderShape s;
  s.ShapeKind = ColliderShape::Kind::Box;
  s.Size = Size;
  return s;
}

}  // namespace fm
