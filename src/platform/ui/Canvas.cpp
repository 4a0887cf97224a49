/*
 * Describes a canvas's content fields and reports to the engine's UiSystem, if it has one, when
 * the canvas is enabled or disabled.
 */
#include "platform/ui/Canvas.h"

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/ui/UiSystem.h"

namespace fm {

FM_COMPONENT(Canvas);

void Canvas::Describe(Schema<Canvas>& s) {
  s.Field("WorldSpace", &Canvas::WorldSpace)
      .Field("ReferenceResolution", &Canvas::ReferenceResolution)
      .Field("Match", &Canvas::Match)
      .Field("Expand", &Canvas::Expand)
      .Field("SortOrder", &Canvas::SortOrder)
      .Field("Size", &Canvas::Size)
      .Field("WorldScale", &Canvas::WorldScale);
}

void Canvas::OnCreate() {
  // One counter for all canvases, so numbers rise in creation order; the first gets 1, and 0 means
  // OnCreate has not run.
  static uint64_t next = 0;
  sequence_ = ++next;
}

void Canvas::OnEnable() {
  if (auto* ui = UiSystem::Of(Owner().GetScene().GetEngine())) ui->CanvasEnabled(*this, true);
}

void Canvas::OnDisable() {
  if (auto* ui = UiSystem::Of(Owner().GetScene().GetEngine())) ui->CanvasEnabled(*this, false);
}

}  // namespace fm
