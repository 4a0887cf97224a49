#pragma once
// One-shot camera shakes as smooth noise: each shake fades in, then out, and its noise moves
// `roughness` lattice steps a second, scaled by `magnitude` and the fade. The sum of all
// shakes is an offset for the rendered camera only (its Transform is never moved), in the
// camera's own space: metres of position and degrees of rotation.
#include <cstdint>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Random.h"

namespace fm {

class Engine;

struct ShakeOffset {
  Vec3 Position{0, 0, 0};
  Vec3 Rotation{0, 0, 0};  // Euler degrees
};

class CameraShake {
 public:
  CameraShake(Engine& engine, uint64_t seed);

  void ShakeOnce(float magnitude, float roughness, float fadeIn, float fadeOut);
  ShakeOffset CurrentOffset() const { return offset_; }
  std::size_t ActiveShakes() const { return shakes_.size(); }
  // Advances every shake by dt game seconds (the services do this once a frame).
  void Update(float dt);

  // How much of the noise reaches position and rotation.
  Vec3 PositionInfluence{0.15f, 0.15f, 0.15f};
  Vec3 RotationInfluence{1, 1, 1};

  // Smooth noise in [-0.5, 0.5]: continuous with a continuous slope.
  static float Noise(float x, uint32_t seed);

 private:
  struct Shake {
    float Magnitude, Roughness, FadeIn, FadeOut;
    float Tick;
    float Fade = 0;
    bool FadingIn = true;
  };
  Engine& engine_;
  RandomGenerator random_;
  std::vector<Shake> shakes_;
  ShakeOffset offset_;
};

}  // namespace fm
