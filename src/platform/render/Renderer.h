#pragma once
// The window and everything drawn in it: the 3D scene (instanced by mesh), then overlays
// (UI, ad screens) through ImGui draw lists, then the frame-time overlay. Without a window
// it still answers projection questions (screen size, view offset) for headless runs. The
// parts: Window (the OS window, events, pacing), SceneRenderer (the 3D scene) and
// FrameTimeOverlay.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/OutputGuard.h"
#include "platform/core/Template.h"
#include "platform/render/DrawList.h"
#include "platform/render/FrameTimeOverlay.h"
#include "platform/render/RenderPath.h"
#include "platform/render/Thumbnail.h"
#include "platform/render/Window.h"

struct ImDrawList;

namespace fm {

class InputSystem;
class SceneRenderer;

struct RendererOptions {
  bool Window = false;  // open a window with an OpenGL 3.3 core context
  int Width = 540;      // window pixels
  int Height = 960;
  bool Vsync = true;
  // Multisampling: 0, 2, 4 or 8 samples, or kAutoMsaa: 4 on hardware, none on a software
  // renderer (RenderPath.h). Lowered to what the renderer has.
  int Msaa = kAutoMsaa;
  std::string Title;                            // empty: "Window"
  std::filesystem::path ScreenshotDir;          // where F12 writes; empty: the working dir
  std::string ScreenshotPrefix = "screenshot";  // F12 writes <prefix>-<date>-<time>.png
  std::shared_ptr<const OutputGuard> Outputs;   // where screenshots must not go (null: no limit)
};

struct RenderStats {
  int SceneDrawCalls = 0;    // instanced draws of the scene
  int OverlayDrawCalls = 0;  // ImGui's draw commands
  int Batches = 0;
  std::size_t Instances = 0;
  std::size_t Culled = 0;    // instances left out as unseen (outside the view, past the fog)
  double RenderSeconds = 0;  // CPU time of the last frame's drawing and swap
};

class Renderer : public EngineSystem {
 public:
  using OverlayDrawer = std::function<void(ImDrawList*, int width, int height)>;

  // Throws std::runtime_error when a window was asked for and cannot be opened.
  explicit Renderer(RendererOptions options = {});
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The current engine's renderer, or nullptr.
  static Renderer* Find();

  bool HasWindow() const;
  // "x11, llvmpipe (LLVM 15.0.6, 256 bits), no MSAA": where the frames go, for reports.
  std::string DeviceDescription() const;
  // How frames are drawn on this window's renderer (a default path without a window).
  const RenderPath& Path() const { return path_; }
  Vec2 ScreenSize() const;  // window pixels
  bool Minimised() const;

  // Window events feed the input system's touches, pointer and visibility listeners. The
  // input system then runs the event loop at the start of every frame.
  void ConnectInput(InputSystem& input);

  // A shake offset in the main camera's own space, applied to the rendered view only (and to
  // world-to-screen, so labels stay on their objects).
  void SetViewOffset(const Vec3& position, const Vec3& eulerDegrees);
  const Vec3& ViewOffsetPosition() const { return offsetPosition_; }
  const Vec3& ViewOffsetEuler() const { return offsetEuler_; }

  // Called after the 3D scene, in ascending order, with ImGui's background draw list for the
  // whole window (window pixels). The ImGui context is current while they run.
  int AddOverlay(OverlayDrawer drawer, int order = 0);
  void RemoveOverlay(int id);

  // Draws the current state again and writes it as a PNG. Empty on success, else why not (no
  // window, or the file can't be written: with the system's reason).
  std::string SaveScreenshot(const std::filesystem::path& png);

  // A picture of the template's model (Thumbnail.h), drawn the first time it is asked for and
  // kept for the renderer's life: at the model's own proportions (PictureSize) within
  // kThumbnailWidth x kThumbnailHeight pixels, the model filling it less kThumbnailMargin of
  // each side, so that a picture fitted into a rectangle shows the model as large as it fits.
  // Null without a window or when the template draws nothing.
  static constexpr int kThumbnailWidth = 288, kThumbnailHeight = 192;
  static constexpr float kThumbnailMargin = 0.01f;
  const Thumbnail* TemplateThumbnail(const Template& t);

  // Free play: waits as the display needs (only when vsync doesn't block the swap) and
  // returns the real time since the previous call, at most 0.1 s, for Engine::Step(delta).
  double PaceFrame();

  // Benchmarks: with drawing off, frames skip all GL work and the swap; with the scene off,
  // they clear, draw the overlays and swap.
  void SetDrawingEnabled(bool on) { drawing_ = on; }
  void SetSceneDrawn(bool on) { sceneDrawn_ = on; }
  // Draws on another path than the one chosen (benchmarks compare them in one run); its MSAA
  // is lowered to what the renderer has.
  void SetPath(const RenderPath& path);
  void SetStatsVisible(bool on) { statsVisible_ = on; }
  bool StatsVisible() const { return statsVisible_; }
  const RenderStats& LastStats() const { return stats_; }
  // What the last frame drew.
  const DrawList& LastDrawList() const { return drawList_; }

  void BeginFrame(Engine& engine) override;
  void EndFrame(Engine& engine) override;

 private:
  struct Picture {
    Template Source;                   // kept, so its prototype's address stays its own
    std::unique_ptr<Thumbnail> Drawn;  // null: it draws nothing
  };
  struct Overlay {
    int Id;
    int Order;
    OverlayDrawer Draw;
  };
  void PumpEvents();
  void Draw(Engine& engine);
  void DrawOverlays(Engine& engine);
  std::filesystem::path TimestampedScreenshot() const;
  const OutputGuard& Outputs() const;

  RendererOptions options_;
  // With a window only. The scene renderer's GL objects go before the window's context.
  std::unique_ptr<Window> window_;
  std::unique_ptr<SceneRenderer> scene_;
  FrameTimeOverlay frameTimes_;
  FramePacer pacer_;
  InputSystem* input_ = nullptr;
  DrawList drawList_;
  RenderStats stats_;
  std::vector<Overlay> overlays_;
  std::vector<Picture> pictures_;
  int nextOverlay_ = 1;
  Vec3 offsetPosition_{0, 0, 0};
  Vec3 offsetEuler_{0, 0, 0};
  RenderPath path_;
  bool drawing_ = true;
  bool sceneDrawn_ = true;
  bool statsVisible_ = false;
  bool screenshotRequested_ = false;
  uint64_t pumpedFrame_ = ~0ull;
};

}  // namespace fm
