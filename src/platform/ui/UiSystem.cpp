/*
 * Lays out canvases in window pixels, builds the display list and turns queued input into clicks,
 * scrolling and overlay calls. Layout walks each root canvas through LayoutCanvas and LayoutNode,
 * filling two lists back to front: items_, drawn forwards, and order_, searched backwards by hit
 * tests. BeginFrame handles input against a fresh layout; Draw, which EndFrame hooks to the
 * renderer, lays out again for the size it draws. Loading a scene clears these lists and the
 * gesture state. HUD objects are tracked separately, to trace when they are shown or hidden.
 */
#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/input/Touch.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/ModelImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WorldAnchor.h"

namespace fm {

namespace {

// A press turns into a drag of the scroll view under it after this many pixels.
constexpr float kDragThreshold = 10;

fm::Color Mul(const fm::Color& a, const fm::Color& b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// Asks only whether the component is enabled; callers test ActiveInHierarchy separately.
template <class T>
T* Enabled(const SceneObject& o) {
  T* c = o.GetComponent<T>();
  return c && c->Enabled() ? c : nullptr;
}

// The nearest object from o upwards (o included) that carries an enabled T, while the
// objects are UI elements.
template <class T>
T* UpwardsInUi(SceneObject& o) {
  for (Transform* t = &o.GetTransform(); t; t = t->Parent()) {
    SceneObject& cur = t->Owner();
    if (T* c = Enabled<T>(cur)) return c;
    // Tested after the component, so the canvas object itself can still match but nothing above
    // it. A press on a label inside a button finds the button this way.
    if (!cur.GetComponent<RectTransform>() || cur.GetComponent<Canvas>()) return nullptr;
  }
  return nullptr;
}

}  // namespace

UiRect UiSystem::SafeArea() const {
  const UiInsets& in = safeInsets_;
  UiRect r{Vec2(std::max(0.0f, in.Left), std::max(0.0f, in.Top)),
           window_ - Vec2(std::max(0.0f, in.Right), std::max(0.0f, in.Bottom))};
  // Insets larger than the window must not invert the rectangle: 80 from the left and 60 from the
  // right of a 100 pixel window give Min 80 and Max 40, and Max is raised to 80.
  r.Min = glm::min(r.Min, window_);
  r.Max = glm::max(r.Max, r.Min);
  return r;
}

std::vector<RectTransform*> UiSystem::DrawOrder() const {
  std::vector<RectTransform*> out;
  for (const auto& r : order_)
    if (RectTransform* rt = r.Get()) out.push_back(rt);
  return out;
}

// Reads what DrawItem measured, so it must follow a Draw. A later Layout clears items_ and the
// measurements with it.
std::vector<DrawnText> UiSystem::DrawnTexts() const {
  std::vector<DrawnText> out;
  for (const UiDrawItem& it : items_) {
    if (it.Type != UiDrawItem::Kind::Text || it.Drawn.Empty()) continue;
    out.push_back({it.Source ? it.Source->Owner().Name() : std::string(), it.Text, it.Drawn,
                   it.Fill, it.Outline, it.OutlineWidth, it.Glyph, it.World});
  }
  return out;
}

void UiSystem::TraceDrawnTexts() {
  auto colour = [](const fm::Color& c) { return Value(Value::Array{c.r, c.g, c.b, c.a}); };
  Value::Array texts;
  for (const DrawnText& t : DrawnTexts())
    texts.push_back(Value::Object{
        {"object", t.Object},
        {"text", t.Text},
        {"rect", Value::Array{t.Rect.Min.x, t.Rect.Min.y, t.Rect.Max.x, t.Rect.Max.y}},
        {"fill", colour(t.Fill)},
        {"outline", colour(t.Outline)},
        {"outlineWidth", t.OutlineWidth},
        {"glyph", t.Glyph},
        {"world", t.World}});
  engine_->Emit("labels", {{"window", Value::Array{window_.x, window_.y}}, {"texts", texts}});
}

void UiSystem::CanvasEnabled(Canvas& c, bool on) {
  // Removed in both cases, so a canvas enabled twice is listed once; references whose canvas is
  // gone are dropped along the way.
  std::erase_if(canvases_, [&](const Ref<Canvas>& r) { return !r || r.Get() == &c; });
  if (on) canvases_.push_back(Ref<Canvas>(&c));
}

void UiSystem::AddOverlay(const std::shared_ptr<UiOverlay>& overlay) {
  overlays_.push_back(overlay);
}

// The most recently added visible overlay wins. Layout paints overlays in the order added, so this
// is also the one in front.
std::shared_ptr<UiOverlay> UiSystem::TopOverlay() const {
  for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
    if (auto o = it->lock(); o && o->Visible()) return o;
  return nullptr;
}

// Tries a supplied camera source first, then the main Camera component, then an active object
// tagged MainCamera. The last gives only a pose, so the defaults of CameraView stand for its lens
// (60 degrees, 0.3 to 1000).
std::optional<CameraView> UiSystem::MainCamera(Engine& e) {
  if (cameraSource_) return cameraSource_(e);
  if (Camera* main = Camera::Main()) {
    // As rendered: with the shake offset in the camera's own space.
    const Transform& t = main->GetTransform();
    CameraView v;
    v.Rotation = t.Rotation();
    v.Position = t.Position();
    if (const Renderer* r = e.GetSystem<Renderer>()) {
      // The position offset is turned by the rotation as it was before the shake, so it has to
      // come before the next line changes the rotation.
      v.Position += v.Rotation * r->ViewOffsetPosition();
      v.Rotation = glm::normalize(v.Rotation * Euler(r->ViewOffsetEuler()));
    }
    v.FieldOfView = main->FieldOfView;
    v.Near = main->Near;
    v.Far = main->Far;
    return v;
  }
  SceneObject* cam = cameraObject_.Get();
  // The object found last time is used again while it is active and tagged; otherwise the whole
  // scene is searched.
  if (!cam || !cam->ActiveInHierarchy() || !cam->CompareTag("MainCamera")) {
    cam = nullptr;
    e.GetScene().ForEachObject([&](SceneObject& o) {
      if (!cam && o.ActiveInHierarchy() && o.CompareTag("MainCamera")) cam = &o;
    });
    cameraObject_ = Ref<SceneObject>(cam);
  }
  if (!cam) return std::nullopt;
  CameraView v;
  v.Position = cam->GetTransform().Position();
  v.Rotation = cam->GetTransform().Rotation();
  return v;
}

// Reads the camera at most once per layout, and only if a world canvas or anchor asks. The
// separate flag also remembers that there was no camera, which the empty optional alone could not
// tell from not having looked.
const std::optional<CameraView>& UiSystem::LayoutCamera() {
  if (!layoutCameraRead_) {
    layoutCamera_ = MainCamera(*engine_);
    layoutCameraRead_ = true;
  }
  return layoutCamera_;
}

void UiSystem::Layout() {
  // Elements of the previous layout are reset first. One that this layout does not reach, being
  // hidden or moved out of a canvas, then has an empty rectangle and cannot be hit.
  for (auto& r : order_)
    if (RectTransform* rt = r.Get()) {
      rt->laidOut_ = false;
      rt->rect_ = UiRect{};
    }
  order_.clear();
  items_.clear();
  ++layouts_;
  std::erase_if(canvases_, [](const Ref<Canvas>& r) { return !r; });

  // Nested canvases are parts of their outer canvas's tree.
  std::vector<Canvas*> roots;
  for (auto& r : canvases_) {
    Canvas* c = r.Get();
    if (!c->IsActiveAndEnabled()) continue;
    bool nested = false;
    // An outer canvas that is disabled or inactive does not count, so the search goes on above it.
    for (Transform* t = c->GetTransform().Parent(); t && !nested; t = t->Parent())
      if (Canvas* outer = Enabled<Canvas>(t->Owner())) nested = outer->IsActiveAndEnabled();
    if (!nested) roots.push_back(c);
  }

  layoutCamera_.reset();
  layoutCameraRead_ = false;
  for (Canvas* c : roots) {
    // A scale of 0 marks a world canvas as not visible; it stays so without a camera or when the
    // centre cannot be projected, and the layout loop below skips it.
    c->pixelScale_ = 0;
    c->rect_ = UiRect{};
    if (!c->WorldSpace) continue;
    const auto& camera = LayoutCamera();
    if (!camera) continue;
    auto sp = ProjectToScreen(*camera, c->GetTransform().Position(), window_);
    if (!sp) continue;
    c->depth_ = sp->Depth;
    // Window pixels per canvas unit: a WorldScale of 0.01 where a metre spans 200 pixels gives 2.
    c->pixelScale_ = c->WorldScale * PixelsPerMetre(*camera, sp->Depth, window_);
    c->rect_.Min = sp->Position;  // centre, until laid out
  }
  // World canvases first, far to near; then screen canvases by sort order.
  std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
    if (a->WorldSpace != b->WorldSpace) return a->WorldSpace;
    // World canvases at equal depth keep the order in which they were enabled, because the sort is
    // stable.
    if (a->WorldSpace) return a->depth_ > b->depth_;
    if (a->SortOrder != b->SortOrder) return a->SortOrder < b->SortOrder;
    return a->Sequence() < b->Sequence();
  });

