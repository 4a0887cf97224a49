#pragma once
// Camera maths without GL: view and projection matrices and world-to-screen. Our world is
// x right, y up, z forward; OpenGL's eye space looks down -z, so the view mirrors z.
#include <optional>

#include "platform/core/Math.h"

namespace fm {

struct CameraMatrices {
  Mat4 View{1.0f};        // world to OpenGL eye space
  Mat4 Projection{1.0f};  // eye space to clip space (depth -1..1)
  Mat4 ViewProjection{1.0f};
  Vec3 Position{0, 0, 0};  // the eye in the world
  Vec2 ScreenSize{540, 960};
};

// A camera at position with rotation (its local +z is where it looks), fovY in degrees,
// for a screen of that many window pixels.
CameraMatrices MakeCameraView(const Vec3& position, const Quat& rotation, float fovYDegrees,
                              float nearPlane, float farPlane, Vec2 screenSize);

// Window pixels (+x right, +y down) in x and y; in z the distance in front of the camera
// along its view direction (negative: behind it, where x and y mean nothing).
Vec3 WorldToScreen(const CameraMatrices& view, const Vec3& world);

}  // namespace fm
