/*
 * A collider shaped as a box, its Size taken before the transform's scale.
 */
#pragma once
#include "platform/physics/Collider.h"

namespace fm {

class BoxCollider : public Collider {
 public:
  Vec3 Size{1, 1, 1};

  static void Describe(Schema<BoxCollider>& s);
  ColliderShape Shape() const override;
};

}  // namespace fm
