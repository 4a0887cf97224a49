#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

// Spins its object at a constant rate about the world axes or its own.
class RotateObject : public Component {
 public:
  float speed = 0;  // degrees per second
  bool SpaceWorld = true;
  Vec3 eulersDirection{0, 0, 0};  // only its direction counts
  Ref<Transform> tr;

  static void Describe(Schema<RotateObject>& s);
  void OnStart() override;
  void OnUpdate() override;
};

}  // namespace fm
