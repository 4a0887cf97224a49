/*
 * Turns a list of running shakes into one camera offset. A request appends to the list; each
 * update advances fades and noise positions, adds up the contributions, drops finished shakes and
 * stores the sum, which stays readable until the next update.
 */
#include "platform/services/CameraShake.h"

#include <cmath>

#include "platform/core/Engine.h"

namespace fm {

namespace {
float Lattice(int32_t i, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(i) * 0x9E3779B1u ^ seed * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF) - 0.5f;
}
}  // namespace

float CameraShake::Noise(float x, uint32_t seed) {
  float fl = std::floor(x);
  int32_t i = static_cast<int32_t>(fl);
  float f = x - fl;
  // Smoothstep weight: its slope is zero at both ends, so neighbouring cells join without a kink;
  // f = 0.25 gives 0.15625.
  float u = f * f * (3 - 2 * f);
  return Lerp(Lattice(i, seed), Lattice(i + 1, seed), u);
}

CameraShake::CameraShake(Engine& engine, uint64_t seed) : engine_(engine), random_(seed) {}

void CameraShake::ShakeOnce(float magnitude, float roughness, float fadeIn, float fadeOut) {
  engine_.Emit("shake", {{"magnitude", magnitude},
                         {"roughness", roughness},
                         {"fadeIn", fadeIn},
                         {"fadeOut", fadeOut}});
  // The negated test rejects NaN as well as zero and negatives. The event above is traced even
  // then.
  if (!(magnitude > 0) || !std::isfinite(magnitude)) return;
  // The random starting tick keeps shakes with equal settings from moving in step.
  Shake s{magnitude, std::max(0.0f, roughness), fadeIn, fadeOut, random_.Range(0.0f, 1000.0f)};
  if (!(fadeIn > 0)) {
    s.Fade = 1;
    s.FadingIn = false;
  }
  shakes_.push_back(s);
}

void CameraShake::Update(float dt) {
  Vec3 sum(0);
  for (Shake& s : shakes_) {
    if (s.FadingIn) {
      s.Fade += dt / s.FadeIn;
      if (s.Fade >= 1) {
        s.Fade = 1;
        s.FadingIn = false;
      }
    } else {
      // A fade-out of zero or less ends the shake at once here.
      s.Fade = s.FadeOut > 0 ? s.Fade - dt / s.FadeOut : 0;
    }
    s.Tick += dt * s.Roughness;
    if (s.Fade <= 0) continue;
    Vec3 n(Noise(s.Tick, 1), Noise(s.Tick, 2), Noise(s.Tick, 3));
    sum += n * s.Magnitude * s.Fade;
  }
  std::erase_if(shakes_, [](const Shake& s) { return !s.FadingIn && s.Fade <= 0; });
  offset_.Position = sum * PositionInfluence;
  offset_.Rotation = sum * RotationInfluence;
}

}  // namespace fm
