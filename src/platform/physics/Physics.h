#pragma once
// Scene queries on the current engine's physics world.
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/core/Math.h"

namespace fm {

class Collider;

struct RaycastHit {
  Collider* Hit = nullptr;
  Vec3 Point{0};
  Vec3 Normal{0};
  float Distance = 0;
};

inline constexpr uint32_t kAllLayers = 0xffffffffu;

// Queries see transforms moved and colliders switched on or off since the last step; fields
// edited in place (a collider's size, a body's IsKinematic, a layer) from the next step, or
// after PhysicsWorld::SyncTransforms.
class Physics {
 public:
  // Every enabled collider of an active object (all layers, triggers too) whose shape
  // touches or lies inside the sphere, in the order the colliders entered the world.
  static std::vector<Collider*> OverlapSphere(const Vec3& centre, float radius);
  // The nearest solid collider on the ray within maxDistance, on the given layers.
  static bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                      float maxDistance = std::numeric_limits<float>::infinity(),
                      uint32_t layerMask = kAllLayers, bool hitTriggers = false);
  static Vec3 Gravity();
};

}  // namespace fm
