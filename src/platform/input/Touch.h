#pragma once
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

class InputSystem : public EngineSystem {
 public:
  void BeginFrame(Engine&) override;
  // Sources are polled in order; each adds its touches.
  void AddSource(TouchSource* source) { sources_.push_back(source); }
  void RemoveSource(TouchSource* source);
  const std::vector<TouchPoint>& Touches() const { return touches_; }

 private:
  std::vector<TouchSource*> sources_;
  std::vector<TouchPoint> touches_;
};

}  // namespace fm
