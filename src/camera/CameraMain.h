#pragma once
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/core/KeptLookup.h"
#include "platform/render/Projection.h"

namespace fm {

class IViewFraming;
// Keeps the camera level with its target along the track (z only). Where the scene frames
// something (IViewFraming), the camera stands, at the window's aspect, as near as every framed
// point being in view allows, centred on them (but never nearer than MinDistance to the
// nearest). It keeps the scene's rotation, except that for a battle it may turn BattleTurn
// degrees about the vertical when that brings it nearer (a line-up across a portrait window is
// better seen along the line). It eases to each new place and rotation.
class CameraMain : public Component {
 public:
  Ref<Transform> Target;
  float CameraOffset_Z = 0;
  float Margin = 0.04f;    // share of the screen's width or height kept free at each edge
  float TopInset = 0.12f;  // kept free at the top for the bar, as a share of the shorter side
  float MinDistance = 5;   // metres: the nearest framed point at least this far ahead
  float BattleTurn = 0;    // degrees about the vertical; 0: never turns
  float EaseTime = 0.35f;  // seconds to close most of the way to a new place
  Ref<Transform> tr;

  static void Describe(Schema<CameraMain>& s);
  void OnStart() override;
  void OnUpdate() override;
  void OnLateUpdate() override;

 private:
  Vec3 Fit(const Quat& rotation, float aspect, const ViewInsets& insets) const;

  Vec3 start_{0};  // where the scene put the camera, for the plain follow
  Quat startRotation_{kIdentity};
  bool framed_ = false;  // framed last frame, so it eases from there
  KeptLookup<IViewFraming> framing_;
  std::vector<Vec3> points_;
};

}  // namespace fm