  for (Canvas* c : roots) {
    if (c->WorldSpace) {
      if (c->pixelScale_ <= 0) continue;
      Root root{c->rect_.Min, c->pixelScale_, false};
      LayoutCanvas(*c, root, -c->Size * 0.5f, c->Size * 0.5f);
    } else {
      float k = c->Expand ? CanvasExpandFactor(window_, c->ReferenceResolution)
                          : CanvasScaleFactor(window_, c->ReferenceResolution, c->Match);
      c->pixelScale_ = k;
      // Canvas units start at the window's bottom left with y up, window pixels at the top left
      // with y down. At scale 2 in a window 1000 high, canvas y 100 is window y 800.
      Root root{Vec2(0, window_.y), k, true};
      const UiRect safe = SafeArea();
      // The flip makes the window's bottom edge the minimum: with a bottom inset of 100 in a
      // window 1000 high at scale 2, safeMin_.y is (1000 - 900) / 2 = 50.
      safeMin_ = Vec2(safe.Min.x, window_.y - safe.Max.y) / k;
      safeMax_ = Vec2(safe.Max.x, window_.y - safe.Min.y) / k;
      LayoutCanvas(*c, root, Vec2(0, 0), window_ / k);
    }
  }

  for (auto& w : overlays_)
    if (auto o = w.lock(); o && o->Visible()) o->Paint(items_, window_);
  std::erase_if(overlays_, [](const std::weak_ptr<UiOverlay>& w) { return w.expired(); });
}

