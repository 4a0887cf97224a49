#pragma once
// A horizontal scroll view: its object's rectangle is the viewport (and clip), Content a
// wider element under it. The normalized position puts the content's left edge at the
// viewport's left (0) through its right edge at the viewport's right (1); dragging moves the
// content with the pointer, clamped, without inertia. The value-changed event fires once in
// the late update of a frame in which the position changed, by drag or by code.
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiBinding.h"
#include "platform/ui/UiEvent.h"

namespace fm {

class ScrollView : public Component {
 public:
  Ref<RectTransform> Content;
  float NormalizedPosition = 0;
  std::vector<UiBinding> OnValueChangedBindings;  // content: "OnValueChanged"

  static void Describe(Schema<ScrollView>& s);
  void OnCreate() override;
  void OnStart() override;
  void OnLateUpdate() override;

  float HorizontalNormalizedPosition() const { return NormalizedPosition; }
  void SetHorizontalNormalizedPosition(float p);
  // Moves the view without a value-changed report of its own (code that follows something
  // else); a change not reported yet is still reported, at the new position.
  void SetHorizontalNormalizedPositionWithoutNotify(float p);
  UiEvent<float>& OnValueChanged();
  // A press and release on the view that did not drag it (and pressed no button), with the
  // window point of the release.
  UiEvent<Vec2>& OnTap() { return onTap_; }

  // The position a drag that started at `start` reaches after the pointer moved `pixels`
  // window pixels (+x right), whatever moved the view meanwhile.
  void DragFrom(float start, float pixels);
  // How far the content can move, in window pixels, from the last layout.
  float ScrollablePixels() const { return scrollablePixels_; }

 private:
  friend class UiSystem;
  UiEvent<float> onValueChanged_;
  UiEvent<Vec2> onTap_;
  bool bindingsAdded_ = false;
  float notified_ = 0;
  float scrollablePixels_ = 0;
  float viewLeft_ = 0, viewWidth_ = 0;  // canvas units, from the last layout
};

}  // namespace fm
