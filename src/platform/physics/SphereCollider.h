#pragma once
#include "platform/physics/Collider.h"

namespace fm {

// Scaled by the largest of the transform's scale components.
class SphereCollider : public Collider {
 public:
  float Radius = 0.5f;

  static void Describe(Schema<SphereCollider>& s);
  ColliderShape Shape() const override;
};

}  // namespace fm