void UiSystem::LayoutCanvas(Canvas& c, const Root& root, Vec2 rootMin, Vec2 rootMax) {
  auto px = [&](Vec2 p) {
    return Vec2(root.Origin.x + p.x * root.K, root.Origin.y - p.y * root.K);
  };
  // PaintElement and PaintSprite read this to mark their texts as belonging to a world canvas.
  layingOutWorld_ = c.WorldSpace;
  Vec2 a = px(rootMin), b = px(rootMax);
  c.rect_ = UiRect{glm::min(a, b), glm::max(a, b)};
  UiRect clip{Vec2(0, 0), window_};
  std::vector<ScrollView*> scrolls;
  SceneObject& o = c.Owner();
  // The canvas object's own element (a background, say) covers the canvas.
  if (RectTransform* rt = o.GetComponent<RectTransform>()) {
    rt->rect_ = c.rect_;
    rt->clip_ = clip;
    rt->pixelScale_ = Vec2(root.K);
    rt->laidOut_ = true;
    order_.push_back(Ref<RectTransform>(rt));
    PaintElement(*rt);
  }
  LocalToCanvas canvasRoot;
  for (Transform* t : o.GetTransform().Children()) {
    SceneObject& child = t->Owner();
    if (!child.ActiveInHierarchy()) continue;
    // A child without a RectTransform is skipped together with everything under it.
    if (RectTransform* crt = child.GetComponent<RectTransform>())
      LayoutNode(*crt, root, rootMin, rootMax, canvasRoot, clip, scrolls);
  }
}

