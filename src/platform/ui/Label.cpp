/*
 * Converts text alignments between content names and enum values, describes a label's fields and
 * its SetText method to the schema, and gives the object a RectTransform if it lacks one.
 */
#include "platform/ui/Label.h"

#include "platform/ui/RectTransform.h"

namespace fm {

FM_COMPONENT(Label);

namespace {
// Parse and ToValue both search this table, so a name reads and writes the same way. A new
// alignment needs a row here and its name in Parse's error text, which is written out separately.
constexpr std::pair<const char*, TextAlignment> kAlignments[] = {
    {"top-left", TextAlignment::TopLeft},        {"top", TextAlignment::Top},
    {"top-right", TextAlignment::TopRight},      {"left", TextAlignment::Left},
    {"center", TextAlignment::Center},           {"right", TextAlignment::Right},
    {"bottom-left", TextAlignment::BottomLeft},  {"bottom", TextAlignment::Bottom},
    {"bottom-right", TextAlignment::BottomRight}};
}  // namespace

// The match is exact, so "Center" is refused. Nothing is returned after Fail, so Parse counts on
// that call not returning.
TextAlignment FieldTraits<TextAlignment>::Parse(const Value& v, CompileContext& ctx) {
  if (v.IsString())
    for (const auto& [name, a] : kAlignments)
      if (v.AsString() == name) return a;
  ctx.Fail(
      "expected one of \"top-left\", \"top\", \"top-right\", \"left\", \"center\", "
      "\"right\", \"bottom-left\", \"bottom\", \"bottom-right\"");
}

Value FieldTraits<TextAlignment>::ToValue(const TextAlignment& a) {
  for (const auto& [name, x] : kAlignments)
    if (x == a) return Value(name);
  // Reached only for a value with no row in the table; the nine rows cover the nine enumerators.
  return Value();
}

void Label::Describe(Schema<Label>& s) {
  s.Field("Text", &Label::Text)
      .Field("FontSize", &Label::FontSize)
      .Field("Color", &Label::Color)
      .Field("Alignment", &Label::Alignment)
      .Field("Wrap", &Label::Wrap)
      .Field("RaycastTarget", &Label::RaycastTarget)
      .Field("OutlineColor", &Label::OutlineColor)
      .Field("OutlineWidth", &Label::OutlineWidth)
      .Field("BackingColor", &Label::BackingColor)
      .Field("BackingPadding", &Label::BackingPadding)
      .Field("BackingRounding", &Label::BackingRounding)
      .Method("SetText", &Label::SetText);
}

void Label::OnCreate() {
  // Every UI element is placed by a RectTransform.
  if (!GetComponent<RectTransform>()) Owner().AddComponent<RectTransform>();
}

}  // namespace fm
