#pragma once
// Text drawn in its object's rectangle.
#include <string>

#include "platform/core/ComponentApi.h"

namespace fm {

enum class TextAlignment {
  TopLeft,
  Top,
  TopRight,
  Left,
  Center,
  Right,
  BottomLeft,
  Bottom,
  BottomRight
};

// Content: "top-left", "top", "top-right", "left", "center", "right", "bottom-left",
// "bottom", "bottom-right".
template <>
struct FieldTraits<TextAlignment> {
  using Parsed = TextAlignment;
  static std::string Name() { return "alignment (\"center\", \"top-left\", ...)"; }
  static Parsed Parse(const Value& v, CompileContext& ctx);
  static TextAlignment Resolve(const Parsed& p, ApplyContext&) { return p; }
  static Value ToValue(const TextAlignment& a);
};

class Label : public Component {
 public:
  std::string Text;
  float FontSize = 48;  // canvas units (text height)
  fm::Color Color{1, 1, 1, 1};
  TextAlignment Alignment = TextAlignment::Center;
  bool Wrap = false;           // break lines at the rectangle's width
  bool RaycastTarget = false;  // takes clicks away from what lies under it
  // Readable over any ground: a ring of OutlineColor OutlineWidth canvas units wide around
  // every glyph, and a box of BackingColor behind the rectangle, grown by BackingPadding on
  // each side with BackingRounding corners (canvas units). Transparent colours draw nothing.
  fm::Color OutlineColor{0, 0, 0, 0};
  float OutlineWidth = 0;
  fm::Color BackingColor{0, 0, 0, 0};
  Vec2 BackingPadding{0, 0};
  float BackingRounding = 0;

  static void Describe(Schema<Label>& s);
  void OnCreate() override;
  void SetText(const std::string& text) { Text = text; }
};

}  // namespace fm