// Places one element and then its children. pmin and pmax are the parent's rectangle in the
// parent's own units, measured from its pivot; pf maps those units to canvas units and root maps
// canvas units to pixels. Each element hands its own rectangle and map down, which is how scales
// add up along the tree.
void UiSystem::LayoutNode(RectTransform& rt, const Root& root, Vec2 pmin, Vec2 pmax,
                          const LocalToCanvas& pf, const UiRect& clip,
                          std::vector<ScrollView*>& scrolls) {
  SceneObject& o = rt.Owner();
  if (rt.SafeArea && root.Screen && pf.Scale.x != 0 && pf.Scale.y != 0) {
    // The safe area in the parent's units.
    Vec2 a = (safeMin_ - pf.Offset) / pf.Scale, b = (safeMax_ - pf.Offset) / pf.Scale;
    pmin = glm::min(a, b);
    pmax = glm::max(a, b);
  }
  // With a parent from 0 to 400, anchors at 0.25 and 0.75 and a Size of -20, the span is 100 to
  // 300, the size 180, and a pivot of 0.5 refers to 200.
  Vec2 aMin = pmin + (pmax - pmin) * rt.AnchorMin;
  Vec2 aMax = pmin + (pmax - pmin) * rt.AnchorMax;
  Vec2 size = (aMax - aMin) + rt.Size;
  Vec2 pivotRef = aMin + (aMax - aMin) * rt.Pivot;

  // A scroll view's content: the normalized position decides where it sits horizontally.
  for (ScrollView* sv : scrolls) {
    if (sv->Content.Get() != &rt || pf.Scale.x == 0) continue;
    float width = std::fabs(pf.Scale.x * rt.Scale.x) * size.x;
    // Content 1000 wide in a view of 400 can move 600; at position 0.5 its left edge lies 300 left
    // of the view's. Narrower content has a range of 0 and stays at the left.
    float range = std::max(0.0f, width - sv->viewWidth_);
    float p = Clamp01(sv->NormalizedPosition);
    float left = sv->viewLeft_ - p * range;
    // Solves the placement below for the x that puts the left edge at `left`. It is written in
    // every layout, so an x that other code sets on the content does not last.
    rt.AnchoredPosition.x =
        (left - pf.Offset.x) / pf.Scale.x + rt.Scale.x * rt.Pivot.x * size.x - pivotRef.x;
    // DragFrom divides pointer pixels by this, so the range is converted from canvas units.
    sv->scrollablePixels_ = range * root.K;
  }

  if (WorldAnchor* wa = Enabled<WorldAnchor>(o)) {
    // The pivot goes where the camera sees the target; nothing shows without a sight of it.
    std::optional<Vec2> at;
    const Transform* target = wa->Target.Get();
    if (target && target->Owner().ActiveInHierarchy() && pf.Scale.x != 0 && pf.Scale.y != 0)
      if (const auto& camera = LayoutCamera())
        if (auto sp = ProjectToScreen(*camera, target->Position() + wa->Offset, window_))
          at = sp->Position;
    // Returning here leaves out the children too.
    if (!at) return;
    if (wa->KeepInside) {
      // The element's reach from its pivot, in pixels (canvas y grows upwards).
      const Vec2 k = glm::abs(pf.Scale * rt.Scale) * root.K;
      const Vec2 below = rt.Pivot * size * k, above = (Vec2(1) - rt.Pivot) * size * k;
      // An element 200 wide with a centred pivot keeps its pivot between 100 and 700 in an 800
      // pixel window. The max keeps the bounds in order, as std::clamp requires, when the element
      // is larger than the window; its left and top edges then stay in view.
      at->x = std::clamp(at->x, below.x, std::max(below.x, window_.x - above.x));
      at->y = std::clamp(at->y, above.y, std::max(above.y, window_.y - below.y));
    }
    // Undoes the mapping to pixels and then the parent's map, so that the ordinary placement below
    // arrives at this point.
    Vec2 canvasPoint((at->x - root.Origin.x) / root.K, (root.Origin.y - at->y) / root.K);
    rt.AnchoredPosition = (canvasPoint - pf.Offset) / pf.Scale - pivotRef;
  }
  Vec2 pivotPos = pivotRef + rt.AnchoredPosition;
  Vec2 scale = rt.Scale;
  // Applied to a local copy, so the element's own Scale is untouched; children shrink along with
  // the button because they inherit this map.
  if (Button* b = Enabled<Button>(o); b && b->pressed_ && b->Interactable) scale *= b->PressedScale;
  LocalToCanvas f{pf.Offset + pf.Scale * pivotPos, pf.Scale * scale};
  Vec2 lmin = -rt.Pivot * size, lmax = (Vec2(1) - rt.Pivot) * size;
  Vec2 c0 = f.Offset + f.Scale * lmin, c1 = f.Offset + f.Scale * lmax;
  auto px = [&](Vec2 p) {
    return Vec2(root.Origin.x + p.x * root.K, root.Origin.y - p.y * root.K);
  };
  Vec2 a = px(c0), b = px(c1);
  // The corners are sorted because y is flipped and a negative scale mirrors the element.
  rt.rect_ = UiRect{glm::min(a, b), glm::max(a, b)};
  rt.clip_ = clip;
  rt.pixelScale_ = glm::abs(f.Scale) * root.K;
  rt.laidOut_ = true;
  // Added before the children, so that a parent lies behind them both in drawing and in hit tests.
  order_.push_back(Ref<RectTransform>(&rt));
  PaintElement(rt);

  ScrollView* sv = Enabled<ScrollView>(o);
  UiRect childClip = clip;
  if (sv) {
    childClip = clip.Intersect(rt.rect_);
    // Must be set before the children are laid out, because the content's placement reads these
    // two values.
    sv->viewLeft_ = std::min(c0.x, c1.x);
    sv->viewWidth_ = std::fabs(c1.x - c0.x);
    scrolls.push_back(sv);
    UiDrawItem push;
    push.Type = UiDrawItem::Kind::PushClip;
    push.Rect = childClip;
    push.Source = &rt;
    items_.push_back(push);
  }
  for (Transform* t : o.GetTransform().Children()) {
    SceneObject& child = t->Owner();
    if (!child.ActiveInHierarchy()) continue;
    if (RectTransform* crt = child.GetComponent<RectTransform>())
      LayoutNode(*crt, root, lmin, lmax, f, childClip, scrolls);
  }
  if (sv) {
    // Popped once the subtree is done, so siblings of the view are not matched against it; the
    // PopClip item balances the PushClip above.
    scrolls.pop_back();
    UiDrawItem pop;
    pop.Type = UiDrawItem::Kind::PopClip;
    pop.Source = &rt;
    items_.push_back(pop);
  }
}

