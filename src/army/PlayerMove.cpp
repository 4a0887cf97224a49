/*
 * Advances the runner along world z each frame and shifts its local x by the finger's movement.
 * Finish ends the steering but not the forward motion. OnStart must run first, since the other
 * movement methods work on the transform it stores.
 */
#include "army/PlayerMove.h"

#include "platform/input/Touch.h"
#include "platform/ui/UiSystem.h"
#include "units/Glide.h"

namespace fm {

FM_COMPONENT(PlayerMove);

void PlayerMove::Describe(Schema<PlayerMove>& s) {
  s.Field("MoveForwardSpeed", &PlayerMove::MoveForwardSpeed)
      .Field("TurnSpeed", &PlayerMove::TurnSpeed)
      .Field("Finish", &PlayerMove::Finish)
      .Field("FollowerSpawnPoint", &PlayerMove::FollowerSpawnPoint)
      .Field("animator", &PlayerMove::animator);
}

void PlayerMove::OnStart() {
  tr = &GetTransform();
}

// With TurnSpeed 0.01, a window 1080 pixels wide gives 0.01 * 540 / 1080 = 0.005. Without a known
// width TurnSpeed is used unscaled.
float PlayerMove::SteerPerPixel() const {
  const UiSystem* ui = UiSystem::Of(Owner().GetScene().GetEngine());
  const float width = ui ? ui->WindowSize().x : 0;
  return width > 0 ? TurnSpeed * (kReferenceWidth / width) : TurnSpeed;
}

void PlayerMove::OnUpdate() {
  tr->SetPosition(tr->Position() + Vec3(0, 0, 1) * MoveForwardSpeed * Time::Delta());
  if (Finish) return;
  if (Touch::Count() == 1) {
    Vec3 p = tr->LocalPosition();
    p.x = Clamp(p.x, -kPreSteerClamp, kPreSteerClamp) +
          SteerPerPixel() * Touch::Get(0).DeltaPosition.x;
    tr->SetLocalPosition(p);
  }
  Vec3 p = tr->LocalPosition();
  // The step is added after the clamp, so x can pass the lane edge: 2.7 plus 0.3 is 3.0, pulled
  // back to 2.79. That lies just inside the limit, so the next frame doesn't snap again.
  if (p.x <= -kLaneLimit) {
    p.x = -kSnapBack;
    tr->SetLocalPosition(p);
  } else if (p.x >= kLaneLimit) {
    p.x = kSnapBack;
    tr->SetLocalPosition(p);
  }
}

void PlayerMove::FinishPostion(Ref<Transform> PlayerPos, Ref<Transform> FollowersPos) {
  // Detached first, so that the runner's own glide can't carry the gathering point along.
  FollowerSpawnPoint->SetParent(nullptr, true);
  StartRoutine(MoveToVector(tr, PlayerPos));
  StartRoutine(MoveToVector(FollowerSpawnPoint, FollowersPos));
}

Routine PlayerMove::MoveToVector(Ref<Transform> target, Ref<Transform> PosToMove) {
  return Glide(std::move(target), std::move(PosToMove));
}

Routine PlayerMove::MoveX(float PosToMoveX) {
  // Static because SlideX receives its address and the routine can outlast this call.
  static constexpr float kRate = 2;  // half a second
  return SlideX(tr, PosToMoveX, &kRate);
}

}  // namespace fm
