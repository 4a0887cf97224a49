#include "platform/render/Renderer.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "platform/input/DeviceTouchSource.h"
#include "platform/input/SdlInput.h"
#include "platform/render/Camera.h"
#include "platform/render/Screenshot.h"

namespace fm {

namespace {

using Clock = std::chrono::steady_clock;

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iEmissive;
uniform mat4 uViewProj;
uniform vec3 uEye;
out vec3 vNormal;
out vec3 vWorld;
out vec3 vLocal;
out vec4 vColor;
out vec3 vEmissive;
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPos, 1.0);
  // The cofactor matrix: inverse-transpose up to scale, right under non-uniform scale.
  mat3 m = mat3(model);
  vec3 n = cross(m[1], m[2]) * aNormal.x + cross(m[2], m[0]) * aNormal.y +
           cross(m[0], m[1]) * aNormal.z;
  vNormal = dot(m[0], cross(m[1], m[2])) < 0.0 ? -n : n;
  vWorld = world.xyz;
  vLocal = aPos;
  vColor = iColor;
  vEmissive = iEmissive.rgb;
  gl_Position = uViewProj * world;
}
)";

const char* kFragmentShader = R"(#version 330 core
in vec3 vNormal;
in vec3 vWorld;
in vec3 vLocal;
in vec4 vColor;
in vec3 vEmissive;
uniform vec3 uEye;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uFogColor;
uniform vec3 uFog;  // start, end, on
uniform int uMode;  // 0 lit, 1 blob shadow
out vec4 oColor;
void main() {
  float dist = length(vWorld - uEye);
  float fog = uFog.z * clamp((dist - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
  if (uMode == 1) {
    float r = length(vLocal.xz) / 5.0;
    float a = vColor.a * (1.0 - smoothstep(0.25, 1.0, r)) * (1.0 - fog);
    oColor = vec4(0.0, 0.0, 0.0, a);
    return;
  }
  vec3 n = normalize(vNormal);
  vec3 l = -normalize(uLightDir);
  // Wrapped diffuse keeps the dark side soft; the hemisphere term tints by facing.
  float wrap = clamp((dot(n, l) + 0.35) / 1.35, 0.0, 1.0);
  vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
  vec3 v = normalize(uEye - vWorld);
  float rim = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 3.0) * 0.12;
  vec3 h = normalize(l + v);
  float shine = pow(clamp(dot(n, h), 0.0, 1.0), 32.0) * 0.12;
  vec3 c = vColor.rgb * (ambient + uLightColor * wrap * 0.8) + (rim + shine) * uLightColor;
  c += vEmissive;
  oColor = vec4(mix(c, uFogColor, fog), vColor.a);
}
)";

GLuint Compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    throw std::runtime_error(std::string("shader: ") + log);
  }
  return s;
}

GLuint Link(const char* vs, const char* fs) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    glDeleteProgram(p);
    throw std::runtime_error(std::string("shader link: ") + log);
  }
  return p;
}

// Coarse meshes serve units, which are small on a phone screen: a thousand of them must stay
// cheap even on a software rasteriser.
MeshData RenderMesh(PrimitiveMesh m, Detail level) {
  bool fine = level == Detail::Fine;
  switch (m) {
    case PrimitiveMesh::Sphere:
      return fine ? MakeSphere(20, 12) : MakeSphere(10, 6);
    case PrimitiveMesh::Cylinder:
      return MakeCylinder(fine ? 20 : 10);
    case PrimitiveMesh::Capsule:
      return fine ? MakeCapsule(20, 4) : MakeCapsule(10, 2);
    default:
      return MakePrimitive(m);
  }
}

Vec3 Rgb(const Color& c) {
  return Vec3(c.r, c.g, c.b);
}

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

struct Renderer::Gpu {
  struct MeshBuffers {
    GLuint Vao = 0, Vbo = 0, Ebo = 0;
    GLsizei Count = 0;
  };