// Appends the element's items back to front: image, model picture, label backing, text. An element
// with an empty rectangle draws nothing, though its children are still laid out.
void UiSystem::PaintElement(RectTransform& rt) {
  SceneObject& o = rt.Owner();
  const UiRect& r = rt.rect_;
  if (r.Empty()) return;
  fm::Color tint{1, 1, 1, 1};
  if (Button* b = Enabled<Button>(o)) {
    // A greyed button that still accepts presses gets both tints multiplied while pressed.
    if (!b->Interactable || b->Greyed) tint = b->DisabledTint;
    if (b->Interactable && b->pressed_) tint = Mul(tint, b->PressedTint);
  }
  // Under uneven scaling the smaller axis sets corner radii and outline widths.
  float k = std::min(rt.pixelScale_.x, rt.pixelScale_.y);
  Image* img = Enabled<Image>(o);
  if (img && img->Sprite)
    PaintSprite(rt, *img->Sprite.Data(), Mul(img->Color, tint), k, Clamp01(img->FillAmount));
  if (ModelImage* mi = Enabled<ModelImage>(o)) {
    Renderer* renderer = Renderer::Find();
    const Thumbnail* t = renderer ? renderer->TemplateThumbnail(mi->Model) : nullptr;
    if (t) {
      // Centred in the rectangle at the picture's own proportions.
      const float scale = std::min(r.Size().x / static_cast<float>(t->Width),
                                   r.Size().y / static_cast<float>(t->Height));
      const Vec2 half =
          Vec2(static_cast<float>(t->Width), static_cast<float>(t->Height)) * scale * 0.5f;
      UiDrawItem it;
      it.Type = UiDrawItem::Kind::Picture;
      it.Source = &rt;
      it.Rect = UiRect{r.Center() - half, r.Center() + half};
      it.Fill = Mul(mi->Color, tint);
      it.Texture = t->Texture;
      items_.push_back(it);
    } else if (mi->Fallback) {
      PaintSprite(rt, *mi->Fallback.Data(), Mul(mi->Color, tint), k, 1);
    }
  }
  Label* label = Enabled<Label>(o);
  if (label && !label->Text.empty()) {
    if (label->BackingColor.a > 0) {
      UiDrawItem back;
      back.Type = UiDrawItem::Kind::Box;
      back.Source = &rt;
      Vec2 pad = label->BackingPadding * rt.pixelScale_;
      // The padding only affects drawing; hit tests use the element's unpadded rectangle.
      back.Rect = UiRect{r.Min - pad, r.Max + pad};
      back.Fill = Mul(label->BackingColor, tint);
      back.Rounding = std::min(label->BackingRounding * k,
                               std::min(back.Rect.Size().x, back.Rect.Size().y) * 0.5f);
      if (!back.Rect.Empty()) items_.push_back(back);
    }
    UiDrawItem t;
    t.Type = UiDrawItem::Kind::Text;
    t.Source = &rt;
    t.Rect = r;
    t.Text = label->Text;
    t.FontSize = label->FontSize * rt.pixelScale_.y;
    t.Fill = Mul(label->Color, tint);
    t.Align = label->Alignment;
    t.Wrap = label->Wrap;
    t.World = layingOutWorld_;
    if (label->OutlineWidth > 0 && label->OutlineColor.a > 0) {
      t.Outline = Mul(label->OutlineColor, tint);
      t.OutlineWidth = label->OutlineWidth * k;
    }
    items_.push_back(t);
  }
}

