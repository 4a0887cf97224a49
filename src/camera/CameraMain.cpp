#include "camera/CameraMain.h"

namespace fm {

FM_COMPONENT(CameraMain);

void CameraMain::Describe(Schema<CameraMain>& s) {
  s.Field("Target", &CameraMain::Target).Field("CameraOffset_Z", &CameraMain::CameraOffset_Z);
}

void CameraMain::OnStart() {
  tr = &GetTransform();
}

void CameraMain::OnUpdate() {
  Vec3 p = tr->Position();
  tr->SetPosition(Vec3(p.x, p.y, Target->Position().z + CameraOffset_Z));
}

}  // namespace fm