  SDL_Window* Window = nullptr;
  SDL_GLContext Context = nullptr;
  bool OwnsImGui = false;
  bool ImGuiReady = false;
  GLuint Program = 0;
  GLint UViewProj = -1, UEye = -1, ULightDir = -1, ULightColor = -1, USky = -1, UGround = -1,
        UFogColor = -1, UFog = -1, UMode = -1;
  MeshBuffers Meshes[DrawList::kMeshCount][DrawList::kDetailCount];
  GLuint InstanceVbo = 0;
  std::size_t InstanceCapacity = 0;
  std::vector<InstanceData> Staging;
  DeviceTouchSource Touches;
  bool Minimised = false;
  Vec2 Size{540, 960};
  // Smoothed numbers for the frame-time overlay.
  Clock::time_point LastFrameEnd{};
  double FrameMs = 0, InputMs = 0, PhysicsMs = 0, UpdateMs = 0, RenderMs = 0;

  explicit Gpu(const RendererOptions& o) {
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
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, o.Samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, std::max(0, o.Samples));
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    Window = SDL_CreateWindow(o.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              o.Width, o.Height, flags);
    if (!Window) {
      // No multisampling on this display: plain edges rather than no window.
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
      Window = SDL_CreateWindow(o.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                o.Width, o.Height, flags);
    }
    if (!Window) Fail(std::string("cannot open a window: ") + SDL_GetError());
    Context = SDL_GL_CreateContext(Window);
    if (!Context) Fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(Window, Context);
    if (epoxy_gl_version() < 33) Fail("OpenGL 3.3 is needed");
    if (SDL_GL_SetSwapInterval(o.Vsync ? 1 : 0) != 0 && o.Vsync)
      Log::Warning("vsync is not available: frames are paced by the clock");
    RefreshSize();
    Program = Link(kVertexShader, kFragmentShader);
    UViewProj = glGetUniformLocation(Program, "uViewProj");
    UEye = glGetUniformLocation(Program, "uEye");
    ULightDir = glGetUniformLocation(Program, "uLightDir");
    ULightColor = glGetUniformLocation(Program, "uLightColor");
    USky = glGetUniformLocation(Program, "uSky");
    UGround = glGetUniformLocation(Program, "uGround");
    UFogColor = glGetUniformLocation(Program, "uFogColor");
    UFog = glGetUniformLocation(Program, "uFog");
    UMode = glGetUniformLocation(Program, "uMode");
    glGenBuffers(1, &InstanceVbo);
    for (int i = 0; i < DrawList::kMeshCount; ++i)
      for (int d = 0; d < DrawList::kDetailCount; ++d)
        Upload(Meshes[i][d], RenderMesh(PrimitiveMesh(i), Detail(d)));
    InitImGui();
  }

  [[noreturn]] void Fail(const std::string& why) {
    Release();
    throw std::runtime_error(why);
  }

  ~Gpu() { Release(); }

  void Release() {
    if (ImGuiReady) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGuiReady = false;
    }
    if (OwnsImGui) {
      ImGui::DestroyContext();
      OwnsImGui = false;
    }
    if (Context) {
      for (auto& levels : Meshes)
        for (auto& m : levels) {
          glDeleteVertexArrays(1, &m.Vao);
          glDeleteBuffers(1, &m.Vbo);
          glDeleteBuffers(1, &m.Ebo);
        }
      glDeleteBuffers(1, &InstanceVbo);
      glDeleteProgram(Program);
      SDL_GL_DeleteContext(Context);
      Context = nullptr;
    }
    if (Window) {
      SDL_DestroyWindow(Window);
      Window = nullptr;
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
  }

  void InitImGui() {
    // The UI toolkit may have made the context already (to measure text): share it.
    if (!ImGui::GetCurrentContext()) {
      ImGui::CreateContext();
      OwnsImGui = true;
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
    ImGui_ImplSDL2_InitForOpenGL(Window, Context);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    ImGuiReady = true;
  }

  void RefreshSize() {
    int w = 0, h = 0;
    SDL_GetWindowSize(Window, &w, &h);
    Size = Vec2(static_cast<float>(w), static_cast<float>(h));
    Touches.SetScreenSize(Size);
  }

  void Upload(MeshBuffers& m, const MeshData& d) {
    std::vector<float> v;
    v.reserve(d.Positions.size() * 6);
    for (std::size_t i = 0; i < d.Positions.size(); ++i) {
      const auto &p = d.Positions[i], &n = d.Normals[i];
      v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    }
    glGenVertexArrays(1, &m.Vao);
    glGenBuffers(1, &m.Vbo);
    glGenBuffers(1, &m.Ebo);
    glBindVertexArray(m.Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.Vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.Ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(d.Indices.size() * sizeof(uint32_t)), d.Indices.data(),
                 GL_STATIC_DRAW);
    for (GLuint a = 2; a <= 7; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    m.Count = static_cast<GLsizei>(d.Indices.size());
  }

  // Every batch's instances in one buffer, uploaded once per frame.
  void UploadInstances(const DrawList& list) {
    Staging.clear();
    for (const DrawBatch* b : list.Batches())
      Staging.insert(Staging.end(), b->Instances.begin(), b->Instances.end());
    glBindBuffer(GL_ARRAY_BUFFER, InstanceVbo);
    std::size_t bytes = Staging.size() * sizeof(InstanceData);
    if (bytes > InstanceCapacity) {
      InstanceCapacity = std::max<std::size_t>(bytes * 3 / 2, 64 * 1024);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(InstanceCapacity), nullptr,
                   GL_STREAM_DRAW);
    } else {
      // Orphan last frame's storage so the driver need not wait for it.
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(InstanceCapacity), nullptr,
                   GL_STREAM_DRAW);
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), Staging.data());
  }

  int DrawScene(const DrawList& list, const CameraMatrices* view, const SceneSettings& s) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(Window, &w, &h);
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(s.fogColor.r, s.fogColor.g, s.fogColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!view || list.Batches().empty()) return 0;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The view mirrors z, which turns our counter-clockwise outside faces clockwise on screen.
    glFrontFace(GL_CW);
    glEnable(GL_MULTISAMPLE);
    glUseProgram(Program);
    glUniformMatrix4fv(UViewProj, 1, GL_FALSE, &view->ViewProjection[0][0]);
    glUniform3fv(UEye, 1, &view->Position[0]);
    Vec3 light =
        glm::length(s.lightDirection) > 1e-6f ? glm::normalize(s.lightDirection) : Vec3(0, -1, 0);
    glUniform3fv(ULightDir, 1, &light[0]);
    Vec3 lc = Rgb(s.lightColor), amb = Rgb(s.ambient);
    glUniform3fv(ULightColor, 1, &lc[0]);
    Vec3 sky = amb * 1.1f, ground = amb * 0.55f + Rgb(s.fogColor) * 0.05f;
    glUniform3fv(USky, 1, &sky[0]);
    glUniform3fv(UGround, 1, &ground[0]);
    Vec3 fogColor = Rgb(s.fogColor);
    glUniform3fv(UFogColor, 1, &fogColor[0]);
    glUniform3f(UFog, s.fogStart, s.fogEnd, s.fog ? 1.0f : 0.0f);

    UploadInstances(list);
    int calls = 0;
    std::size_t first = 0;
    for (const DrawBatch* b : list.Batches()) {
      bool blended = b->Blend != BlendMode::Opaque;
      if (blended) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
      } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
      }
      glUniform1i(UMode, b->Blend == BlendMode::Shadow ? 1 : 0);
      const MeshBuffers& m = Meshes[static_cast<int>(b->Mesh)][static_cast<int>(b->Level)];
      glBindVertexArray(m.Vao);
      glBindBuffer(GL_ARRAY_BUFFER, InstanceVbo);
      const std::size_t stride = sizeof(InstanceData);
      const std::size_t base = first * stride;
      for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(base + c * sizeof(Vec4)));
      glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(base + offsetof(InstanceData, Color)));
      glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(base + offsetof(InstanceData, Emissive)));
      glDrawElementsInstanced(GL_TRIANGLES, m.Count, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(b->Instances.size()));
      ++calls;
      first += b->Instances.size();
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    return calls;
  }

  bool ReadPixels(std::vector<uint8_t>& rgb, int& w, int& h) {
    SDL_GL_GetDrawableSize(Window, &w, &h);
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
};

