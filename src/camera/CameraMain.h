#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

// Keeps the camera level with its target along the track (z only).
class CameraMain : public Component {
 public:
  Ref<Transform> Target;
  float CameraOffset_Z = 0;
  Ref<Transform> tr;

  static void Describe(Schema<CameraMain>& s);
  void OnStart() override;
  void OnUpdate() override;
};

}  // namespace fm
