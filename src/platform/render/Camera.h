#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/render/Projection.h"

namespace fm {

// A perspective camera looking along its object's +z. The main camera renders: the first
// enabled camera tagged "MainCamera", else the first enabled one.
class Camera : public Component {
 public:
  float FieldOfView = 60;  // vertical, degrees
  float Near = 0.3f;
  float Far = 1000;

  static void Describe(Schema<Camera>& s);
  // The current engine's main camera, or nullptr.
  static Camera* Main();

  // What this camera sees on a screen of that size, with a shake offset in its own space.
  CameraMatrices View(Vec2 screenSize, const Vec3& offset = Vec3(0),
                      const Vec3& offsetEulerDegrees = Vec3(0)) const;
  // As rendered now: the renderer's screen size (540 x 960 without one) and view offset.
  CameraMatrices CurrentView() const;
  // Window pixels (+y down); z is the distance in front of the camera (negative: behind).
  Vec3 WorldToScreenPoint(const Vec3& world) const;
  // Whether the point is drawn inside the window as rendered now.
  bool Sees(const Vec3& world, float marginPixels = 0) const;

  void OnEnable() override;
};

}  // namespace fm