Renderer::Renderer(RendererOptions options) : options_(std::move(options)) {
  if (options_.Window) gpu_ = std::make_unique<Gpu>(options_);
}

Renderer::~Renderer() {
  // The input system may already be gone (systems die together): only forget about it.
  input_ = nullptr;
}

Renderer* Renderer::Find() {
  Engine* e = Engine::CurrentOrNull();
  return e ? e->GetSystem<Renderer>() : nullptr;
}

bool Renderer::HasWindow() const {
  return gpu_ != nullptr;
}

std::string Renderer::DeviceDescription() const {
  if (!gpu_) return "no window";
  int samples = 0;
  SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
  const char* driver = SDL_GetCurrentVideoDriver();
  const auto* gl = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(driver ? driver : "?") + ", " + (gl ? gl : "?") + ", " +
         (samples > 1 ? std::to_string(samples) + "x MSAA" : "no MSAA");
}

Vec2 Renderer::ScreenSize() const {
  if (gpu_) return gpu_->Size;
  return Vec2(static_cast<float>(options_.Width), static_cast<float>(options_.Height));
}

bool Renderer::Minimised() const {
  return gpu_ && gpu_->Minimised;
}

void Renderer::ConnectInput(InputSystem& input) {
  input_ = &input;
  if (!gpu_) return;
  input.AddSource(&gpu_->Touches);
  input.SetEventPump([this] { PumpEvents(); });
}

