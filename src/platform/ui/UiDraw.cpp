// Drawing the display list with ImGui (the only UI file that knows ImGui).
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "platform/ui/UiSystem.h"

namespace fm {

namespace {

ImU32 ToImColor(const fm::Color& c) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a));
}

ImVec2 ToIm(Vec2 v) {
  return ImVec2(v.x, v.y);
}

// Reads the alignment as a three by three grid, column by remainder and row by quotient: value 5
// is the right column (5 % 3 = 2) of the middle row (5 / 3 = 1). Centring 40 pixels of text
// between x 100 and 200 starts it at 130. Text larger than the rectangle overhangs it.
Vec2 AlignedTextPosition(const UiRect& r, Vec2 size, TextAlignment a) {
  int col = static_cast<int>(a) % 3, row = static_cast<int>(a) / 3;
  float x = col == 0 ? r.Min.x : col == 1 ? (r.Min.x + r.Max.x - size.x) * 0.5f : r.Max.x - size.x;
  float y = row == 0 ? r.Min.y : row == 1 ? (r.Min.y + r.Max.y - size.y) * 0.5f : r.Max.y - size.y;
  return Vec2(x, y);
}

// The outline: the text stamped around each glyph in a ring, one stamp every half pixel of
// its circumference at most 16, and again halfway in for wide rings, so no gap shows.
void DrawTextOutline(ImDrawList* dl, ImFont* font, const UiDrawItem& it, Vec2 p, const char* text,
                     float wrap) {
  const ImU32 colour = ToImColor(it.Outline);
  const float w = it.OutlineWidth;
  for (float radius : {w, w * 0.5f}) {
    // The inner ring is dropped when under one pixel, but the outer one is drawn however thin:
    // width 3 gives rings at 3 and 1.5, width 1.5 only the one at 1.5.
    if (radius < 1 && radius != w) break;
    // Radius 3 gives 12 stamps; radius 1.5 gives 6, raised to 8.
    int stamps = std::clamp(static_cast<int>(radius * 4), 8, 16);
    for (int i = 0; i < stamps; ++i) {
      float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(stamps);
      ImVec2 at(p.x + radius * std::cos(a), p.y + radius * std::sin(a));
      dl->AddText(font, it.FontSize, at, colour, text, nullptr, wrap);
    }
  }
}

// Draws one item. `clip` does not clip the drawing, which ImGui does from its own pushed
// rectangles; it only limits the Drawn rectangle written back for texts.
void DrawItem(ImDrawList* dl, ImFont* font, UiDrawItem& it, const UiRect& clip) {
  ImVec2 a = ToIm(it.Rect.Min), b = ToIm(it.Rect.Max);
  switch (it.Type) {
    case UiDrawItem::Kind::Box:
      if (it.Fill.a > 0) dl->AddRectFilled(a, b, ToImColor(it.Fill), it.Rounding);
      if (it.OutlineWidth > 0 && it.Outline.a > 0)
        dl->AddRect(a, b, ToImColor(it.Outline), it.Rounding, 0, it.OutlineWidth);
      break;
    case UiDrawItem::Kind::Circle: {
      Vec2 c = it.Rect.Center();
      float r = std::min(it.Rect.Size().x, it.Rect.Size().y) * 0.5f;
      // More segments for larger circles: radius 10 gets 16, radius 50 gets 50 and radius 200 gets
      // 96.
      int segments = std::clamp(static_cast<int>(r), 16, 96);
      if (it.Fill.a > 0) dl->AddCircleFilled(ToIm(c), r, ToImColor(it.Fill), segments);
      if (it.OutlineWidth > 0 && it.Outline.a > 0)
        dl->AddCircle(ToIm(c), r, ToImColor(it.Outline), segments, it.OutlineWidth);
      break;
    }
    case UiDrawItem::Kind::Text: {
      if (!font || it.Fill.a <= 0 || it.FontSize <= 0) break;
      const char* text = it.Text.c_str();
      // To ImGui a wrap width of 0 means no wrapping, so a wrapped text in a very narrow rectangle
      // gets at least 1.
      float wrap = it.Wrap ? std::max(1.0f, it.Rect.Size().x) : 0.0f;
      ImVec2 s = font->CalcTextSizeA(it.FontSize, FLT_MAX, wrap, text);
      Vec2 p = AlignedTextPosition(it.Rect, Vec2(s.x, s.y), it.Align);
      const bool outlined = it.OutlineWidth > 0 && it.Outline.a > 0;
      if (outlined) DrawTextOutline(dl, font, it, p, text, wrap);
      dl->AddText(font, it.FontSize, ToIm(p), ToImColor(it.Fill), text, nullptr, wrap);
      // The outline reaches past the fill by its width on each side, so the measured rectangle
      // grows by as much.
      Vec2 grow(outlined ? it.OutlineWidth : 0);
      it.Drawn = UiRect{p - grow, p + Vec2(s.x, s.y) + grow}.Intersect(clip);
      break;
    }
    case UiDrawItem::Kind::Picture:
      // GL textures run bottom up.
      if (it.Texture && it.Fill.a > 0)
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(it.Texture)), a, b,
                     ImVec2(0, 1), ImVec2(1, 0), ToImColor(it.Fill));
      break;
    case UiDrawItem::Kind::PushClip:
      dl->PushClipRect(a, b, true);
      break;
    case UiDrawItem::Kind::PopClip:
      dl->PopClipRect();
      break;
  }
}

}  // namespace

void UiSystem::Draw(ImDrawList* drawList, int width, int height) {
  // The size has to be set before Layout, which scales the canvases to it. Layout runs even
  // without a draw list, so hit tests still get current rectangles.
  window_ = Vec2(static_cast<float>(width), static_cast<float>(height));
  hasWindow_ = true;
  Layout();
  if (!drawList) return;
  // Without an ImGui context there is no font; texts are then skipped and shapes still drawn.
  ImFont* font = ImGui::GetCurrentContext() ? ImGui::GetFont() : nullptr;
  // Follows the clip items in step with ImGui's own stack. The window at the bottom is never
  // popped, so back() always exists.
  std::vector<UiRect> clips{UiRect{Vec2(0, 0), window_}};
  for (UiDrawItem& it : items_) {
    if (it.Type == UiDrawItem::Kind::PushClip) clips.push_back(clips.back().Intersect(it.Rect));
    if (it.Type == UiDrawItem::Kind::PopClip && clips.size() > 1) clips.pop_back();
    DrawItem(drawList, font, it, clips.back());
  }
}

}  // namespace fm
