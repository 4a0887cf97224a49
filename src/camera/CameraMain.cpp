#include "camera/CameraMain.h"

#include <algorithm>
#include <cmath>

#include "camera/IViewFraming.h"
#include "platform/render/Camera.h"
#include "platform/render/Projection.h"

namespace fm {

FM_COMPONENT(CameraMain);

void CameraMain::Describe(Schema<CameraMain>& s) {
  s.Field("Target", &CameraMain::Target)
      .Field("CameraOffset_Z", &CameraMain::CameraOffset_Z)
      .Field("Margin", &CameraMain::Margin)
      .Field("TopInset", &CameraMain::TopInset)
      .Field("MinDistance", &CameraMain::MinDistance)
      .Field("BattleTurn", &CameraMain::BattleTurn)
      .Field("EaseTime", &CameraMain::EaseTime);
}

void CameraMain::OnStart() {
  tr = &GetTransform();
  start_ = tr->Position();
  startRotation_ = tr->Rotation();
}

void CameraMain::OnUpdate() {
  if (framed_) return;
  Vec3 p = tr->Position();
  tr->SetPosition(Vec3(p.x, p.y, Target->Position().z + CameraOffset_Z));
}

Vec3 CameraMain::Fit(const Quat& rot, float aspect, const ViewInsets& insets) const {
  const Camera* cam = GetComponent<Camera>();
  const Vec3 forward = rot * Vec3(0, 0, 1);
  Vec3 want = FitPointsInView(points_, rot, cam->FieldOfView, aspect, insets);
  float nearest = 1e30f;
  for (const Vec3& p : points_) nearest = std::min(nearest, glm::dot(p - want, forward));
  if (nearest < MinDistance) want -= forward * (MinDistance - nearest);
  return want;
}

// Late, so that the framed points have moved this frame.
void CameraMain::OnLateUpdate() {
  IViewFraming* framing = framing_.First();
  const Camera* cam = GetComponent<Camera>();
  points_.clear();
  const ViewFit fit = framing && cam ? framing->PointsToFrame(points_) : ViewFit::None;
  if (fit == ViewFit::None || points_.empty()) {
    // Back to the plain follow from where the scene put the camera.
    if (framed_) {
      tr->SetPosition(Vec3(start_.x, start_.y, Target->Position().z + CameraOffset_Z));
      tr->SetRotation(startRotation_);
    }
    framed_ = false;
    return;
  }
  const Vec2 screen = cam->CurrentView().ScreenSize;
  const float aspect = screen.y > 0 ? screen.x / screen.y : 1;
  // The overlay's top bar scales with the shorter side of the window.
  const float top = screen.y > 0 ? TopInset * std::min(screen.x, screen.y) / screen.y : 0;
  const ViewInsets insets{Margin, Margin, Margin + top, Margin};
  Quat rot = startRotation_;
  Vec3 want = Fit(rot, aspect, insets);
  if (fit == ViewFit::Battle && BattleTurn != 0) {
    const Quat turned = glm::normalize(Euler(0, BattleTurn, 0) * startRotation_);
    const Vec3 there = Fit(turned, aspect, insets);
    // Nearer to the points' middle: they fill more of the view.
    Vec3 middle(0);
    for (const Vec3& p : points_) middle += p;
    middle /= static_cast<float>(points_.size());
    if (glm::length(there - middle) < glm::length(want - middle)) {
      rot = turned;
      want = there;
    }
  }
  const float k = framed_ && EaseTime > 0 ? 1 - std::exp(-Time::Delta() / EaseTime) : 1;
  if (fit == ViewFit::Battle) {
    // The armies close in fast as they line up: a camera easing after them loses them out of
    // the side of the view. It turns at its ease and stands, at each step of the turn, where
    // that view frames them.
    const Quat now = Slerp(tr->Rotation(), rot, k);
    tr->SetPosition(Fit(now, aspect, insets));
    tr->SetRotation(now);
  } else {
    tr->SetPosition(tr->Position() + (want - tr->Position()) * k);
    tr->SetRotation(Slerp(tr->Rotation(), rot, k));
  }
  framed_ = true;
}

}  // namespace fm
