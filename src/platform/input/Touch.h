#pragma once
#include <functional>
#include <vector>

#include "platform/core/Engine.h"

namespace fm {

struct TouchPoint {
  int FingerId = 0;
  Vec2 Position{0, 0};       // window pixels, +x right, +y down
  Vec2 DeltaPosition{0, 0};  // movement since the previous frame
};

// The touches of this frame, read once at its start from the active source.
class Touch {
 public:
  static int Count();
  static TouchPoint Get(int index);
};

// Where touches come from: a script, or (in a window) fingers, the mouse and the arrow keys.
class TouchSource {
 public:
  virtual ~TouchSource() = default;
  virtual void Poll(std::vector<TouchPoint>& out) = 0;
};

// A script's fingers: K touches, each moving by a fixed delta per frame.
class ScriptedTouchSource : public TouchSource {
 public:
  void Set(int count, Vec2 deltaPerFrame);
  void Clear() { Set(0, Vec2(0)); }
  void Poll(std::vector<TouchPoint>& out) override;

 private:
  int count_ = 0;
  Vec2 delta_{0, 0};
  std::vector<Vec2> positions_;
};

// Presses, moves and releases of a pointer (finger or mouse) in window pixels, as they
// happen: what UI buttons listen to. Moves come with or without a press.
enum class PointerPhase { Press, Move, Release };
struct PointerEvent {
  PointerPhase Phase = PointerPhase::Press;
  int PointerId = 0;  // 0 for the mouse, 1 + finger index for fingers
  Vec2 Position{0, 0};
};

class InputSystem : public EngineSystem {
 public:
  using PointerListener = std::function<void(const PointerEvent&)>;
  using VisibilityListener = std::function<void(bool visible)>;

  void BeginFrame(Engine&) override;
  // Sources are polled in order; each adds its touches.
  void AddSource(TouchSource* source) { sources_.push_back(source); }
  void RemoveSource(TouchSource* source);
  const std::vector<TouchPoint>& Touches() const { return touches_; }

  // Runs at the start of each frame before the sources are polled (the window's event
  // loop), so touches are fresh whatever order the systems were added in.
  void SetEventPump(std::function<void()> pump) { pump_ = std::move(pump); }

  // Listeners stay until removed by the id they were given.
  int AddPointerListener(PointerListener listener);
  void RemovePointerListener(int id);
  void DispatchPointer(const PointerEvent& e);

  // Whether a press at this window point belongs to something other than the game's touches
  // (a UI button): such a press still reaches pointer listeners but is not a touch.
  void SetPressClaim(std::function<bool(Vec2)> claim) { claim_ = std::move(claim); }
  bool PressClaimed(Vec2 position) const { return claim_ && claim_(position); }

  // The window was minimised (false) or restored (true).
  int AddVisibilityListener(VisibilityListener listener);
  void RemoveVisibilityListener(int id);
  void DispatchVisibility(bool visible);

 private:
  template <class F>
  struct Listener {
    int Id;
    F Call;
  };
  std::vector<TouchSource*> sources_;
  std::vector<TouchPoint> touches_;
  std::function<void()> pump_;
  std::function<bool(Vec2)> claim_;
  std::vector<Listener<PointerListener>> pointerListeners_;
  std::vector<Listener<VisibilityListener>> visibilityListeners_;
  int nextListener_ = 1;
};

}  // namespace fm
