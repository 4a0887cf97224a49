/*
 * Runs a frame from window events to the swap, and keeps the overlays, thumbnails and screenshots
 * that go with it. BeginFrame makes sure events were read; EndFrame calls Draw, which builds the
 * draw list, hands it to the scene renderer and then runs the overlays, and after that takes a
 * requested screenshot and presents. SaveScreenshot goes through the same Draw outside the frame
 * loop. Without a window, window_ and scene_ both stay null, so the public methods test for that
 * before touching either.
 */
#include "platform/render/Renderer.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/Screenshot.h"

namespace fm {

Renderer::Renderer(RendererOptions options) : options_(std::move(options)) {
  if (!options_.Window) return;
  // The window comes first because it brings the GL context: building the scene renderer compiles
  // shaders and MaxSamples queries GL, and both need that context current.
  window_ = std::make_unique<Window>(options_);
  scene_ = std::make_unique<SceneRenderer>();
  const std::string gl = window_->GlRenderer();
  path_ = ChooseRenderPath(gl, options_.Msaa, SceneRenderer::MaxSamples());
  scene_->SetPath(path_.Msaa, path_.PlainShading);
  Log::Info(DescribeRenderPath(gl, path_));
}

// The pictures hold bare texture names, which no destructor frees, so they are deleted here
// through scene_. The members then go in reverse order of declaration, scene_ before window_.
Renderer::~Renderer() {
  // The input system may already be gone (systems die together): only forget about it.
  input_ = nullptr;
  // The textures go while the window's context is still there.
  if (scene_)
    for (const Picture& p : pictures_)
      if (p.Drawn) scene_->DeleteTexture(p.Drawn->Texture);
}

const Thumbnail* Renderer::TemplateThumbnail(const Template& t) {
  if (!window_ || !t) return nullptr;
  for (const Picture& p : pictures_)
    if (p.Source == t) return p.Drawn.get();
  // The entry is added before anything is drawn, so a template that turns out to draw nothing
  // stays in the list with a null Drawn, and the loop above answers for it from then on.
  Picture& p = pictures_.emplace_back(Picture{t, nullptr});
  Engine* engine = Engine::CurrentOrNull();
  if (!engine) return nullptr;
  DrawList list;
  CollectTemplateMeshes(*engine, t, list);
  const Vec2 size = PictureSize(list, kThumbnailDirection, Vec2(kThumbnailWidth, kThumbnailHeight));
  std::optional<CameraMatrices> view =
      FrameDrawList(list, kThumbnailDirection, size, kThumbnailMargin);
  if (!view) return nullptr;
  // Lit from over the viewer's shoulder, without fog: the model as it looks close up in
  // daylight, whatever the level's sky.
  SceneSettings light;
  light.fog = false;
  // The fog colour counts even with fog off: DrawInto clears to it and SetUniforms mixes a
  // twentieth of it into the ground light. Black, with DrawPicture's clear alpha of 0, leaves the
  // background fully transparent.
  light.fogColor = {0, 0, 0, 1};
  light.lightDirection = glm::normalize(kThumbnailDirection + Vec3(0.6f, -0.4f, 0.3f));
  auto drawn = std::make_unique<Thumbnail>();
  drawn->Width = static_cast<int>(size.x);
  drawn->Height = static_cast<int>(size.y);
  drawn->Texture =
      scene_->DrawPicture(list, *view, light, drawn->Width, drawn->Height, drawn->Rgba);
  if (!drawn->Texture) return nullptr;
  p.Drawn = std::move(drawn);
  return p.Drawn.get();
}

Renderer* Renderer::Find() {
  Engine* e = Engine::CurrentOrNull();
  return e ? e->GetSystem<Renderer>() : nullptr;
}

bool Renderer::HasWindow() const {
  return window_ != nullptr;
}

std::string Renderer::DeviceDescription() const {
  if (!window_) return "no window";
  // Asked of the scene renderer and not of path_, because it can turn MSAA off by itself when the
  // multisampled framebuffer can't be made.
  const int msaa = scene_->Msaa();
  return window_->Description() + ", " + (msaa > 0 ? std::to_string(msaa) + "x MSAA" : "no MSAA");
}

Vec2 Renderer::ScreenSize() const {
  if (window_) return window_->Size();
  return Vec2(static_cast<float>(options_.Width), static_cast<float>(options_.Height));
}

bool Renderer::Minimised() const {
  return window_ && window_->Minimised();
}

void Renderer::SetPath(const RenderPath& path) {
  if (!scene_) return;
  path_ = path;
  scene_->SetPath(std::clamp(path.Msaa, 0, SceneRenderer::MaxSamples()), path.PlainShading);
  // Read back after the clamp, so Path() tells what is in force. CoarseMeshes isn't passed on:
  // Draw reads it from path_ when it builds the list.
  path_.Msaa = scene_->Msaa();
}

void Renderer::ConnectInput(InputSystem& input) {
  input_ = &input;
  if (!window_) return;
  input.AddSource(&window_->Touches());
  // The pump captures this, so it may run only while the renderer lives.
  input.SetEventPump([this] { PumpEvents(); });
}

void Renderer::SetViewOffset(const Vec3& position, const Vec3& eulerDegrees) {
  offsetPosition_ = position;
  offsetEuler_ = eulerDegrees;
}

int Renderer::AddOverlay(OverlayDrawer drawer, int order) {
  overlays_.push_back(Overlay{nextOverlay_, order, std::move(drawer)});
  // A stable sort keeps overlays of equal order in the order they were added, so the later one
  // draws on top.
  std::stable_sort(overlays_.begin(), overlays_.end(),
                   [](const Overlay& a, const Overlay& b) { return a.Order < b.Order; });
  return nextOverlay_++;
}

void Renderer::RemoveOverlay(int id) {
  overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(),
                                 [&](const Overlay& o) { return o.Id == id; }),
                  overlays_.end());
}

