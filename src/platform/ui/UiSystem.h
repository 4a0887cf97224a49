#pragma once
// Lays out every canvas, hit-tests pointer input, traces HUD objects and draws.
// Layout and hit-testing work headless; drawing goes through ImGui draw lists when a window
// calls Draw() (this header names ImDrawList but does not include ImGui).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/ui/Label.h"
#include "platform/ui/UiGeometry.h"

struct ImDrawList;

namespace fm {

class Button;
class Canvas;
class InputSystem;
class RectTransform;
class ScrollView;
struct SpriteData;

// One thing to draw, in window pixels, in drawing order.
struct UiDrawItem {
  enum class Kind { Box, Circle, Text, Picture, PushClip, PopClip };
  Kind Type = Kind::Box;
  UiRect Rect;
  fm::Color Fill{1, 1, 1, 1};
  float Rounding = 0;  // pixels (boxes)
  fm::Color Outline{0, 0, 0, 0};
  float OutlineWidth = 0;  // pixels
  std::string Text;
  float FontSize = 0;  // pixels
  TextAlignment Align = TextAlignment::Center;
  bool Wrap = false;                  // break lines at the rectangle's width
  unsigned Texture = 0;               // pictures: a GL texture, rows bottom up, tinted by Fill
  const Component* Source = nullptr;  // the element drawn (null for overlays)
  // Text: where its glyphs (and outline) landed in the last Draw, inside the clip; empty
  // until drawn with a font.
  UiRect Drawn;
  bool Glyph = false;  // text: a sprite's glyph, not a label
  bool World = false;  // on a world canvas
};

// A text of the last Draw, as a screenshot shows it.
struct DrawnText {
  std::string Object;  // the element's object name ("" for overlays)
  std::string Text;
  UiRect Rect;  // window pixels: the glyphs and their outline
  fm::Color Fill;
  fm::Color Outline;
  float OutlineWidth;  // pixels
  bool Glyph;          // a sprite's glyph (an icon), not a label
  bool World;          // on a world canvas (follows its object in the scene)
};

enum class UiPointerPhase { Down, Move, Up };

// A control a finger could use, from the last Layout: a shown, enabled and interactable
// button, or a shown scroll view, with what lies over it.
struct UiControl {
  Component* Control = nullptr;  // the Button or ScrollView
  RectTransform* Element = nullptr;
  UiRect Rect;  // window pixels, clipped by enclosing scroll views; never empty
  // The top-most element taking a tap at the rectangle's centre when that is not the control
  // or one of its children (the control is covered there); null when the tap reaches it.
  RectTransform* CoveredBy = nullptr;
};

// Something drawn over every canvas that takes all pointer input and every action while it
// is visible (the publisher services' ad and settings windows).
class UiOverlay {
 public:
  virtual ~UiOverlay() = default;
  virtual bool Visible() const = 0;
  virtual void Paint(std::vector<UiDrawItem>& out, Vec2 window) const = 0;
  virtual void Pointer(UiPointerPhase phase, Vec2 position, Vec2 window) = 0;
  // Where a tap would press a control that acts now (for players made of code), if any.
  virtual std::optional<Vec2> LiveButton(Vec2 /*window*/) const { return std::nullopt; }
  // Presses the control that closes the overlay, as a tap on it would, when one is shown and
  // acts now; not one that gives something up (an ad's skip). True when it did. The "back"
  // action comes here.
  virtual bool PressClose() { return false; }
};

class UiSystem : public EngineSystem {
 public:
  explicit UiSystem(Engine& engine) : engine_(&engine) {}
  static UiSystem* Of(Engine& engine) { return engine.GetSystem<UiSystem>(); }

  // Window size in pixels. Headless runs keep the default portrait 540 x 960.
  void SetWindowSize(Vec2 size) { window_ = size; }
  Vec2 WindowSize() const { return window_; }
  // The window's safe area: what notches, rounded corners and system bars leave clear, as
  // insets from the window's edges in pixels (none unless set). Elements marked SafeArea
  // anchor to it.
  void SetSafeInsets(const UiInsets& insets) { safeInsets_ = insets; }
  const UiInsets& SafeInsets() const { return safeInsets_; }
  // The safe area in window pixels; the insets shrink it no further than to nothing.
  UiRect SafeArea() const;
  // A window shows the UI (set by the first Draw); overlays need one.
  bool HasWindow() const { return hasWindow_; }
  void SetHasWindow(bool on) { hasWindow_ = on; }

  // Pointer input in window pixels, from the window's event loop. Handled at the start of
  // the next frame, in order.
  void PointerDown(Vec2 p) { pending_.push_back({UiPointerPhase::Down, p, {}, false}); }
  void PointerMove(Vec2 p) { pending_.push_back({UiPointerPhase::Move, p, {}, false}); }
  void PointerUp(Vec2 p) { pending_.push_back({UiPointerPhase::Up, p, {}, false}); }
  // An action pressed (a key, a controller button): the top-most button in drawing order
  // that is shown, interactable and has it as its Shortcut is clicked, as a tap clicks it.
  // While an overlay is visible nothing behind it is pressed, and "back" presses the
  // overlay's close control (UiOverlay::PressClose). Handled at the start of the next frame,
  // in order with the pointer input.
  void PressAction(const std::string& action) { pending_.push_back({{}, {}, action, true}); }
  // Handles queued pointer input and actions now (BeginFrame does this).
  void HandlePointerInput();
  // Routes the input system's pointer events and actions here, and lets a press on a button
  // belong to the button rather than become a steering finger.
  void ConnectInput(InputSystem& input);

