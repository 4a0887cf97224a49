#pragma once
#include "platform/anim/Animator.h"
#include "platform/core/ComponentApi.h"

namespace fm {

// Runs the player's runner forward, steers it with one finger inside the lane, and glides it
// and the army's gathering point to their line-up places at the finish.
class PlayerMove : public Component {
 public:
  float MoveForwardSpeed = 0;  // metres per second
  float TurnSpeed = 0;         // metres sideways per pixel of finger movement
  bool Finish = false;
  Ref<Transform> FollowerSpawnPoint;
  Ref<Animator> animator;  // the runner figure's animation controller
  Ref<Transform> tr;

  static constexpr float kPreSteerClamp = 3.5f;
  static constexpr float kLaneLimit = 2.8f;
  static constexpr float kSnapBack = 2.79f;

  static void Describe(Schema<PlayerMove>& s);
  void OnStart() override;
  void OnUpdate() override;

  void FinishPostion(Ref<Transform> PlayerPos, Ref<Transform> FollowersPos);
  // Glides target onto the pose PosToMove has when the glide starts, over 1/3 s.
  Routine MoveToVector(Ref<Transform> target, Ref<Transform> PosToMove);
  // Slides the runner's world x to PosToMoveX over half a second.
  Routine MoveX(float PosToMoveX);
};

}  // namespace fm
