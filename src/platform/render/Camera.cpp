/*
 * Chooses the scene's main camera and turns a camera's transform and lens fields into view
 * matrices. OnEnable enters the camera in the scene's list of enabled ones, which Main walks.
 * WorldToScreenPoint and Sees both go through CurrentView, so they share one screen size and view
 * offset.
 */
#include "platform/render/Camera.h"

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/render/Renderer.h"

namespace fm {

FM_COMPONENT(Camera);

void Camera::Describe(Schema<Camera>& s) {
  s.Field("FieldOfView", &Camera::FieldOfView)
      .Field("Near", &Camera::Near)
      .Field("Far", &Camera::Far);
}

void Camera::OnEnable() {
  Owner().GetScene().TrackEnabled(*this);
}

Camera* Camera::Main() {
  Engine* e = Engine::CurrentOrNull();
  if (!e) return nullptr;
  Camera* first = nullptr;
  for (Camera* c : e->GetScene().EnabledOf<Camera>()) {
    if (c->Owner().CompareTag("MainCamera")) return c;
    // Remembered only as the fallback; the loop goes on, since a tagged camera may come later in
    // the list.
    if (!first) first = c;
  }
  return first;
}

CameraMatrices Camera::View(Vec2 screenSize, const Vec3& offset, const Vec3& offsetEuler) const {
  const Transform& t = GetTransform();
  Quat rot = t.Rotation();
  // Rotating the offset makes it follow the camera's own axes, not the world's.
  Vec3 pos = t.Position() + rot * offset;
  return MakeCameraView(pos, glm::normalize(rot * Euler(offsetEuler)), FieldOfView, Near, Far,
                        screenSize);
}

CameraMatrices Camera::CurrentView() const {
  if (const Renderer* r = Renderer::Find())
    return View(r->ScreenSize(), r->ViewOffsetPosition(), r->ViewOffsetEuler());
  return View(Vec2(RendererOptions{}.Width, RendererOptions{}.Height));
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  return WorldToScreen(CurrentView(), world);
}

bool Camera::Sees(const Vec3& world, float marginPixels) const {
  return OnScreen(CurrentView(), world, marginPixels);
}

}  // namespace fm
