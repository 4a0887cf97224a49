#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

// Turns its object to face along the main camera's view, optionally only about some axes.
class CameraBillboard : public Component {
 public:
  bool BillboardX = true;
  bool BillboardY = true;
  bool BillboardZ = true;
  float OffsetToCamera = 0;  // metres along the object's forward after turning
  Vec3 localStartPosition{0, 0, 0};

  static void Describe(Schema<CameraBillboard>& s);
  void OnStart() override;
  void OnUpdate() override;
};

}  // namespace fm