void UiSystem::PaintSprite(RectTransform& rt, const SpriteData& d, const fm::Color& colour, float k,
                           float fill) {
  const UiRect& r = rt.rect_;
  UiDrawItem it;
  it.Source = &rt;
  it.Rect = r;
  // Cuts from the right: a width of 200 at fill 0.25 leaves 50. The corner radius and the glyph
  // below still use the full rectangle, so the glyph stays put and shows even at fill 0.
  if (fill < 1) it.Rect.Max.x = r.Min.x + r.Size().x * fill;
  it.Fill = Mul(d.Color, colour);
  it.Outline = Mul(d.OutlineColor, colour);
  it.OutlineWidth = d.OutlineWidth * k;
  if (d.Shape == SpriteShape::Circle) {
    it.Type = UiDrawItem::Kind::Circle;
  } else {
    it.Type = UiDrawItem::Kind::Box;
    if (d.Shape == SpriteShape::Rounded)
      it.Rounding = std::min(d.Radius * k, std::min(r.Size().x, r.Size().y) * 0.5f);
  }
  if (!it.Rect.Empty()) items_.push_back(it);
  if (!d.Glyph.empty()) {
    UiDrawItem g;
    g.Type = UiDrawItem::Kind::Text;
    g.Source = &rt;
    g.Rect = r;
    g.Text = d.Glyph;
    g.Glyph = true;
    g.World = layingOutWorld_;
    g.FontSize = r.Size().y * d.GlyphScale;
    g.Fill = Mul(d.GlyphColor, colour);
    items_.push_back(g);
  }
}

// Finds the frontmost element at a point that takes input: one with an enabled button, or an image
// or label marked as a raycast target. Others let the point through. The clip test keeps content
// scrolled out of its view from being hit.
RectTransform* UiSystem::HitElement(Vec2 p) const {
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    RectTransform* rt = it->Get();
    if (!rt || !rt->laidOut_ || !rt->rect_.Contains(p) || !rt->clip_.Contains(p)) continue;
    SceneObject& o = rt->Owner();
    // Tested again because a click handled since the layout may have hidden the object.
    if (!o.ActiveInHierarchy()) continue;
    Image* img = Enabled<Image>(o);
    Label* label = Enabled<Label>(o);
    if (Enabled<Button>(o) || (img && img->RaycastTarget) || (label && label->RaycastTarget))
      return rt;
  }
  return nullptr;
}

// Only the frontmost element is asked. If it belongs to no button, or to one that is not
// interactable, the result is null, and a button behind it is not reached.
Button* UiSystem::HitButton(Vec2 p) const {
  RectTransform* rt = HitElement(p);
  if (!rt) return nullptr;
  Button* b = UpwardsInUi<Button>(rt->Owner());
  return b && b->Interactable ? b : nullptr;
}

