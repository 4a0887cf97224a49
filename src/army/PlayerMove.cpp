#include "army/PlayerMove.h"

#include "platform/input/Touch.h"

namespace fm {

FM_COMPONENT(PlayerMove);

void PlayerMove::Describe(Schema<PlayerMove>& s) {
  s.Field("MoveForwardSpeed", &PlayerMove::MoveForwardSpeed)
      .Field("TurnSpeed", &PlayerMove::TurnSpeed)
      .Field("Finish", &PlayerMove::Finish)
      .Field("FollowerSpawnPoint", &PlayerMove::FollowerSpawnPoint)
      .Field("animator", &PlayerMove::animator);
}

Quat Nlerp(const Quat& a, const Quat& b, float t) {
  t = Clamp01(t);
  Quat bb = glm::dot(a, b) < 0 ? -b : b;
  Quat q(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t,
         a.z + (bb.z - a.z) * t);
  return glm::normalize(q);
}

void PlayerMove::OnStart() {
  tr = &GetTransform();
}

void PlayerMove::OnUpdate() {
  tr->SetPosition(tr->Position() + Vec3(0, 0, 1) * MoveForwardSpeed * Time::Delta());
  if (Finish) return;
  if (Touch::Count() == 1) {
    Vec3 p = tr->LocalPosition();
    p.x = Clamp(p.x, -kPreSteerClamp, kPreSteerClamp) + TurnSpeed * Touch::Get(0).DeltaPosition.x;
    tr->SetLocalPosition(p);
  }
  Vec3 p = tr->LocalPosition();
  if (p.x <= -kLaneLimit) {
    p.x = -kSnapBack;
    tr->SetLocalPosition(p);
  } else if (p.x >= kLaneLimit) {
    p.x = kSnapBack;
    tr->SetLocalPosition(p);
  }
}

void PlayerMove::FinishPostion(Ref<Transform> PlayerPos, Ref<Transform> FollowersPos) {
  FollowerSpawnPoint->SetParent(nullptr, true);
  StartRoutine(MoveToVector(tr, PlayerPos));
  StartRoutine(MoveToVector(FollowerSpawnPoint, FollowersPos));
}

Routine PlayerMove::MoveToVector(Ref<Transform> target, Ref<Transform> PosToMove) {
  const Vec3 startPos = target->Position();
  const Quat startRot = target->Rotation();
  const Vec3 endPos = PosToMove->Position();
  const Quat endRot = PosToMove->Rotation();
  float t = 0;
  while (t < 1) {
    target->SetPosition(startPos + (endPos - startPos) * Clamp01(t));
    target->SetRotation(Nlerp(startRot, endRot, t));
    co_await NextFrame();
    t += 3 * Time::Delta();
  }
}

Routine PlayerMove::MoveX(float PosToMoveX) {
  const float s = tr->Position().x;
  float t = 0;
  while (t < 1) {
    Vec3 p = tr->Position();
    p.x = s + (PosToMoveX - s) * t;
    tr->SetPosition(p);
    co_await NextFrame();
    t += 2 * Time::Delta();
  }
}

}  // namespace fm