void Renderer::SetViewOffset(const Vec3& position, const Vec3& eulerDegrees) {
  offsetPosition_ = position;
  offsetEuler_ = eulerDegrees;
}

int Renderer::AddOverlay(OverlayDrawer drawer, int order) {
  overlays_.push_back(Overlay{nextOverlay_, order, std::move(drawer)});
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
  if (gpu_ && pumpedFrame_ != engine.Frame()) PumpEvents();
}

void Renderer::PumpEvents() {
  Engine* engine = Engine::CurrentOrNull();
  if (engine) pumpedFrame_ = engine->Frame();
  SdlInputTarget target;
  target.Touches = &gpu_->Touches;
  target.Input = input_;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    target.WindowSize = gpu_->Size;
    target.UiWantsMouse = ImGui::GetIO().WantCaptureMouse;
    if (FeedSdlInputEvent(e, target)) continue;
    switch (e.type) {
      case SDL_QUIT:
        if (engine) engine->RequestQuit(0);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            gpu_->RefreshSize();
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN:
            if (!gpu_->Minimised) {
              gpu_->Minimised = true;
              gpu_->Touches.ReleaseAll();
              if (input_) input_->DispatchVisibility(false);
            }
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_MAXIMIZED:
            if (gpu_->Minimised) {
              gpu_->Minimised = false;
              if (input_) input_->DispatchVisibility(true);
            }
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_F3) statsVisible_ = !statsVisible_;
        if (e.key.keysym.sym == SDLK_F12) screenshotRequested_ = true;
        break;
      default:
        break;
    }
  }
  FeedSdlKeyboardState(gpu_->Touches);
}

void Renderer::Draw(Engine& engine) {
  auto start = Clock::now();
  Camera* cam = Camera::Main();
  CameraMatrices view;
  if (cam) view = cam->View(gpu_->Size, offsetPosition_, offsetEuler_);
  drawList_.Build(engine.GetScene(), cam ? &view.Position : nullptr);
  stats_.SceneDrawCalls =
      gpu_->DrawScene(drawList_, cam ? &view : nullptr, engine.GetScene().Settings());
  stats_.Batches = static_cast<int>(drawList_.Batches().size());
  stats_.Instances = drawList_.InstanceCount();
  DrawOverlays(engine);
  stats_.RenderSeconds = std::chrono::duration<double>(Clock::now() - start).count();
}

