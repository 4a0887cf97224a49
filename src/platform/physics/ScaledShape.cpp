/*
 * Turns a collider's fields and its object's scale into plain world-size dimensions, then builds
 * the Bullet shape and measures distances from those same dimensions, so both agree. Of does all
 * the scaling and keeps sizes positive; the other methods rely on that and on Kind to pick the
 * fields that count.
 */
#include "platform/physics/ScaledShape.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/BulletMath.h"

namespace fm {

ScaledShape ScaledShape::Of(const ColliderShape& s, const Vec3& center, const Vec3& scale) {
  ScaledShape i;
  i.Kind = s.ShapeKind;
  // The offset keeps the scale's sign, so a mirrored object mirrors its collider's centre; sizes
  // use absolute values.
  i.Offset = center * scale;
  Vec3 a = glm::abs(scale);
  switch (s.ShapeKind) {
    case ColliderShape::Kind::Box:
      i.HalfExtents = glm::max(glm::abs(s.Size * scale) * 0.5f, Vec3(1e-4f));
      break;
    case ColliderShape::Kind::Sphere:
      i.Radius = std::max(std::abs(s.Radius) * std::max({a.x, a.y, a.z}), 1e-4f);
      break;
    case ColliderShape::Kind::Capsule: {
      i.Axis = std::clamp(s.Direction, 0, 2);
      float along = a[i.Axis];
      float across = std::max(a[(i.Axis + 1) % 3], a[(i.Axis + 2) % 3]);
      i.Radius = std::max(std::abs(s.Radius) * across, 1e-4f);
      float height = std::abs(s.Height) * along;
      // Radius 0.5 and height 2 along y at scale (1, 3, 2) give radius 1, height 6 and half
      // segment 2. A height under two radii leaves 0, a sphere.
      i.HalfSegment = std::max(0.0f, height * 0.5f - i.Radius);
      break;
    }
  }
  return i;
}

float ScaledShape::InscribedRadius() const {
  if (Kind == ColliderShape::Kind::Box)
    return std::min({HalfExtents.x, HalfExtents.y, HalfExtents.z});
  return Radius;
}

std::unique_ptr<btCollisionShape> ScaledShape::MakeBulletShape() const {
  switch (Kind) {
    case ColliderShape::Kind::Box: {
      auto box = std::make_unique<btBoxShape>(ToBt(HalfExtents));
      float smallest = std::min({HalfExtents.x, HalfExtents.y, HalfExtents.z});
      // The margin is inside the box; thin boxes need a thinner one.
      if (smallest < 2 * box->getMargin()) box->setMargin(smallest * 0.5f);
      return box;
    }
    case ColliderShape::Kind::Sphere:
      return std::make_unique<btSphereShape>(Radius);
    case ColliderShape::Kind::Capsule: {
      // Bullet's capsule height runs between the cap centres, without the caps.
      float h = 2 * HalfSegment;
      if (Axis == 0) return std::make_unique<btCapsuleShapeX>(Radius, h);
      if (Axis == 2) return std::make_unique<btCapsuleShapeZ>(Radius, h);
      return std::make_unique<btCapsuleShape>(Radius, h);
    }
  }
  return nullptr;
}

// Offset is not applied here, so the pose must be that of the shape's centre. It carries no scale,
// so local distances equal world ones.
float ScaledShape::DistanceTo(const btTransform& pose, const Vec3& point) const {
  Vec3 l = ToFm(pose.invXform(ToBt(point)));
  switch (Kind) {
    case ColliderShape::Kind::Box: {
      Vec3 q = glm::clamp(l, -HalfExtents, HalfExtents);
      return glm::length(l - q);
    }
    case ColliderShape::Kind::Sphere:
      return std::max(0.0f, glm::length(l) - Radius);
    case ColliderShape::Kind::Capsule: {
      Vec3 q(0);
      q[Axis] = std::clamp(l[Axis], -HalfSegment, HalfSegment);
      return std::max(0.0f, glm::length(l - q) - Radius);
    }
  }
  return 0;
}

}  // namespace fm
