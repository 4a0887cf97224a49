#include "platform/render/Projection.h"

#include <algorithm>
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

}  // namespace fm
