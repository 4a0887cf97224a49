#pragma once
// Touches from the window's devices: fingers, a held left mouse button (one finger), the
// left/right arrow keys (a steady one-finger drag) and game controllers' steering (the same
// drag, scaled). Fed by the window's event loop; knows nothing of SDL so tests can drive it.
// The keys' drag crosses the same share of the window's width in the same time at any size and
// frame rate, as a finger's steering does.
#include <cstdint>
#include <vector>

#include "platform/input/Touch.h"

namespace fm {

class DeviceTouchSource : public TouchSource {
 public:
  // The keys' drag: this many pixels a frame in a window this wide at this frame time.
  static constexpr float kArrowPixelsPerFrame = 12;
  static constexpr float kArrowReferenceWidth = 540;
  static constexpr float kArrowReferenceFrame = 1.0f / 60;
  static constexpr float kLongestFrame = 0.1f;  // a longer frame (a hitch) drags no further
  static constexpr int kMouseFingerId = 0;
  static constexpr int kArrowFingerId = -1;

  // Window pixels; the arrow drag starts from the lower middle of this size.
  void SetScreenSize(Vec2 size) { screen_ = size; }
  // The real time the coming frame covers (the window's loop gives it each frame).
  void SetFrameSeconds(float seconds);

  // A claimed press (one the UI took) is tracked, so its moves and release still reach
  // pointer listeners, but it is never reported as a touch.
  void FingerDown(int64_t deviceFinger, Vec2 position, bool claimed = false);
  void FingerMove(int64_t deviceFinger, Vec2 position);
  void FingerUp(int64_t deviceFinger);
  void MouseDown(Vec2 position, bool claimed = false);
  void MouseMove(Vec2 position);
  void MouseUp();
  void SetArrowKeys(bool left, bool right);
  // The controllers' steering, -1 to 1: that share of the arrow keys' drag, while no arrow
  // key is held.
  void SetControllerSteer(float share);
  // The touch id a device finger got when it went down; -1 when it is not down.
  int FingerIdOf(int64_t deviceFinger) const;
  // Everything released (the window lost focus).
  void ReleaseAll();

  // Fingers by id, then the mouse, then the arrow or controller drag (only while nothing else
  // touches).
  void Poll(std::vector<TouchPoint>& out) override;

 private:
  struct Contact {
    int64_t Device = 0;
    int FingerId = 0;
    Vec2 Position{0, 0};
    Vec2 Polled{0, 0};  // where the previous frame saw it
    bool Claimed = false;
  };
  int FreeFingerId() const;

  Vec2 screen_{540, 960};
  std::vector<Contact> fingers_;
  bool mouseDown_ = false;
  Contact mouse_;
  int arrow_ = 0;  // -1 left, +1 right
  float controller_ = 0;
  float frameSeconds_ = kArrowReferenceFrame;
  bool arrowActive_ = false;
  Vec2 arrowPosition_{0, 0};
};

}  // namespace fm
