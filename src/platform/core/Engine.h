#pragma once
// The engine: time, random numbers, the active scene, systems and the frame loop.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Content.h"
#include "platform/core/EngineSystem.h"
#include "platform/core/Random.h"
#include "platform/core/TypeCast.h"
#include "platform/core/Value.h"

namespace fm {

class Component;
class Engine;
class Scene;
class SettingsStore;

// Wall-clock seconds the last frame spent in its phases (for the frame-time overlay).
struct PhaseTimes {
  double Input = 0;    // BeginFrame of the systems
  double Physics = 0;  // every fixed step
  double Update = 0;   // starts, updates, invocations, routines, animators, late updates
  double End = 0;      // destructions, scene load and EndFrame (UI and render)
};

struct EngineOptions {
  uint64_t seed = 1;
  double frameDelta = 1.0 / 60.0;    // unscaled step of headless and scripted frames
  std::filesystem::path contentDir;  // empty: the built-in content dir
};

std::filesystem::path DefaultContentDir();

class Engine {
 public:
  // A store in memory unless one is given.
  explicit Engine(EngineOptions options = {});
  Engine(EngineOptions options, std::unique_ptr<SettingsStore> store);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine that game code talks to (the most recently created live one).
  static Engine& Current();
  static Engine* CurrentOrNull();

  Content& GetContent() { return content_; }
  SettingsStore& GetStore() { return *tracedStore_; }
  RandomGenerator& GetRandom() { return random_; }
  Scene& GetScene() { return *scene_; }
  const std::string& ActiveSceneName() const;

  void SetTrace(TraceSink* sink);
  TraceSink* GetTrace() const { return trace_; }
  void Emit(std::string_view ev, Value::Object fields = {});

  // Loads a scene now (start-up, tests); LoadScene() defers to the end of the frame.
  void LoadSceneNow(const std::string& name);
  void LoadScene(std::string name) { pendingScene_ = std::move(name); }
  bool SceneLoadPending() const { return !pendingScene_.empty(); }
  // An empty scene, for tests that build objects in code.
  void NewEmptyScene(std::string name = "Empty");

  // One frame with the fixed unscaled step, or with a measured one.
  void Step();
  void Step(double unscaledDelta);

  double Now() const { return now_; }
  double UnscaledNow() const { return unscaledNow_; }
  float Delta() const { return delta_; }
  float UnscaledDelta() const { return unscaledDelta_; }
  float TimeScale() const { return timeScale_; }
  void SetTimeScale(float scale);
  uint64_t Frame() const { return frame_; }
  const PhaseTimes& LastPhaseTimes() const { return phaseTimes_; }
  double FrameDelta() const { return options_.frameDelta; }
  static constexpr float kFixedDelta = 0.02f;

  template <class T, class... A>
  T& AddSystem(A&&... args) {
    auto s = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *s;
    systems_.push_back(std::move(s));
    systemCache_.clear();
    return ref;
  }
  // The first system that is a T. Asked every frame by some, so each answer is kept until
  // another system is added.
  template <class T>
  T* GetSystem() const {
    static const auto slot = static_cast<std::size_t>(detail::NextLookupId());
    if (slot >= systemCache_.size()) systemCache_.resize(slot + 1);
    CachedSystem& c = systemCache_[slot];
    if (!c.Known) {
      c.Known = true;
      c.System = nullptr;
      for (const auto& s : systems_)
        if (auto* p = dynamic_cast<T*>(s.get())) {
          c.System = p;
          break;
        }
    }
    return static_cast<T*>(c.System);
  }

  // Runs a callback of a component; a throw is logged with the type and callback name.
  template <class F>
  static void Guard(const Component& c, const char* callback, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      ReportCallbackError(c, callback, e.what());
    } catch (...) {
      ReportCallbackError(c, callback, "unknown exception");
    }
  }
  static void ReportCallbackError(const Component& c, const char* callback, const char* what);

  void RequestQuit(int exitCode = 0) {
    quitRequested_ = true;
    exitCode_ = exitCode;
  }
  bool QuitRequested() const { return quitRequested_; }
  int ExitCode() const { return exitCode_; }

 private:
  void SwapScene(const std::string& name, const struct ScenePrototype* proto);

  EngineOptions options_;
  Content content_;
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<SettingsStore> tracedStore_;
  RandomGenerator random_;
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  struct CachedSystem {
    bool Known = false;
    void* System = nullptr;  // the T* found, or nullptr
  };
  mutable std::vector<CachedSystem> systemCache_;  // by lookup id
  std::unique_ptr<Scene> scene_;
  std::string pendingScene_;
  TraceSink* trace_ = nullptr;
  int logSink_ = 0;
  Engine* previous_ = nullptr;

  double now_ = 0, unscaledNow_ = 0, fixedAccumulator_ = 0;
  float delta_ = 0, unscaledDelta_ = 0, timeScale_ = 1;
  uint64_t frame_ = 0;
  PhaseTimes phaseTimes_;
  bool quitRequested_ = false;
  int exitCode_ = 0;
};

}  // namespace fm
