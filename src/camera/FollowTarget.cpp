/*
 * Adds a spring force towards the target each frame and decides whether that force may wake the
 * body.
 */
#include "camera/FollowTarget.h"

namespace fm {

FM_COMPONENT(FollowTarget);

void FollowTarget::Describe(Schema<FollowTarget>& s) {
  s.Field("TargetToFollow", &FollowTarget::TargetToFollow);
}

void FollowTarget::OnStart() {
  tr = &GetTransform();
  rb = GetComponent<RigidBody>();
}

void FollowTarget::OnUpdate() {
  Transform* target = TargetToFollow.Get();
  if (!target) return;
  const Vec3 at = target->Position();
  // Not updated during sleep, so the distance below is 0 while awake and grows only as the point
  // leaves a sleeper.
  if (!rb->IsSleeping()) place_ = at;
  // A continuous force, gathered until the next physics step.
  rb->AddForce(kStiffness * (at - tr->Position()) * Time::Delta(), ForceMode::Force,
               glm::length(at - place_) > kMoved);
}

}  // namespace fm