// Lists usable buttons and scroll views with their visible rectangle, testing each at the centre
// of that rectangle. The last value names the element that covers the control there; it is null
// when the hit is the control or something inside it, or when nothing is hit.
std::vector<UiControl> UiSystem::Controls() const {
  std::vector<UiControl> out;
  for (const auto& r : order_) {
    RectTransform* rt = r.Get();
    if (!rt || !rt->laidOut_ || !rt->Owner().ActiveInHierarchy()) continue;
    Component* control = nullptr;
    if (Button* b = Enabled<Button>(rt->Owner()); b && b->Interactable)
      control = b;
    else if (ScrollView* sv = Enabled<ScrollView>(rt->Owner()))
      control = sv;
    if (!control) continue;
    UiRect rect = rt->rect_.Intersect(rt->clip_);
    if (rect.Empty()) continue;
    RectTransform* hit = HitElement(rect.Center());
    bool reached = false;
    for (Transform* t = hit ? &hit->GetTransform() : nullptr; t && !reached; t = t->Parent())
      reached = &t->Owner() == &rt->Owner();
    out.push_back({control, rt, rect, reached ? nullptr : hit});
  }
  return out;
}

void UiSystem::ConnectInput(InputSystem& input) {
  input.AddPointerListener([this](const PointerEvent& e) {
    if (e.Phase == PointerPhase::Press)
      PointerDown(e.Position);
    else if (e.Phase == PointerPhase::Move)
      PointerMove(e.Position);
    else
      PointerUp(e.Position);
  });
  input.AddActionListener([this](const std::string& action) { PressAction(action); });
  // Answered at once from the last layout, while the events themselves wait for
  // HandlePointerInput.
  input.SetPressClaim([this](Vec2 p) { return HitButton(p) != nullptr; });
}

void UiSystem::HandlePointerInput() {
  if (pending_.empty()) return;
  // Taken out before any handler runs, so input queued by a handler waits for the next call and
  // does not disturb this loop.
  auto events = std::move(pending_);
  pending_.clear();
  Layout();
  for (const auto& e : events) {
    if (!e.IsAction) {
      HandlePointer(e.Phase, e.Position);
    } else {
      HandleAction(e.Action);
      // What the click showed or hid decides where the next input lands.
      Layout();
    }
  }
}

void UiSystem::HandleAction(const std::string& action) {
  if (action.empty()) return;  // what buttons without a shortcut carry
  // A visible overlay swallows all actions, and only Back has an effect on it.
  if (std::shared_ptr<UiOverlay> overlay = TopOverlay()) {
    if (action == InputAction::Back) overlay->PressClose();
    return;
  }
  // Goes from front to back, and only the first matching button is clicked. There is no hit test,
  // so a covered button still answers its shortcut.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    RectTransform* rt = it->Get();
    if (!rt || !rt->laidOut_ || !rt->Owner().ActiveInHierarchy()) continue;
    Button* b = Enabled<Button>(rt->Owner());
    if (!b || !b->Interactable || b->Shortcut != action) continue;
    b->Click();
    return;
  }
}

void UiSystem::HandlePointer(UiPointerPhase phase, Vec2 p) {
  // An overlay keeps the whole gesture that started on it.
  std::shared_ptr<UiOverlay> overlay = pointerOverlay_.lock();
  // An overlay is chosen only on a press, so one that appears in the middle of a gesture on the
  // canvases does not take that gesture over.
  if (!overlay && phase == UiPointerPhase::Down) overlay = TopOverlay();
  if (overlay) {
    pointerOverlay_ = phase == UiPointerPhase::Up ? std::weak_ptr<UiOverlay>() : overlay;
    overlay->Pointer(phase, p, window_);
    return;
  }
  switch (phase) {
    case UiPointerPhase::Down: {
      // If a press arrives without the previous release, the old button must not stay drawn as
      // pressed.
      if (Button* old = pressed_.Get()) old->pressed_ = false;
      pointerDown_ = true;
      dragging_ = false;
      pressAt_ = lastPointer_ = p;
      Button* b = HitButton(p);
      pressed_ = Ref<Button>(b);
      if (b) b->pressed_ = true;
      RectTransform* hit = HitElement(p);
      // Looked up even when a button was hit, so that a drag starting on a button can still scroll
      // the view around it.
      dragScroll_ = Ref<ScrollView>(hit ? UpwardsInUi<ScrollView>(hit->Owner()) : nullptr);
      break;
    }
    case UiPointerPhase::Move: {
      if (!pointerDown_) break;
      if (dragScroll_ && !dragging_ && glm::length(p - pressAt_) > kDragThreshold) {
        dragging_ = true;
        // The drag takes the press away from the button, so the release will not click it.
        if (Button* b = pressed_.Get()) b->pressed_ = false;
        pressed_.Reset();
        dragFrom_ = dragScroll_->HorizontalNormalizedPosition();
        // Starts from the previous pointer position, not the press point, to avoid a jump by the
        // whole threshold. Pressed at 100 and moved to 108, then 115, the view drags from 108 and
        // moves 7 pixels.
        dragOrigin_ = lastPointer_.x;
      }
      if (dragging_) {
        // Where the finger is decides, not what moved the view meanwhile (code may pull it).
        if (ScrollView* sv = dragScroll_.Get()) sv->DragFrom(dragFrom_, p.x - dragOrigin_);
      } else if (Button* b = pressed_.Get()) {
        // Sliding off the button releases it visibly and sliding back presses it again; pressed_
        // itself is kept for the release.
        b->pressed_ = HitButton(p) == b;
      }
      lastPointer_ = p;
      break;
    }
    case UiPointerPhase::Up: {
      Button* b = pressed_.Get();
      bool click = b && !dragging_ && HitButton(p) == b;
      // A tap is for presses that met no usable button, so one release never gives both a click
      // and a tap.
      Ref<ScrollView> tapped = !b && !dragging_ ? dragScroll_ : Ref<ScrollView>();
      if (b) b->pressed_ = false;
      pressed_.Reset();
      dragScroll_.Reset();
      // The gesture is finished before the handlers run, since they may hide elements or start
      // something new.
      pointerDown_ = dragging_ = false;
      if (click) b->Click();
      if (ScrollView* sv = tapped.Get())
        sv->OnTap().Invoke("ScrollView '" + Printable(sv->Owner().Name()) + "' tap", p);
      break;
    }
  }
}

