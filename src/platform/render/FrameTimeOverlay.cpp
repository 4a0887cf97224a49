/*
 * Keeps running averages of frame and phase times and prints them in a small ImGui window.
 * FrameEnded measures the whole frame from one call to the next, while Draw takes in the phase
 * times and shows everything, including the frame average that FrameEnded left.
 */
#include "platform/render/FrameTimeOverlay.h"

#include <imgui.h>

#include "platform/core/Engine.h"
#include "platform/render/Renderer.h"

namespace fm {

namespace {
// An average of 0 means no sample yet, so the first value is taken whole. After that each value
// weighs a tenth: 10 followed by 20 gives 11.
void Smooth(double& average, double value) {
  average = average == 0 ? value : average * 0.9 + value * 0.1;
}
}  // namespace

void FrameTimeOverlay::FrameEnded() {
  auto now = std::chrono::steady_clock::now();
  // A default time point marks the first call, which has no earlier frame to measure from.
  if (lastFrameEnd_ != std::chrono::steady_clock::time_point{})
    Smooth(frameMs_, std::chrono::duration<double, std::milli>(now - lastFrameEnd_).count());
  lastFrameEnd_ = now;
}

void FrameTimeOverlay::Draw(const PhaseTimes& p, const RenderStats& stats) {
  Smooth(inputMs_, p.Input * 1000);
  Smooth(physicsMs_, p.Physics * 1000);
  Smooth(updateMs_, p.Update * 1000);
  Smooth(renderMs_, stats.RenderSeconds * 1000);
  ImGui::SetNextWindowPos(ImVec2(8, 8));
  ImGui::SetNextWindowBgAlpha(0.6f);
  ImGui::Begin("frame", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  ImGui::SetWindowFontScale(0.4f);
  // Until two frames have ended the average is still 0, so this avoids dividing by it.
  double fps = frameMs_ > 0 ? 1000.0 / frameMs_ : 0;
  ImGui::Text("frame   %6.2f ms  (%.0f fps)", frameMs_, fps);
  ImGui::Text("input   %6.2f ms", inputMs_);
  ImGui::Text("physics %6.2f ms", physicsMs_);
  ImGui::Text("update  %6.2f ms", updateMs_);
  ImGui::Text("render  %6.2f ms", renderMs_);
  ImGui::Text("draws %d + %d ui, %zu instances (%zu unseen)", stats.SceneDrawCalls,
              stats.OverlayDrawCalls, stats.Instances, stats.Culled);
  ImGui::End();
}

}  // namespace fm
