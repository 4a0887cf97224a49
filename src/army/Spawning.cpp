/*
 * Picks scattered ground positions for new units and gives those with a FollowTarget the point to
 * follow.
 */
#include "army/Spawning.h"

namespace fm {

Vec3 SpawnSpot(const Transform& point) {
  Vec3 g = point.Position();
  float u1 = Random::Range(-0.5f, 0.5f);
  float u2 = Random::Range(-0.5f, 0.5f);
  return Vec3(g.x + u1, 0, g.z + u2);
}

void PointAt(SceneObject& unit, const Ref<Transform>& point) {
  if (auto* f = unit.GetComponent<FollowTarget>()) f->TargetToFollow = point;
}

}  // namespace fm
