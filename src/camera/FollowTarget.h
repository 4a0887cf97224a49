#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/physics/RigidBody.h"

namespace fm {

// Pulls a unit towards its army's gathering point with a spring force; all units of an army
// pull towards the same point, so they crowd around it. A unit at rest there sleeps: the pull
// that holds it in place does not wake it, the point moving away does.
class FollowTarget : public Component {
 public:
  Ref<Transform> TargetToFollow;
  Ref<Transform> tr;
  Ref<RigidBody> rb;

  static constexpr float kStiffness = 1500;
  // How far the point moves from where it stood while the unit was awake before it wakes it.
  static constexpr float kMoved = 0.1f;

  static void Describe(Schema<FollowTarget>& s);
  void OnStart() override;
  void OnUpdate() override;

 private:
  Vec3 place_{0};  // the point as it stood when the unit was last seen awake
};

}  // namespace fm
