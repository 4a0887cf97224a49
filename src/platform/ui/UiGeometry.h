#pragma once
// Rectangles, canvas scaling and camera projection for the UI (window pixels, +y down).
#include <optional>

#include "platform/core/Math.h"

namespace fm {

// An axis-aligned rectangle in window pixels: x right, y down.
struct UiRect {
  Vec2 Min{0, 0};
  Vec2 Max{0, 0};

  Vec2 Size() const { return Max - Min; }
  Vec2 Center() const { return (Min + Max) * 0.5f; }
  bool Empty() const { return !(Max.x > Min.x && Max.y > Min.y); }
  // Half-open, so two touching rectangles never both contain a point.
  bool Contains(Vec2 p) const { return p.x >= Min.x && p.x < Max.x && p.y >= Min.y && p.y < Max.y; }
  UiRect Intersect(const UiRect& o) const;
  bool operator==(const UiRect&) const = default;
};

// Distances in from a rectangle's edges, in window pixels.
struct UiInsets {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const UiInsets&) const = default;
};

// Window pixels per reference unit of a screen canvas, the "match" rule: the width and height
// ratios are blended in log2 space, so match 0 fits the width, 1 fits the height and 0.5 is
// their geometric mean:  s = 2^((1 - match) * log2(w / refW) + match * log2(h / refH)).
// A window of the reference aspect gets w / refW whatever the match.
float CanvasScaleFactor(Vec2 window, Vec2 reference, float match);
// The "expand" rule: the largest scale at which the whole reference rectangle fits in the
// window, so a layout made for it has room at every aspect (the spare room goes to the
// longer side).
float CanvasExpandFactor(Vec2 window, Vec2 reference);

// What the UI needs of the main camera: pose and a vertical field of view in degrees.
// The camera looks along its local +z with +y up.
struct CameraView {
  Vec3 Position{0, 0, 0};
  Quat Rotation = kIdentity;
  float FieldOfView = 60;
  float Near = 0.3f;
  float Far = 1000;
};

struct ScreenPoint {
  Vec2 Position;  // window pixels
  float Depth;    // metres along the view direction
};

// A world point in window pixels; empty when it is behind the near plane or past the far one.
std::optional<ScreenPoint> ProjectToScreen(const CameraView& camera, const Vec3& world,
                                           Vec2 window);
// How many pixels a metre spans at a depth (perspective size of world-space canvases).
float PixelsPerMetre(const CameraView& camera, float depth, Vec2 window);

}  // namespace fm