void Renderer::DrawOverlays(Engine& engine) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  int w = static_cast<int>(gpu_->Size.x), h = static_cast<int>(gpu_->Size.y);
  auto overlays = overlays_;  // a drawer may remove itself
  for (const Overlay& o : overlays) {
    try {
      o.Draw(bg, w, h);
    } catch (const std::exception& e) {
      Log::Error("overlay drawer threw: ", e.what());
    }
  }
  if (statsVisible_) {
    const PhaseTimes& p = engine.LastPhaseTimes();
    auto smooth = [](double& avg, double v) { avg = avg == 0 ? v : avg * 0.9 + v * 0.1; };
    smooth(gpu_->InputMs, p.Input * 1000);
    smooth(gpu_->PhysicsMs, p.Physics * 1000);
    smooth(gpu_->UpdateMs, p.Update * 1000);
    smooth(gpu_->RenderMs, stats_.RenderSeconds * 1000);
    ImGui::SetNextWindowPos(ImVec2(8, 8));
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin("frame", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    ImGui::SetWindowFontScale(0.4f);
    double fps = gpu_->FrameMs > 0 ? 1000.0 / gpu_->FrameMs : 0;
    ImGui::Text("frame   %6.2f ms  (%.0f fps)", gpu_->FrameMs, fps);
    ImGui::Text("input   %6.2f ms", gpu_->InputMs);
    ImGui::Text("physics %6.2f ms", gpu_->PhysicsMs);
    ImGui::Text("update  %6.2f ms", gpu_->UpdateMs);
    ImGui::Text("render  %6.2f ms", gpu_->RenderMs);
    ImGui::Text("draws %d + %d ui, %zu instances", stats_.SceneDrawCalls, stats_.OverlayDrawCalls,
                stats_.Instances);
    ImGui::End();
  }
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  int cmds = 0;
  for (int i = 0; i < data->CmdListsCount; ++i) cmds += data->CmdLists[i]->CmdBuffer.Size;
  stats_.OverlayDrawCalls = cmds;
  ImGui_ImplOpenGL3_RenderDrawData(data);
}

void Renderer::EndFrame(Engine& engine) {
  if (!gpu_) return;
  if (gpu_->Minimised) {
    SDL_Delay(16);  // nothing to show: don't spin
    return;
  }
  if (!drawing_) return;
  Draw(engine);
  if (screenshotRequested_) {
    screenshotRequested_ = false;
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    auto path = TimestampedScreenshot();
    if (gpu_->ReadPixels(rgb, w, h)) {
      std::string err = WritePng(path, w, h, rgb);
      if (err.empty())
        Log::Info("screenshot: ", path.string());
      else
        Log::Error("screenshot: ", err);
    }
  }
  SDL_GL_SwapWindow(gpu_->Window);
  auto now = Clock::now();
  if (gpu_->LastFrameEnd != Clock::time_point{}) {
    double ms = std::chrono::duration<double, std::milli>(now - gpu_->LastFrameEnd).count();
    gpu_->FrameMs = gpu_->FrameMs == 0 ? ms : gpu_->FrameMs * 0.9 + ms * 0.1;
  }
  gpu_->LastFrameEnd = now;
}

double Renderer::PaceFrame() {
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  uint64_t now = SDL_GetPerformanceCounter();
  if (lastPace_ == 0) {
    lastPace_ = now;
    return 1.0 / 60.0;
  }
  double elapsed = static_cast<double>(now - lastPace_) / freq;
  if (gpu_) {
    int refresh = 60;
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(gpu_->Window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
      refresh = mode.refresh_rate;
    // A blocking vsync already used up the period; this only catches displays that don't
    // block (virtual ones), with a margin so a real vsync never misses its slot.
    double wait = 1.0 / refresh - elapsed - 0.002;
    if (wait > 0) {
      SDL_Delay(static_cast<Uint32>(wait * 1000));
      now = SDL_GetPerformanceCounter();
      elapsed = static_cast<double>(now - lastPace_) / freq;
    }
  }
  lastPace_ = now;
  return std::clamp(elapsed, 0.0, 0.1);
}

std::filesystem::path Renderer::TimestampedScreenshot() const {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char name[64];
  std::snprintf(name, sizeof name, "frontmarch-%04d%02d%02d-%02d%02d%02d-%03d.png",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms.count()));
  return options_.ScreenshotDir / name;
}

bool Renderer::SaveScreenshot(const std::filesystem::path& png) {
  if (!gpu_) {
    Log::Error("screenshot needs a window");
    return false;
  }
  Engine* engine = Engine::CurrentOrNull();
  if (!engine) return false;
  Draw(*engine);
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (!gpu_->ReadPixels(rgb, w, h)) {
    Log::Error("screenshot: the window has no pixels");
    return false;
  }
  std::string err = WritePng(png, w, h, rgb);
  if (!err.empty()) {
    Log::Error("screenshot: ", err);
    return false;
  }
  return true;
}

}  // namespace fm
