/*
 * Moves transforms a step per frame, with t growing from 0 until it reaches 1.
 */
#include "army/Glide.h"

namespace fm {

Quat Nlerp(const Quat& a, const Quat& b, float t) {
  t = Clamp01(t);
  // b and -b are the same rotation, so the sign that gives the shorter turn is used.
  Quat bb = glm::dot(a, b) < 0 ? -b : b;
  Quat q(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t,
         a.z + (bb.z - a.z) * t);
  return glm::normalize(q);
}

Routine Glide(Ref<Transform> target, Ref<Transform> to) {
  // Both ends are read once, so later movement of the destination is not followed; at 3 per second
  // the glide lasts about a third of a second.
  const Vec3 startPos = target->Position();
  const Quat startRot = target->Rotation();
  const Vec3 endPos = to->Position();
  const Quat endRot = to->Rotation();
  float t = 0;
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
    // The position is read afresh and only x replaced, so forward movement made elsewhere survives
    // the slide.
    Vec3 p = target->Position();
    p.x = s + (toX - s) * t;
    target->SetPosition(p);
    co_await NextFrame();
    t += *rate * Time::Delta();
  }
}

}  // namespace fm
