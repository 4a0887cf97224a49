#pragma once
// The frame-time overlay (F3): smoothed times of the whole frame and of its input, physics,
// update and render phases, and the draw counts, in a small corner window.
#include <chrono>

namespace fm {

struct PhaseTimes;
struct RenderStats;

class FrameTimeOverlay {
 public:
  // After every presented frame: the time since the previous one.
  void FrameEnded();
  // Inside an ImGui frame: adds this frame's numbers to the averages and draws them.
  void Draw(const PhaseTimes& phases, const RenderStats& stats);

 private:
  std::chrono::steady_clock::time_point lastFrameEnd_{};
  double frameMs_ = 0, inputMs_ = 0, physicsMs_ = 0, updateMs_ = 0, renderMs_ = 0;
};

}  // namespace fm
