/*
 * Gives its object the main camera's rotation each frame, with the angle of any switched-off axis
 * set to zero, then moves it OffsetToCamera along its new forward.
 */
#include "camera/CameraBillboard.h"

#include "platform/render/Camera.h"

namespace fm {

FM_COMPONENT(CameraBillboard);

void CameraBillboard::Describe(Schema<CameraBillboard>& s) {
  s.Field("BillboardX", &CameraBillboard::BillboardX)
      .Field("BillboardY", &CameraBillboard::BillboardY)
      .Field("BillboardZ", &CameraBillboard::BillboardZ)
      .Field("OffsetToCamera", &CameraBillboard::OffsetToCamera)
      .Field("localStartPosition", &CameraBillboard::localStartPosition);
}

void CameraBillboard::OnStart() {
  localStartPosition = GetTransform().LocalPosition();
}

void CameraBillboard::OnUpdate() {
  Camera* cam = Camera::Main();
  if (!cam) return;
  Transform& t = GetTransform();
  const Transform& c = cam->GetTransform();
  Quat q = LookRotation(c.Forward(), c.Up());
  if (!BillboardX || !BillboardY || !BillboardZ) {
    Vec3 e = fm::EulerAngles(q);
    q = Euler(BillboardX ? e.x : 0, BillboardY ? e.y : 0, BillboardZ ? e.z : 0);
  }
  t.SetRotation(q);
  // Going back to the start position first keeps the offset from piling up frame after frame;
  // anything else that moves the object locally is overwritten here.
  t.SetLocalPosition(localStartPosition);
  t.SetPosition(t.Position() + t.Forward() * OffsetToCamera);
}

}  // namespace fm