void UiSystem::ScanForHud() {
  needsScan_ = false;
  // Inactive objects are included, so a HUD element hidden from the start is recorded as such and
  // its first showing counts as a change.
  for (RectTransform* rt : engine_->GetScene().AllOf<RectTransform>({.IncludeInactive = true})) {
    if (!rt->Hud) continue;
    bool known = std::any_of(hud_.begin(), hud_.end(),
                             [&](const HudEntry& h) { return h.Element.Get() == rt; });
    if (!known) hud_.push_back({Ref<RectTransform>(rt), rt->Owner().ActiveInHierarchy()});
  }
}

// Emits an event only when the state differs from the recorded one. Changes while a scene unloads
// are ignored, so tearing it down does not look like hiding the HUD.
void UiSystem::HudActivityChanged(RectTransform& rt) {
  if (unloading_ || !rt.Hud) return;
  bool now = rt.Owner().ActiveInHierarchy();
  for (auto& h : hud_) {
    if (h.Element.Get() != &rt) continue;
    if (h.Active != now) {
      h.Active = now;
      engine_->Emit("ui", {{"object", rt.Owner().Name()}, {"active", now}});
    }
    return;
  }
  // First seen now (made at run time, or active since the scene was built): no change yet.
  hud_.push_back({Ref<RectTransform>(&rt), now});
}

void UiSystem::BeginFrame(Engine&) {
  // Scanned before input, so that what a click shows or hides is compared with the state before
  // it.
  if (needsScan_) ScanForHud();
  HandlePointerInput();
}

void UiSystem::EndFrame(Engine& e) {
  if (needsScan_) ScanForHud();
  // Tried each frame until a renderer exists, then added just once.
  if (!drawerAdded_)
    if (Renderer* r = e.GetSystem<Renderer>()) {
      drawerAdded_ = true;
      r->AddOverlay([this](ImDrawList* dl, int w, int h) { Draw(dl, w, h); });
    }
  std::erase_if(hud_, [](const HudEntry& h) { return !h.Element; });
}

void UiSystem::SceneUnloading(Engine&, Scene&) {
  unloading_ = true;
}

void UiSystem::SceneLoaded(Engine&, Scene&) {
  unloading_ = false;
  hud_.clear();
  // The scan waits for the next BeginFrame or EndFrame.
  needsScan_ = true;
  order_.clear();
  items_.clear();
  canvases_.clear();
  cameraObject_.Reset();
  pressed_.Reset();
  dragScroll_.Reset();
  // With the gesture dropped, a pointer still held from the old scene clicks nothing on its
  // release.
  pointerDown_ = dragging_ = false;
}

}  // namespace fm
