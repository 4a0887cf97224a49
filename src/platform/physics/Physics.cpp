/*
 * Forwards the scene queries unchanged to whatever PhysicsWorld::Get() returns and reads gravity
 * from the current engine's scene settings on each call, so no state or copy is held here.
 */
#include "platform/physics/Physics.h"

#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"

namespace fm {

std::vector<Collider*> Physics::OverlapSphere(const Vec3& centre, float radius) {
  return PhysicsWorld::Get().OverlapSphere(centre, radius);
}

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask, bool hitTriggers) {
  return PhysicsWorld::Get().Raycast(origin, direction, hit, maxDistance, layerMask, hitTriggers);
}

Vec3 Physics::Gravity() {
  return Engine::Current().GetScene().Settings().gravity;
}

}  // namespace fm
