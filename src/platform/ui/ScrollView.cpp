/*
 * Keeps a scroll view's position within 0 to 1 and reports its changes. The setters and DragFrom
 * only write NormalizedPosition. OnLateUpdate compares it with notified_, the value last reported,
 * so several writes in one frame give one event with the final value.
 */
#include "platform/ui/ScrollView.h"

#include <cmath>

namespace fm {

FM_COMPONENT(ScrollView);

void ScrollView::Describe(Schema<ScrollView>& s) {
  s.Field("Content", &ScrollView::Content)
      .Field("NormalizedPosition", &ScrollView::NormalizedPosition)
      .Field("OnValueChanged", &ScrollView::OnValueChangedBindings)
      .Method("SetHorizontalNormalizedPosition", &ScrollView::SetHorizontalNormalizedPosition);
}

void ScrollView::OnCreate() {
  if (!GetComponent<RectTransform>()) Owner().AddComponent<RectTransform>();
  NormalizedPosition = Clamp01(NormalizedPosition);
  notified_ = NormalizedPosition;
}

void ScrollView::OnStart() {
  notified_ = NormalizedPosition;
}

UiEvent<float>& ScrollView::OnValueChanged() {
  // The content bindings are added on first access, so they run before listeners that code adds,
  // and RemoveAllListeners drops them for good.
  if (!bindingsAdded_) {
    bindingsAdded_ = true;
    for (const UiBinding& b : OnValueChangedBindings) {
      Ref<ScrollView> self(this);
      onValueChanged_.AddListener([b, self](float) {
        if (ScrollView* me = self.Get())
          b.Call(*me, "ScrollView '" + Printable(me->Owner().Name()) + "'");
      });
    }
  }
  return onValueChanged_;
}

void ScrollView::SetHorizontalNormalizedPosition(float p) {
  if (std::isfinite(p)) NormalizedPosition = Clamp01(p);
}

void ScrollView::SetHorizontalNormalizedPositionWithoutNotify(float p) {
  // A change made before this one, not reported yet, is still reported.
  const bool pending = NormalizedPosition != notified_;
  SetHorizontalNormalizedPosition(p);
  // With nothing pending, moving notified_ along leaves the late update no difference to report.
  if (!pending) notified_ = NormalizedPosition;
}

void ScrollView::DragFrom(float start, float pixels) {
  if (scrollablePixels_ <= 0) return;
  // Dragging right shows content further left: from 0.5, 100 of 400 scrollable pixels gives 0.25.
  SetHorizontalNormalizedPosition(start - pixels / scrollablePixels_);
}

void ScrollView::OnLateUpdate() {
  if (NormalizedPosition == notified_) return;
  // Stored before the listeners run, so a position set by one of them is reported in the next late
  // update.
  notified_ = NormalizedPosition;
  OnValueChanged().Invoke("ScrollView '" + Printable(Owner().Name()) + "'", NormalizedPosition);
}

}  // namespace fm
