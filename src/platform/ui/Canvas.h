#pragma once
// The root of a UI tree. A screen canvas covers the window and is laid out in reference
// units (1080 x 1920 by default) scaled to the window by CanvasScaleFactor's match rule, or
// with Expand by CanvasExpandFactor (the whole reference rectangle fits at every aspect); its
// origin is the bottom-left corner, +y up. A world canvas is a Size-unit rectangle centred on
// its object's world position, facing the camera, WorldScale metres per unit: gate numbers
// and health labels that follow their object.
#include <cstdint>

#include "platform/core/ComponentApi.h"
#include "platform/ui/UiGeometry.h"

namespace fm {

class Canvas : public Component {
 public:
  bool WorldSpace = false;
  Vec2 ReferenceResolution{1080, 1920};
  float Match = 0.5f;        // 0 fits the width, 1 the height
  bool Expand = false;       // fit the whole reference rectangle instead (Match unused)
  int SortOrder = 0;         // higher draws later (in front); world canvases draw first
  Vec2 Size{400, 200};       // world canvas: canvas units
  float WorldScale = 0.01f;  // world canvas: metres per canvas unit

  static void Describe(Schema<Canvas>& s);
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

  // From the last layout: window pixels per canvas unit (0 when not laid out, e.g. a world
  // canvas behind the camera) and the canvas rectangle in window pixels.
  float PixelScale() const { return pixelScale_; }
  const UiRect& ScreenRect() const { return rect_; }
  uint64_t Sequence() const { return sequence_; }

 private:
  friend class UiSystem;
  float pixelScale_ = 0;
  UiRect rect_;
  float depth_ = 0;
  uint64_t sequence_ = 0;
};

}  // namespace fm
