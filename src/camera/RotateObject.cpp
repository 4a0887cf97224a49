/*
 * Turns its object by speed times frame time about the normalised eulersDirection.
 */
#include "camera/RotateObject.h"

namespace fm {

FM_COMPONENT(RotateObject);

void RotateObject::Describe(Schema<RotateObject>& s) {
  s.Field("speed", &RotateObject::speed)
      .Field("SpaceWorld", &RotateObject::SpaceWorld)
      .Field("eulersDirection", &RotateObject::eulersDirection);
}

void RotateObject::OnStart() {
  tr = &GetTransform();
}

void RotateObject::OnUpdate() {
  float len = glm::length(eulersDirection);
  if (len == 0) return;
  // (0, 2, 0) at speed 90 over 0.5 s gives 45 degrees about y.
  Quat turn = Euler(eulersDirection / len * speed * Time::Delta());
  // Multiplying on the left turns about world axes, on the right about the object's own.
  if (SpaceWorld)
    tr->SetRotation(turn * tr->Rotation());
  else
    tr->SetLocalRotation(tr->LocalRotation() * turn);
}

}  // namespace fm
