#pragma once
// Pins a screen canvas element to a point in the world: each layout puts the element's pivot
// where the main camera sees the target's position plus Offset (world metres), at the
// element's own size, so a label over a moving object stays as readable near as far. The
// element (with its children) is not laid out while the target is missing or inactive or the
// point lies behind the camera. KeepInside holds the element inside the window when its point
// lies off the window's side or edge, so a label over something just out of view still shows.
#include "platform/core/ComponentApi.h"

namespace fm {

class WorldAnchor : public Component {
 public:
  Ref<Transform> Target;
  Vec3 Offset{0, 0, 0};
  bool KeepInside = false;

  static void Describe(Schema<WorldAnchor>& s);
  void OnCreate() override;
};

}  // namespace fm
