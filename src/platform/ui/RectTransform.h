#pragma once
// Placement of a UI element inside its parent's rectangle, in canvas units with +y up.
// The anchors pick a point (AnchorMin == AnchorMax) or a span (apart) of the parent's rect as
// fractions (0,0 bottom-left .. 1,1 top-right). Size is the element's size when the anchors
// meet, and is added to the anchor span when they are apart (negative insets it).
// AnchoredPosition places the pivot relative to the anchor point interpolated at the pivot;
// Scale scales the element and its children about the pivot. The object's Transform only
// gives the hierarchy: its sibling order is the drawing order (later siblings in front).
#include <cstdint>

#include "platform/core/ComponentApi.h"
#include "platform/ui/UiGeometry.h"

namespace fm {

class RectTransform : public Component {
 public:
  Vec2 AnchorMin{0.5f, 0.5f};
  Vec2 AnchorMax{0.5f, 0.5f};
  Vec2 Pivot{0.5f, 0.5f};
  Vec2 AnchoredPosition{0, 0};
  Vec2 Size{100, 100};
  Vec2 Scale{1, 1};
  // Anchors to the window's safe area instead of the parent's rectangle (bars and buttons
  // that must clear a notch; backdrops leave it off to cover the whole window). Screen
  // canvases only.
  bool SafeArea = false;
  // A HUD object: showing or hiding it writes the trace event `ui` {object, active}.
  bool Hud = false;

  static void Describe(Schema<RectTransform>& s);
  void OnEnable() override;
  void OnDisable() override;

  // Shows or hides the element's object (and so its children): what a button bound to
  // "RectTransform.SetActive" with a target opens or closes.
  void SetActive(bool active) { Owner().SetActive(active); }

  int SiblingIndex() const { return GetTransform().SiblingIndex(); }
  void SetSiblingIndex(int index) { GetTransform().SetSiblingIndex(index); }
  void SetAsLastSibling() {
    SetSiblingIndex(
        static_cast<int>(GetTransform().Parent() ? GetTransform().Parent()->ChildCount() : 0));
  }

  // From the last layout: the rectangle in window pixels, empty when it was not laid out
  // (inactive, not under a canvas).
  const UiRect& ScreenRect() const { return rect_; }
  // Window pixels per canvas unit at this element (canvas scale times every Scale above).
  Vec2 PixelScale() const { return pixelScale_; }
  // The drawing clip (enclosing scroll views' viewports).
  const UiRect& ClipRect() const { return clip_; }
  bool LaidOut() const { return laidOut_; }

 private:
  friend class UiSystem;
  UiRect rect_;
  UiRect clip_;
  Vec2 pixelScale_{0, 0};
  bool laidOut_ = false;
};

}  // namespace fm
