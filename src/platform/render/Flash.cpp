/*
 * Animates an object's scale, colour and position over a limited time, then destroys the object.
 * OnStart records the starting scale and colours, and each update turns Age into a progress t from
 * 0 to 1 that Apply blends by. Apply works from those recorded values, so its factors don't
 * compound from frame to frame.
 */
#include "platform/render/Flash.h"

#include "platform/render/MeshRenderer.h"

namespace fm {

FM_COMPONENT(Flash);

void Flash::Describe(Schema<Flash>& s) {
  s.Field("Lifetime", &Flash::Lifetime)
      .Field("StartScale", &Flash::StartScale)
      .Field("EndScale", &Flash::EndScale)
      .Field("StartAlpha", &Flash::StartAlpha)
      .Field("EndAlpha", &Flash::EndAlpha)
      .Field("Velocity", &Flash::Velocity)
      .Field("Age", &Flash::Age);
}

void Flash::OnStart() {
  baseScale_ = GetTransform().LocalScale();
  renderer_ = GetComponent<MeshRenderer>();
  if (MeshRenderer* mr = renderer_.Get()) {
    baseColor_ = mr->Color;
    baseEmissive_ = mr->Emissive;
  }
  Apply(0);
}

void Flash::OnUpdate() {
  Age += Time::Delta();
  if (Velocity != Vec3(0)) GetTransform().Translate(Velocity * Time::Delta());
  // A Lifetime of zero or less counts as already over, so the object goes at its first update.
  float t = Lifetime > 0 ? Clamp01(Age / Lifetime) : 1;
  Apply(t);
  if (t >= 1 && !Owner().IsDestroyScheduled()) Destroy(&Owner());
}

void Flash::Apply(float t) {
  // Most parts of an effect change only some of these: what stays put is set once, at t 0.
  if (t == 0 || StartScale != EndScale)
    GetTransform().SetLocalScale(baseScale_ * Lerp(StartScale, EndScale, t));
  if (t != 0 && StartAlpha == EndAlpha) return;
  MeshRenderer* mr = renderer_.Get();
  if (!mr) return;
  // With the default fields, Age 0.15 of Lifetime 0.3 gives t 0.5, hence alpha 0.5 and a scale
  // factor of 1.25.
  float alpha = Clamp01(Lerp(StartAlpha, EndAlpha, t));
  mr->Color = baseColor_;
  mr->Color.a = baseColor_.a * alpha;
  mr->Emissive = fm::Color{baseEmissive_.r * alpha, baseEmissive_.g * alpha,
                           baseEmissive_.b * alpha, baseEmissive_.a};
}

}  // namespace fm
