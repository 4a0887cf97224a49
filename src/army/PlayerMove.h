#pragma once
#include "platform/anim/Animator.h"
#include "platform/core/ComponentApi.h"

namespace fm {

// Runs the player's runner forward, steers it with one finger inside the lane, and glides it
// and the army's gathering point to their line-up places at the finish.
class PlayerMove : public Component {
 public:
  float MoveForwardSpeed = 0;  // metres per second
  // Metres sideways per pixel of finger movement in a window kReferenceWidth wide; a wider
  // window takes proportionally more pixels, so the same share of its width steers as far.
  float TurnSpeed = 0;
  bool Finish = false;
  Ref<Transform> FollowerSpawnPoint;
  Ref<Animator> animator;  // the runner figure's animation controller
  Ref<Transform> tr;

  static constexpr float kPreSteerClamp = 3.5f;
  static constexpr float kLaneLimit = 2.8f;
  static constexpr float kSnapBack = 2.79f;
  static constexpr float kReferenceWidth = 540;  // window pixels

  static void Describe(Schema<PlayerMove>& s);
  void OnStart() override;
  void OnUpdate() override;
  // Metres sideways per pixel of horizontal finger movement in the window as it is now.
  float SteerPerPixel() const;

  void FinishPostion(Ref<Transform> PlayerPos, Ref<Transform> FollowersPos);
  // Glides target onto the pose PosToMove has when the glide starts, over 1/3 s.
  Routine MoveToVector(Ref<Transform> target, Ref<Transform> PosToMove);
  // Slides the runner's world x to PosToMoveX over half a second.
  Routine MoveX(float PosToMoveX);
};

}  // namespace fm
