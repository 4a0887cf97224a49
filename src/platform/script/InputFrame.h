#pragma once
// What the input layer received in one frame, as the script step
//   {"input": {"touches": [[id, x, y, dx, dy], ...],
//              "events": [["press", id, x, y], ["move", id, x, y], ["release", id, x, y],
//                         ["visible", false], ["action", "back"], ...],
//              "window": [width, height]}}
// (every key may be left out). "action" is a named action pressed (a key, a controller
// button or a script's {"press": NAME}). A recording writes one for each frame with input; the
// runner plays it back as one frame: the touches are that frame's touches, the events reach
// the input system's listeners where a window's events do, and "window" is the size of the
// window the UI was shown in from that frame on (UI hit tests and overlays depend on it).
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/input/Touch.h"

namespace fm {

struct InputFrame {
  // Pixels beyond this (in a position, a delta or a window size) are refused.
  static constexpr double kMaxPixels = 1e6;

  std::vector<TouchPoint> Touches;
  std::vector<InputEvent> Events;
  std::optional<Vec2> Window;

  bool Empty() const { return Touches.empty() && Events.empty() && !Window; }
  // The step {"input": {...}}.
  Value ToStep() const;
  // Reads the step; throws ContentError starting with `where` on a bad value.
  static InputFrame FromStep(const Value& step, const std::string& where);
  // Why a name cannot be an action's ("" when it can): a non-empty string of at most
  // InputAction::kMaxNameLength bytes.
  static std::string BadActionName(const Value& name);
};

}  // namespace fm
