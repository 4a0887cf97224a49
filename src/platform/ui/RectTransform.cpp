/*
 * Describes the layout fields and tells UiSystem when an element marked Hud is enabled or
 * disabled; other elements cause no call.
 */
#include "platform/ui/RectTransform.h"

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/ui/UiSystem.h"

namespace fm {

FM_COMPONENT(RectTransform);

void RectTransform::Describe(Schema<RectTransform>& s) {
  s.Field("AnchorMin", &RectTransform::AnchorMin)
      .Field("AnchorMax", &RectTransform::AnchorMax)
      .Field("Pivot", &RectTransform::Pivot)
      .Field("AnchoredPosition", &RectTransform::AnchoredPosition)
      .Field("Size", &RectTransform::Size)
      .Field("Scale", &RectTransform::Scale)
      .Field("SafeArea", &RectTransform::SafeArea)
      .Field("Hud", &RectTransform::Hud)
      .Method("SetSiblingIndex", &RectTransform::SetSiblingIndex)
      .Method("SetActive", &RectTransform::SetActive);
}

void RectTransform::OnEnable() {
  if (!Hud) return;
  if (auto* ui = UiSystem::Of(Owner().GetScene().GetEngine())) ui->HudActivityChanged(*this);
}

void RectTransform::OnDisable() {
  if (!Hud) return;
  // The same call as in OnEnable: it passes only the element, not which way it changed. Hud is
  // read at each event, so the flag's value at that moment decides whether UiSystem hears of it.
  if (auto* ui = UiSystem::Of(Owner().GetScene().GetEngine())) ui->HudActivityChanged(*this);
}

}  // namespace fm
