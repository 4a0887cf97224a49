#pragma once
#include "platform/core/Math.h"

namespace fm {

class Collider;
class RigidBody;
class SceneObject;

// What OnCollisionEnter receives, seen from the object being told.
struct Collision {
  Collider* Other = nullptr;       // valid during the callback; hold a Ref to keep it
  RigidBody* OtherBody = nullptr;  // the other's body, if it has one
  Vec3 Point{0};                   // deepest contact point, on the other collider's surface
  Vec3 Normal{0, 1, 0};            // from the other collider towards this one
  Vec3 RelativeVelocity{0};        // the other's velocity minus this one's, before the step

  SceneObject& OtherObject() const;
};

}  // namespace fm
