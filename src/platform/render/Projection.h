#pragma once
// Camera maths without GL: view and projection matrices and world-to-screen. Our world is
// x right, y up, z forward; OpenGL's eye space looks down -z, so the view mirrors z.
#include <optional>
#include <vector>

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

// True when the world point is drawn inside the screen: in front of the camera, between its
// near and far planes, and at least `marginPixels` inside each edge of the window.
bool OnScreen(const CameraMatrices& view, const Vec3& world, float marginPixels = 0);

// Shares of the screen's width (left, right) and height (top, bottom) that a fit keeps free of
// the points, for margins and for what covers the picture there.
struct ViewInsets {
  float Left = 0, Right = 0, Top = 0, Bottom = 0;
};

// Where a camera with that rotation and vertical field of view (degrees) must stand for every
// point to lie inside the view less its insets: as near as the tightest edges allow, centred
// between the other two. No points: the origin.
Vec3 FitPointsInView(const std::vector<Vec3>& points, const Quat& rotation, float fovYDegrees,
                     float aspect, const ViewInsets& insets = {});

}  // namespace fm
