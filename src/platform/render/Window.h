#pragma once
// The OS window: an SDL window with an OpenGL 3.3 core context and ImGui's SDL and OpenGL
// backends. It reads its events into the input system, presents frames and paces free play.
// The renderer owns one when a window is asked for.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/input/DeviceTouchSource.h"

struct SDL_Window;

namespace fm {

class Engine;
class GameControllers;
class InputSystem;
struct RendererOptions;

// Presses since the last pump of the function keys the renderer answers.
struct WindowKeys {
  int F3 = 0;
  int F12 = 0;
};

class Window {
 public:
  // Throws std::runtime_error when there is no display, window or OpenGL 3.3 context.
  explicit Window(const RendererOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  Vec2 Size() const { return size_; }  // window pixels
  bool Minimised() const { return minimised_; }
  DeviceTouchSource& Touches() { return touches_; }
  // The game controllers plugged in; null when SDL has no game-controller support here.
  const GameControllers* Controllers() const { return controllers_.get(); }
  // "x11, llvmpipe (LLVM 15.0.6, 256 bits)": the video driver and the GL renderer.
  std::string Description() const;
  // The context's GL_RENDERER string: "llvmpipe (LLVM 15.0.6, 256 bits)".
  std::string GlRenderer() const;

  // Reads every pending event: touches and pointer to the touch source and the input system
  // (which may be null), keys' and controllers' actions to the input system, controllers
  // plugged in or out, a close to the engine's quit request, minimise and restore to the
  // input system's visibility listeners.
  WindowKeys PumpEvents(Engine* engine, InputSystem* input);

  void DrawableSize(int& width, int& height) const;  // framebuffer pixels
  // An ImGui frame around overlay drawing; Render returns ImGui's draw commands.
  void BeginUiFrame();
  int RenderUi();
  // The back buffer as RGB rows, top first. False when the window has no pixels.
  bool ReadPixels(std::vector<uint8_t>& rgb, int& width, int& height) const;
  void Present();
  int RefreshRate() const;  // Hz of the window's display, 60 when unknown

 private:
  [[noreturn]] void Fail(const std::string& why);
  void Release();
  void InitImGui();
  void RefreshSize();

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  bool ownsImGui_ = false;
  bool imGuiReady_ = false;
  DeviceTouchSource touches_;
  std::unique_ptr<GameControllers> controllers_;
  bool minimised_ = false;
  bool unfocused_ = false;
  bool shown_ = true;  // as last told to the input system
  Vec2 size_{540, 960};
};

// Free play's clock: the real time between calls, at most 0.1 s, waiting out the display's
// refresh period when the window's swap doesn't block on vsync.
class FramePacer {
 public:
  double Next(const Window* window);

 private:
  uint64_t last_ = 0;  // SDL performance counter
};

}  // namespace fm
