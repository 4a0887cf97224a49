#include "platform/render/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/core/LoadedLibraries.h"
#include "platform/input/SdlInput.h"
#include "platform/render/Renderer.h"

namespace fm {

namespace {

// ImGui's default ranges plus the symbols a game HUD uses (arrows, stars, ticks, shapes).
const ImWchar* GlyphRanges() {
  static const ImWchar ranges[] = {
      0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x2027, 0x2030, 0x203A, 0x20AC,
      0x20AC, 0x2190, 0x21FF, 0x2212, 0x2212, 0x2295, 0x2299, 0x25A0, 0x25FF,
      0x2600, 0x266F, 0x2713, 0x2718, 0x2764, 0x2764, 0x2795, 0x2797, 0,
  };
  return ranges;
}

}  // namespace

Window::Window(const RendererOptions& o) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  // Without a display SDL falls back to drawing off screen: a window nobody sees. Only
  // when asked for by name.
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw std::runtime_error(
        "cannot open a window: no display (set DISPLAY, or SDL_VIDEODRIVER=offscreen to draw "
        "off screen)");
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // One sample: the scene renderer multisamples in a framebuffer of its own once it knows
  // what the renderer is.
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
  const char* title = o.Title.empty() ? "Window" : o.Title.c_str();
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.Width,
                             o.Height, flags);
  if (!window_) Fail(std::string("cannot open a window: ") + SDL_GetError());
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) Fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
  SDL_GL_MakeCurrent(window_, context_);
  if (epoxy_gl_version() < 33) Fail("OpenGL 3.3 is needed");
  if (SDL_GL_SetSwapInterval(o.Vsync ? 1 : 0) != 0 && o.Vsync)
    Log::Warning("vsync is not available: frames are paced by the clock");
  // Controllers are a window's only: headless runs never open the devices.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
    controllers_ = std::make_unique<GameControllers>();
  else
    Log::Warning("no game controllers: ", SDL_GetError());
  RefreshSize();
  InitImGui();
}

Window::~Window() {
  Release();
}

void Window::Fail(const std::string& why) {
  Release();
  throw std::runtime_error(why);
}

void Window::Release() {
  if (controllers_) {
    controllers_.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  if (imGuiReady_) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    imGuiReady_ = false;
  }
  if (ownsImGui_) {
    ImGui::DestroyContext();
    ownsImGui_ = false;
  }
  if (context_) {
    // The GL driver is closed with the context and the display; kept mapped, the leak
    // check at exit names it in its reports.
    if (kAddressSanitizer) KeepLoadedLibrariesMapped();
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
  }
  if (window_) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
}

void Window::InitImGui() {
  // The UI toolkit may have made the context already (to measure text): share it.
  if (!ImGui::GetCurrentContext()) {
    ImGui::CreateContext();
    ownsImGui_ = true;
  }
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  if (io.Fonts->Fonts.empty()) {
    // Large enough that the HUD's big numbers stay sharp; smaller text scales down.
    if (!io.Fonts->AddFontFromFileTTF(FM_FONT_FILE, 48.0f, nullptr, GlyphRanges()))
      io.Fonts->AddFontDefault();
  }
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(window_, context_);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  imGuiReady_ = true;
}

void Window::RefreshSize() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  size_ = Vec2(static_cast<float>(w), static_cast<float>(h));
  touches_.SetScreenSize(size_);
}

std::string Window::Description() const {
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string gl = GlRenderer();
  return std::string(driver ? driver : "?") + ", " + (gl.empty() ? "?" : gl);
}

std::string Window::GlRenderer() const {
  const auto* gl = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return gl ? gl : "";
}

WindowKeys Window::PumpEvents(Engine* engine, InputSystem* input) {
  WindowKeys keys;
  SdlInputTarget target;
  target.Touches = &touches_;
  target.Input = input;
  target.Controllers = controllers_.get();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    target.WindowSize = size_;
    target.UiWantsMouse = ImGui::GetIO().WantCaptureMouse;
    if (FeedSdlInputEvent(e, target)) continue;
    switch (e.type) {
      case SDL_QUIT:
        if (engine) engine->RequestQuit(0);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            RefreshSize();
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN:
            minimised_ = true;
            touches_.ReleaseAll();
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_MAXIMIZED:
            minimised_ = false;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            unfocused_ = true;
            touches_.ReleaseAll();
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            unfocused_ = false;
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_F3) ++keys.F3;
        if (e.key.keysym.sym == SDLK_F12) ++keys.F12;
        break;
      default:
        break;
    }
  }
  // The game counts as hidden while the window is minimised or has lost the focus.
  const bool shown = !minimised_ && !unfocused_;
  if (shown != shown_) {
    shown_ = shown;
    if (input) input->DispatchVisibility(shown);
  }
  // A controller's state is not kept up to date in the background: no steering from it then.
  FeedSdlHeldInput(touches_, shown ? controllers_.get() : nullptr);
  if (engine) touches_.SetFrameSeconds(engine->UnscaledDelta());
  return keys;
}

void Window::DrawableSize(int& width, int& height) const {
  SDL_GL_GetDrawableSize(window_, &width, &height);
}

void Window::BeginUiFrame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
}

int Window::RenderUi() {
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  int cmds = 0;
  for (int i = 0; i < data->CmdListsCount; ++i) cmds += data->CmdLists[i]->CmdBuffer.Size;
  ImGui_ImplOpenGL3_RenderDrawData(data);
  return cmds;
}

bool Window::ReadPixels(std::vector<uint8_t>& rgb, int& w, int& h) const {
  DrawableSize(w, h);
  if (w <= 0 || h <= 0) return false;
  std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL's rows start at the bottom; PNG's at the top.
  rgb.resize(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = &rgba[static_cast<std::size_t>(h - 1 - y) * w * 4];
    uint8_t* dst = &rgb[static_cast<std::size_t>(y) * w * 3];
    for (int x = 0; x < w; ++x) std::memcpy(dst + x * 3, src + x * 4, 3);
  }
  return true;
}

void Window::Present() {
  SDL_GL_SwapWindow(window_);
}

int Window::RefreshRate() const {
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return 60;
}

double FramePacer::Next(const Window* window) {
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  uint64_t now = SDL_GetPerformanceCounter();
  if (last_ == 0) {
    last_ = now;
    return 1.0 / 60.0;
  }
  double elapsed = static_cast<double>(now - last_) / freq;
  if (window) {
    // A blocking vsync already used up the period; this only catches displays that don't
    // block (virtual ones), with a margin so a real vsync never misses its slot.
    double wait = 1.0 / window->RefreshRate() - elapsed - 0.002;
    if (wait > 0) {
      SDL_Delay(static_cast<Uint32>(wait * 1000));
      now = SDL_GetPerformanceCounter();
      elapsed = static_cast<double>(now - last_) / freq;
    }
  }
  last_ = now;
  return std::clamp(elapsed, 0.0, 0.1);
}

}  // namespace fm
