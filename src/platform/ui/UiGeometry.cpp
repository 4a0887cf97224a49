/*
 * Does the arithmetic behind the UI: clipping rectangles, scaling canvases to the window and
 * projecting world points through a camera. The functions keep no state.
 */
#include "platform/ui/UiGeometry.h"

#include <algorithm>
#include <cmath>

namespace fm {

UiRect UiRect::Intersect(const UiRect& o) const {
  UiRect r{glm::max(Min, o.Min), glm::min(Max, o.Max)};
  // Rectangles that do not meet would come out inverted; they collapse to zero size instead, which
  // Empty() recognises.
  if (r.Max.x < r.Min.x) r.Max.x = r.Min.x;
  if (r.Max.y < r.Min.y) r.Max.y = r.Min.y;
  return r;
}

float CanvasScaleFactor(Vec2 window, Vec2 reference, float match) {
  if (window.x <= 0 || window.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1;
  float m = Clamp01(match);
  float lw = std::log2(window.x / reference.x);
  float lh = std::log2(window.y / reference.y);
  // A 1600x800 window on an 800x800 reference with match 0.5 blends 1 and 0 to 0.5, a scale of
  // about 1.41.
  return std::exp2((1 - m) * lw + m * lh);
}

float CanvasExpandFactor(Vec2 window, Vec2 reference) {
  if (window.x <= 0 || window.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1;
  return std::min(window.x / reference.x, window.y / reference.y);
}

namespace {
float FocalPixels(const CameraView& camera, Vec2 window) {
  float fov = std::clamp(camera.FieldOfView, 1.0f, 179.0f);
  // Focal length in pixels: 90 degrees over 1000 pixels of height gives 500.
  return window.y * 0.5f / std::tan(fov * 0.5f * kDeg2Rad);
}
}  // namespace

std::optional<ScreenPoint> ProjectToScreen(const CameraView& camera, const Vec3& world,
                                           Vec2 window) {
  Vec3 local = glm::inverse(camera.Rotation) * (world - camera.Position);
  if (local.z < camera.Near || local.z > camera.Far) return std::nullopt;
  float f = FocalPixels(camera, window);
  // Window y grows downwards, hence the minus.
  Vec2 p(window.x * 0.5f + local.x / local.z * f, window.y * 0.5f - local.y / local.z * f);
  return ScreenPoint{p, local.z};
}

float PixelsPerMetre(const CameraView& camera, float depth, Vec2 window) {
  return depth > 0 ? FocalPixels(camera, window) / depth : 0;
}

}  // namespace fm
