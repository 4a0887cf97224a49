#pragma once
#include "platform/physics/Collider.h"

namespace fm {

// A cylinder with hemispherical caps along one local axis. The height scales with that
// axis, the radius with the larger of the other two.
class CapsuleCollider : public Collider {
 public:
  float Radius = 0.5f;
  float Height = 2;   // end to end, including both caps
  int Direction = 1;  // 0 x, 1 y, 2 z

  static void Describe(Schema<CapsuleCollider>& s);
  ColliderShape Shape() const override;
};

}  // namespace fm
