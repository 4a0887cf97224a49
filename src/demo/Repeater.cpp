/*
 * Repeater computes a local position for each index, jitters it, converts it to world space and
 * instantiates a copy there, all in one go at the start. Cruise is separate and moves its own
 * object every frame.
 */
#include "demo/Repeater.h"

#include <algorithm>
#include <cmath>

namespace fm {

FM_COMPONENT(Repeater);
FM_COMPONENT(Cruise);

void Repeater::Describe(Schema<Repeater>& s) {
  s.Field("Prefab", &Repeater::Prefab)
      .Check(Instantiated())
      .Field("Count", &Repeater::Count)
      .Check(InRange(0, kMaxCount))
      .Field("Columns", &Repeater::Columns)
      .Check(InRange(1, kMaxCount))
      .Field("Spacing", &Repeater::Spacing)
      .Field("Disc", &Repeater::Disc)
      .Field("Jitter", &Repeater::Jitter)
      .Field("AsChildren", &Repeater::AsChildren)
      .Field("Spawned", &Repeater::Spawned)
      .Check(Counter());
}

// The result depends only on i and the fields. The disc uses Spacing.x alone, and the half under
// the root puts copy 0 about 0.71 * Spacing.x from the centre.
Vec3 Repeater::Place(int i) const {
  if (Disc) {
    // Golden-angle spiral: even density without rings.
    float r = Spacing.x * std::sqrt(static_cast<float>(i) + 0.5f);
    float a = static_cast<float>(i) * 137.508f * kDeg2Rad;
    return Vec3(r * std::sin(a), 0, r * std::cos(a));
  }
  // Keeps the division and modulo below defined if Columns is 0 or negative.
  int cols = std::max(1, Columns);
  int col = i % cols, row = i / cols;
  // Columns are centred on the object while rows run onwards from it: with 3 columns and unit
  // spacing, copy 3 is column 0 of row 1, at x = -1, z = 1.
  return Vec3((static_cast<float>(col) - static_cast<float>(cols - 1) * 0.5f) * Spacing.x,
              static_cast<float>(row) * Spacing.y, static_cast<float>(row) * Spacing.z);
}

void Repeater::OnStart() {
  if (!Prefab) return;
  Transform& self = GetTransform();
  for (int i = 0; i < Count; ++i) {
    Vec3 local = Place(i);
    if (Jitter > 0)
      local += Vec3(Random::Range(-Jitter, Jitter), 0, Random::Range(-Jitter, Jitter));
    Vec3 world = self.TransformPoint(local);
    SceneObject* copy = Instantiate(Prefab, world, self.Rotation(), AsChildren ? &self : nullptr);
    // Spawned is raised first, so the suffixes start at 1.
    copy->SetName(copy->Name() + "_" + std::to_string(++Spawned));
  }
}

void Cruise::Describe(Schema<Cruise>& s) {
  s.Field("Speed", &Cruise::Speed)
      .Field("Weave", &Cruise::Weave)
      .Field("WeavePeriod", &Cruise::WeavePeriod);
}

void Cruise::OnStart() {
  baseX_ = GetTransform().Position().x;
}

void Cruise::OnUpdate() {
  Vec3 p = GetTransform().Position();
  p.z += Speed * Time::Delta();
  // Without a weave x is left alone. With one, x is set from the starting value, so errors don't
  // build up: with a period of 4, the clock at 1 s gives the full Weave to the positive side.
  if (Weave != 0 && WeavePeriod > 0)
    p.x = baseX_ + Weave * std::sin(Time::Now() * 2 * kPi / WeavePeriod);
  GetTransform().SetPosition(p);
}

}  // namespace fm