void Renderer::BeginFrame(Engine& engine) {
  // Without a connected input system the window still needs its events read.
  if (window_ && pumpedFrame_ != engine.Frame()) PumpEvents();
}

void Renderer::PumpEvents() {
  Engine* engine = Engine::CurrentOrNull();
  if (engine) pumpedFrame_ = engine->Frame();
  WindowKeys keys = window_->PumpEvents(engine, input_);
  // Two presses within one pump cancel out, so only an odd count flips the overlay.
  if (keys.F3 % 2) statsVisible_ = !statsVisible_;
  if (keys.F12) screenshotRequested_ = true;
}

void Renderer::Draw(Engine& engine) {
  auto start = std::chrono::steady_clock::now();
  Camera* cam = Camera::Main();
  CameraMatrices view;
  if (cam) view = cam->View(window_->Size(), offsetPosition_, offsetEuler_);
  const SceneSettings& settings = engine.GetScene().Settings();
  if (!sceneDrawn_) {
    drawList_.Clear();
  } else if (cam) {
    DrawView seen = MakeDrawView(view, settings);
    seen.AllCoarse = path_.CoarseMeshes;
    drawList_.Build(engine.GetScene(), seen);
  } else {
    // Without a camera the scene renderer gets a null view and only clears, yet the list is still
    // built, so the batch and instance counts and LastDrawList stay filled.
    drawList_.Build(engine.GetScene());
  }
  int w = 0, h = 0;
  // The viewport is in drawable pixels, while the camera and the overlays work in window pixels
  // from Size().
  window_->DrawableSize(w, h);
  stats_.SceneDrawCalls = scene_->Draw(drawList_, cam ? &view : nullptr, settings, w, h);
  stats_.Batches = static_cast<int>(drawList_.Batches().size());
  stats_.Instances = drawList_.InstanceCount();
  stats_.Culled = drawList_.CulledCount();
  DrawOverlays(engine);
  // The clock stops before EndFrame presents, so a wait in the swap isn't counted.
  stats_.RenderSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Renderer::DrawOverlays(Engine& engine) {
  window_->BeginUiFrame();
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  Vec2 size = window_->Size();
  int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
  auto overlays = overlays_;  // a drawer may remove itself
  for (const Overlay& o : overlays) {
    // An exception must not leave here: the remaining drawers still run, and RenderUi still closes
    // the frame that BeginUiFrame opened. As the loop walks a copy, an overlay removed by an
    // earlier drawer is still called this once.
    try {
      o.Draw(bg, w, h);
    } catch (const std::exception& e) {
      Log::Error("overlay drawer threw: ", e.what());
    }
  }
  if (statsVisible_) frameTimes_.Draw(engine.LastPhaseTimes(), stats_);
  stats_.OverlayDrawCalls = window_->RenderUi();
}

void Renderer::EndFrame(Engine& engine) {
  if (!window_) return;
  if (window_->Minimised()) {
    // Nothing to show: don't spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    return;
  }
  if (!drawing_) return;
  Draw(engine);
  if (screenshotRequested_) {
    // Cleared before the attempt, so a write that fails is logged once and not tried again each
    // frame.
    screenshotRequested_ = false;
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    auto path = TimestampedScreenshot();
    // Read before Present, since the back buffer's content is undefined after a swap.
    if (window_->ReadPixels(rgb, w, h)) {
      // The screenshot folder is the application's own: made when first used.
      std::error_code ec;
      if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
      std::string err = WritePng(path, w, h, rgb, Outputs());
      if (err.empty())
        Log::Info("screenshot: ", path.string());
      else
        Log::Error("screenshot: ", err);
    }
  }
  window_->Present();
  frameTimes_.FrameEnded();
}

double Renderer::PaceFrame() {
  return pacer_.Next(window_.get());
}

std::filesystem::path Renderer::TimestampedScreenshot() const {
  return options_.ScreenshotDir /
         ScreenshotName(options_.ScreenshotPrefix, std::chrono::system_clock::now());
}

std::string Renderer::SaveScreenshot(const std::filesystem::path& png) {
  if (!window_) return "a screenshot needs a window";
  Engine* engine = Engine::CurrentOrNull();
  if (!engine) return "a screenshot needs a running engine";
  // Draws without presenting, so nothing new is shown, but the overlay drawers run once more and
  // the stats are overwritten.
  Draw(*engine);
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (!window_->ReadPixels(rgb, w, h)) return "the window has no pixels";
  return WritePng(png, w, h, rgb, Outputs());
}

const OutputGuard& Renderer::Outputs() const {
  // Static, so that the reference returned stays valid after the call.
  static const OutputGuard kNone;
  return options_.Outputs ? *options_.Outputs : kNone;
}

}  // namespace fm
