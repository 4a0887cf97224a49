#include "platform/render/Projection.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace fm {

CameraMatrices MakeCameraView(const Vec3& position, const Quat& rotation, float fovYDegrees,
                              float nearPlane, float farPlane, Vec2 screenSize) {
  CameraMatrices v;
  v.Position = position;
  v.ScreenSize = screenSize;
  Mat4 cameraWorld = glm::translate(Mat4(1.0f), position) * glm::mat4_cast(rotation);
  // Mirror z: our +z forward becomes OpenGL's -z forward; x stays right, y stays up.
  Mat4 mirror = glm::scale(Mat4(1.0f), Vec3(1, 1, -1));
  v.View = mirror * glm::inverse(cameraWorld);
  float aspect = screenSize.y > 0 ? std::max(screenSize.x, 1.0f) / screenSize.y : 1.0f;
  float fov = std::clamp(fovYDegrees, 1.0f, 179.0f) * kDeg2Rad;
  float n = std::max(nearPlane, 1e-4f);
  float f = std::max(farPlane, n * 1.001f);
  v.Projection = glm::perspective(fov, aspect, n, f);
  v.ViewProjection = v.Projection * v.View;
  return v;
}

Vec3 WorldToScreen(const CameraMatrices& view, const Vec3& world) {
  Vec4 clip = view.ViewProjection * Vec4(world, 1.0f);
  float depth = -(view.View * Vec4(world, 1.0f)).z;
  if (std::abs(clip.w) < 1e-7f) return Vec3(view.ScreenSize * 0.5f, depth);
  Vec2 ndc = Vec2(clip) / clip.w;
  return Vec3((ndc.x * 0.5f + 0.5f) * view.ScreenSize.x, (0.5f - ndc.y * 0.5f) * view.ScreenSize.y,
              depth);
}

bool OnScreen(const CameraMatrices& view, const Vec3& world, float margin) {
  const Vec4 clip = view.ViewProjection * Vec4(world, 1.0f);
  // Behind the eye w is negative and the divided coordinates would fold back onto the screen.
  if (!(clip.w > 1e-7f) || clip.z < -clip.w || clip.z > clip.w) return false;
  const float x = (clip.x / clip.w * 0.5f + 0.5f) * view.ScreenSize.x;
  const float y = (0.5f - clip.y / clip.w * 0.5f) * view.ScreenSize.y;
  return x >= margin && x <= view.ScreenSize.x - margin && y >= margin &&
         y <= view.ScreenSize.y - margin;
}

namespace {

// A camera's axes, the tangents of its four edges less the insets, and for each edge the
// bound the points set on it. In the camera's axes a point (a, b, c) seen from (A, B, C) is
// inside when a - A <= (c - C) right, A - a <= (c - C) left, and so for b with top and bottom;
// each edge thus bounds A - C right (A + C left...) by the point furthest out.
struct Edges {
  Vec3 x, y, z;
  float tr, tl, tu, td;
  float r = -1e30f, l = -1e30f, u = -1e30f, d = -1e30f;
};

Edges EdgesOf(const std::vector<Vec3>& points, const Quat& rotation, float fovYDegrees,
              float aspect, const ViewInsets& in) {
  Edges e;
  e.x = rotation * Vec3(1, 0, 0);
  e.y = rotation * Vec3(0, 1, 0);
  e.z = rotation * Vec3(0, 0, 1);
  const float ty = std::tan(std::clamp(fovYDegrees, 1.0f, 179.0f) * kDeg2Rad * 0.5f);
  const float tx = ty * std::max(aspect, 1e-3f);
  // An edge never passes the screen's centre line.
  auto keep = [](float inset) { return 1 - 2 * std::clamp(inset, 0.0f, 0.45f); };
  e.tr = tx * keep(in.Right);
  e.tl = tx * keep(in.Left);
  e.tu = ty * keep(in.Top);
  e.td = ty * keep(in.Bottom);
  for (const Vec3& p : points) {
    const float a = glm::dot(p, e.x), b = glm::dot(p, e.y), c = glm::dot(p, e.z);
    e.r = std::max(e.r, a - c * e.tr);
    e.l = std::max(e.l, -a - c * e.tl);
    e.u = std::max(e.u, b - c * e.tu);
    e.d = std::max(e.d, -b - c * e.td);
  }
  return e;
}

// With the distance fixed, the offset along one screen axis that leaves as much room at one
// edge (at tangent `plus` from the view's middle) as at the other (at `minus` on the other
// side): each point's place on the screen falls as the offset grows, so the outermost two
// have one offset where their rooms are equal; a few secant steps from the first guess find
// it (exactly, while the same two points stay outermost).
float Centre(const std::vector<Vec3>& points, const Vec3& axis, const Vec3& forward, float along,
             float plus, float minus, float guess) {
  auto excess = [&](float at, float& slope) {
    float hi = -1e30f, lo = 1e30f, dhi = 0, dlo = 0;
    for (const Vec3& p : points) {
      const float depth = std::max(glm::dot(p, forward) - along, 1e-4f);
      const float place = (glm::dot(p, axis) - at) / depth;
      if (place > hi) hi = place, dhi = -1 / depth;
      if (place < lo) lo = place, dlo = -1 / depth;
    }
    slope = dhi + dlo;
    // Room at the plus edge (plus - hi) less room at the minus edge (lo + minus).
    return hi + lo - (plus - minus);
  };
  float at = guess;
  for (int i = 0; i < 4; ++i) {
    float slope = 0;
    const float h = excess(at, slope);
    if (slope == 0) break;
    at -= h / slope;
  }
  return at;
}

}  // namespace

Vec3 FitPointsInView(const std::vector<Vec3>& points, const Quat& rotation, float fovYDegrees,
                     float aspect, const ViewInsets& insets) {
  if (points.empty()) return Vec3(0);
  const Edges e = EdgesOf(points, rotation, fovYDegrees, aspect, insets);
  // Meeting both edges of a pair fixes the centre and the nearest distance for that pair; the
  // nearer of the two pairs' distances is the tighter one. Across the looser pair the points
  // are then centred on the screen, not in the camera's axes (near points take more room).
  const float alongX = -(e.r + e.l) / (e.tr + e.tl);
  const float alongY = -(e.u + e.d) / (e.tu + e.td);
  const float along = std::min(alongX, alongY);
  const float across = Centre(points, e.x, e.z, along, e.tr, e.tl, e.r + alongX * e.tr);
  const float high = Centre(points, e.y, e.z, along, e.tu, e.td, e.u + alongY * e.tu);
  return e.x * across + e.y * high + e.z * along;
}

}  // namespace fm
