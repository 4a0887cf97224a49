#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/physics/RigidBody.h"

namespace fm {

// Pulls a unit towards its army's gathering point with a spring force; all units of an army
// pull towards the same point, so they crowd around it.
class FollowTarget : public Component {
 public:
  Ref<Transform> TargetToFollow;
  Ref<Transform> tr;
  Ref<RigidBody> rb;

  static constexpr float kStiffness = 1500;

  static void Describe(Schema<FollowTarget>& s);
  void OnStart() override;
  void OnUpdate() override;
};

}  // namespace fm
