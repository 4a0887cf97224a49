/*
 * Moves transforms over several frames as coroutines, setting each step before waiting for the
 * next frame.
 */
#include "units/Glide.h"

namespace fm {

Routine Glide(Ref<Transform> target, Ref<Transform> to) {
  const Vec3 startPos = target->Position();
  const Quat startRot = target->Rotation();
  const Vec3 endPos = to->Position();
  const Quat endRot = to->Rotation();
  float t = 0;
  // With frames of 0.1 s, t runs 0, 0.3, 0.6, 0.9 and the loop ends at 1.2, leaving the target at
  // 0.9.
  while (t < 1) {
    target->SetPosition(startPos + (endPos - startPos) * Clamp01(t));
    target->SetRotation(Nlerp(startRot, endRot, t));
    co_await NextFrame();
    t += 3 * Time::Delta();
  }
}

Routine SlideX(Ref<Transform> target, float toX, const float* rate) {
  const float s = target->Position().x;
  float t = 0;
  while (t < 1) {
    Vec3 p = target->Position();
    p.x = s + (toX - s) * t;
    target->SetPosition(p);
    co_await NextFrame();
    // Read after each wait, so the pointed-to rate must outlive the routine.
    t += *rate * Time::Delta();
  }
}

}  // namespace fm