  // Lays out every active canvas for the window size; rectangles land in the
  // RectTransforms, the drawing order and the display list here.
  void Layout();
  // Elements in drawing order and what was drawn, from the last Layout.
  std::vector<RectTransform*> DrawOrder() const;
  const std::vector<UiDrawItem>& DisplayList() const { return items_; }
  // The texts the last Draw put on screen, in drawing order.
  std::vector<DrawnText> DrawnTexts() const;
  // Writes them to the trace as one `labels` event {window: [w, h], texts: [{object, text,
  // rect: [x0, y0, x1, y1], fill: [r, g, b, a], outline: [r, g, b, a], outlineWidth, glyph,
  // world}]}: what a screenshot of that frame shows, for tools that measure it.
  void TraceDrawnTexts();
  // The element a click at p would reach (the top-most that takes clicks), and its button
  // (null when the top-most is not part of an interactable button). Uses the last Layout.
  RectTransform* HitElement(Vec2 p) const;
  Button* HitButton(Vec2 p) const;
  // The controls on screen, in drawing order (layout and test tools: what could be tapped,
  // what overlaps, what leaves the window).
  std::vector<UiControl> Controls() const;

  // Lays out and draws everything, overlays last, inside an ImGui frame. The system hands
  // this to the engine's Renderer as an overlay drawer at its first frame.
  void Draw(ImDrawList* drawList, int width, int height);

  // The main camera for world canvases. Default: the renderer's main Camera with its shake
  // offset, else the first active object tagged "MainCamera" with a 60-degree view.
  using CameraSource = std::function<std::optional<CameraView>(Engine&)>;
  void SetCameraSource(CameraSource source) { cameraSource_ = std::move(source); }

  // Overlays are held weakly: one goes away with its owner.
  void AddOverlay(const std::shared_ptr<UiOverlay>& overlay);
  // The visible overlay that takes the pointer now; null when none shows.
  std::shared_ptr<UiOverlay> TopOverlay() const;

  // Components tell the system about themselves.
  void CanvasEnabled(Canvas& c, bool on);
  void HudActivityChanged(RectTransform& rt);

  void BeginFrame(Engine& e) override;
  void EndFrame(Engine& e) override;
  void SceneUnloading(Engine& e, Scene& s) override;
  void SceneLoaded(Engine& e, Scene& s) override;

 private:
  struct PendingInput {
    UiPointerPhase Phase = UiPointerPhase::Down;
    Vec2 Position{0, 0};
    std::string Action;
    bool IsAction = false;  // an action, not a pointer
  };
  struct HudEntry {
    Ref<RectTransform> Element;
    bool Active;
  };
  // Maps a point in an element's local units (its pivot at 0) to the canvas.
  struct LocalToCanvas {
    Vec2 Offset{0, 0};  // canvas point of the element's pivot
    Vec2 Scale{1, 1};   // canvas units per local unit
  };
  struct Root {
    Vec2 Origin;  // window pixel of canvas point (0, 0)
    float K;      // window pixels per canvas unit
    bool Screen;  // a screen canvas (the safe area applies)
  };

  void ScanForHud();
  void LayoutCanvas(Canvas& c, const Root& root, Vec2 rootMin, Vec2 rootMax);
  void LayoutNode(RectTransform& rt, const Root& root, Vec2 parentMin, Vec2 parentMax,
                  const LocalToCanvas& parentToCanvas, const UiRect& clip,
                  std::vector<ScrollView*>& scrolls);
  void PaintElement(RectTransform& rt);
  // A sprite in the element's rectangle, the share `fill` of its width drawn from the left.
  void PaintSprite(RectTransform& rt, const SpriteData& d, const fm::Color& colour, float k,
                   float fill);
  void HandlePointer(UiPointerPhase phase, Vec2 p);
  void HandleAction(const std::string& action);
  std::optional<CameraView> MainCamera(Engine& e);
  // The main camera, read once per layout.
  const std::optional<CameraView>& LayoutCamera();

  Engine* engine_;
  Ref<SceneObject> cameraObject_;
  Vec2 window_{540, 960};
  UiInsets safeInsets_;
  Vec2 safeMin_{0, 0}, safeMax_{0, 0};  // the safe area in canvas units, during a layout
  bool hasWindow_ = false;
  std::vector<PendingInput> pending_;
  std::vector<Ref<Canvas>> canvases_;
  std::vector<Ref<RectTransform>> order_;
  uint64_t layouts_ = 0;
  std::vector<UiDrawItem> items_;
  std::vector<std::weak_ptr<UiOverlay>> overlays_;
  CameraSource cameraSource_;
  std::optional<CameraView> layoutCamera_;
  bool layoutCameraRead_ = false;

  std::vector<HudEntry> hud_;
  bool needsScan_ = true;
  bool drawerAdded_ = false;
  bool unloading_ = false;
  bool layingOutWorld_ = false;  // the canvas being laid out is a world canvas

  // The pointer gesture in progress.
  Ref<Button> pressed_;
  Ref<ScrollView> dragScroll_;
  Vec2 pressAt_{0, 0}, lastPointer_{0, 0};
  float dragFrom_ = 0,
        dragOrigin_ = 0;  // the view's position and the pointer's x at the drag's start
  bool pointerDown_ = false, dragging_ = false;
  std::weak_ptr<UiOverlay> pointerOverlay_;
};

}  // namespace fm
