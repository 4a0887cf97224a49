#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/render/MeshRenderer.h"

namespace fm {

// A short-lived effect on an object with a MeshRenderer: grows from StartScale to EndScale,
// fades from StartAlpha to EndAlpha (colour and glow), drifts by Velocity, and destroys its
// object when Lifetime game seconds are up. A muzzle flash, an explosion ball, smoke.
class Flash : public Component {
 public:
  float Lifetime = 0.3f;
  float StartScale = 0.5f;
  float EndScale = 2;
  float StartAlpha = 1;
  float EndAlpha = 0;
  Vec3 Velocity{0, 0, 0};  // metres per second, world space
  float Age = 0;

  static void Describe(Schema<Flash>& s);
  void OnStart() override;
  void OnUpdate() override;

 private:
  void Apply(float t);
  Ref<MeshRenderer> renderer_;  // the object's, found at the start
  Vec3 baseScale_{1, 1, 1};
  fm::Color baseEmissive_{0, 0, 0, 1};
  fm::Color baseColor_{1, 1, 1, 1};
};

}  // namespace fm
