/*
 * Runs the frame loop and swaps scenes, and gives game code free functions and static calls that
 * reach the engine current on the thread. A frame advances the clocks, lets the systems begin,
 * runs the fixed steps that are due, then the scene's starts, updates, invocations, routines and
 * late updates, and last its destructions and a requested scene change. Store writes, log lines,
 * scene changes and time scale changes go through Emit to the trace sink, stamped with frame and
 * game time. Calls that go through Engine::Current() throw when the thread has no engine.
 */
#include "platform/core/Engine.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "platform/core/ComponentApi.h"
#include "platform/core/Prototype.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/log/Log.h"
#include "platform/store/SettingsStore.h"

namespace fm {

namespace {
thread_local Engine* gCurrent = nullptr;

// Every write goes to the trace as it happens.
class TracedStore : public SettingsStore {
 public:
  // Both references are borrowed: the engine owns the inner store as well as this wrapper, and
  // Emit needs it alive.
  TracedStore(SettingsStore& inner, Engine& engine) : inner_(inner), engine_(engine) {}
  int32_t GetInt(std::string_view key, int32_t def) const override {
    return inner_.GetInt(key, def);
  }
  void SetInt(std::string_view key, int32_t value) override {
    inner_.SetInt(key, value);
    engine_.Emit("store", {{"key", std::string(key)}, {"value", value}});
  }
  bool HasKey(std::string_view key) const override { return inner_.HasKey(key); }
  std::vector<std::pair<std::string, int32_t>> Entries() const override { return inner_.Entries(); }
  void BeginBatch() override { inner_.BeginBatch(); }
  void EndBatch() override { inner_.EndBatch(); }

 private:
  SettingsStore& inner_;
  Engine& engine_;
};
}  // namespace

std::filesystem::path DefaultContentDir() {
#ifdef FM_DEFAULT_CONTENT_DIR
  return FM_DEFAULT_CONTENT_DIR;
#else
  return "content";
#endif
}

Engine::Engine(EngineOptions options) : Engine(std::move(options), nullptr) {}

// gCurrent is set before the Scene is built, so code that asks for the current engine meanwhile
// finds this one. The starting scene gives GetScene() something to return before any load.
Engine::Engine(EngineOptions options, std::unique_ptr<SettingsStore> store)
    : options_(std::move(options)),
      content_(options_.contentDir.empty() ? DefaultContentDir() : options_.contentDir),
      store_(store ? std::move(store) : MakeMemoryStore()),
      random_(options_.seed) {
  tracedStore_ = std::make_unique<TracedStore>(*store_, *this);
  previous_ = gCurrent;
  gCurrent = this;
  scene_ = std::make_unique<Scene>(*this, "");
}

// Systems hear of the unloading while the objects still exist, and outlive the scene so that
// objects being destroyed can still reach them. SetTrace(nullptr) then removes the log sink, whose
// lambda holds this engine's address.
Engine::~Engine() {
  if (scene_) {
    for (auto& s : systems_) s->SceneUnloading(*this, *scene_);
    scene_->DestroyAll();
    scene_.reset();
  }
  systems_.clear();
  SetTrace(nullptr);
  if (gCurrent == this) gCurrent = previous_;
}

Engine& Engine::Current() {
  if (!gCurrent) throw std::logic_error("no engine is running");
  return *gCurrent;
}
Engine* Engine::CurrentOrNull() {
  return gCurrent;
}

const std::string& Engine::ActiveSceneName() const {
  return scene_->Name();
}

// Drops the old log sink first, so replacing one trace with another never records a log line
// twice. A logSink_ of 0 means none is registered.
void Engine::SetTrace(TraceSink* sink) {
  if (logSink_) {
    Log::RemoveSink(logSink_);
    logSink_ = 0;
  }
  trace_ = sink;
  if (sink) {
    logSink_ = Log::AddSink([this](LogLevel level, std::string_view text) {
      Emit("log", {{"level", LogLevelName(level)}, {"text", std::string(text)}});
    });
  }
}

void Engine::Emit(std::string_view ev, Value::Object fields) {
  if (trace_) trace_->Write(frame_, now_, ev, fields);
}

void Engine::SetTimeScale(float scale) {
  // The negated comparison also refuses NaN, for which scale >= 0 is false.
  if (!(scale >= 0) || !std::isfinite(scale)) {
    Log::Error("time scale must be a finite number >= 0, got ", scale);
    return;
  }
  if (scale == timeScale_) return;
  timeScale_ = scale;
  Emit("timescale", {{"value", scale}});
}

void Engine::ReportCallbackError(const Component& c, const char* callback, const char* what) {
  Log::Error(c.TypeName(), ".", callback, " on '", Printable(c.Owner().Name()), "' threw: ", what);
}

// The old scene is emptied before it is replaced. Settings are copied before SceneLoaded so
// systems can read them there, and objects are built last, when the systems know the scene and the
// trace already has its "scene" event.
void Engine::SwapScene(const std::string& name, const ScenePrototype* proto) {
  if (scene_) {
    for (auto& s : systems_) s->SceneUnloading(*this, *scene_);
    scene_->DestroyAll();
  }
  scene_ = std::make_unique<Scene>(*this, name);
  if (proto) scene_->Settings() = proto->settings;
  for (auto& s : systems_) s->SceneLoaded(*this, *scene_);
  Emit("scene", {{"name", name}});
  if (proto) scene_->Build(*proto->objects, nullptr);
}

void Engine::LoadSceneNow(const std::string& name) {
  auto proto = content_.GetScene(name);  // throws ContentError before anything is lost
  SwapScene(name, proto.get());
}

void Engine::NewEmptyScene(std::string name) {
  SwapScene(name, nullptr);
}

void Engine::Step() {
  Step(options_.frameDelta);
}

void Engine::Step(double unscaledDelta) {
  // Callbacks must see the engine being stepped even when another one is current, which is put
  // back at the end.
  Engine* saved = gCurrent;
  gCurrent = this;
  ++frame_;
  unscaledDelta_ = static_cast<float>(unscaledDelta);
  unscaledNow_ += unscaledDelta;
  delta_ = static_cast<float>(unscaledDelta * timeScale_);
  // Adds the rounded float, so Now() advances by exactly the Delta() that callbacks see. At time
  // scale 0 both stand still while frames go on.
  now_ += static_cast<double>(delta_);

  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point& t) {
    auto n = Clock::now();
    double s = std::chrono::duration<double>(n - t).count();
    t = n;
    return s;
  };
  auto mark = Clock::now();
  for (auto& s : systems_) s->BeginFrame(*this);
  phaseTimes_.Input = since(mark);
  // Carries the remainder over between frames. At 1/60 s the first frame only stores 0.0167; the
  // second reaches 0.0333, runs one step and keeps 0.0133. A long frame runs several steps, a
  // paused one adds nothing.
  fixedAccumulator_ += delta_;
  // Small tolerance so 0.02 s frames step exactly once despite rounding.
  while (fixedAccumulator_ >= kFixedDelta - 1e-6) {
    fixedAccumulator_ -= kFixedDelta;
    scene_->RunFixedUpdates();
    for (auto& s : systems_) s->FixedStep(*this, kFixedDelta);
  }
  phaseTimes_.Physics = since(mark);
  // This reference is held across all the callbacks below, so they must change scene through
  // LoadScene, which waits until after the destructions; SwapScene would free the scene under it.
  Scene& scene = *scene_;
  scene.RunStarts();
  scene.RunUpdates();
  scene.RunInvocations();
  scene.RunRoutines();
  for (auto& s : systems_) s->Animate(*this);
  scene.RunLateUpdates();
  phaseTimes_.Update = since(mark);
  scene.RunDestructions();
  if (!pendingScene_.empty()) {
    // The request is taken out before loading, so a LoadScene call made while the new scene is
    // built stays pending for the next frame, and a failed load is not retried.
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    try {
      LoadSceneNow(name);
    } catch (const std::exception& e) {
      Log::Error("LoadScene(", name, ") failed: ", e.what());
    }
  }
  for (auto& s : systems_) s->EndFrame(*this);
  phaseTimes_.End = since(mark);
  gCurrent = saved;
}

Scene& ActiveScene() {
  return Engine::Current().GetScene();
}

SceneObject* Instantiate(const Template& t, const Vec3& position, const Quat& rotation,
                         Transform* parent) {
  if (!t) throw std::invalid_argument("Instantiate: empty template");
  return Engine::Current().GetScene().Build(*t.Proto(), parent, &position, &rotation).front();
}

SceneObject* Instantiate(const Template& t, Transform* parent) {
  if (!t) throw std::invalid_argument("Instantiate: empty template");
  auto roots = Engine::Current().GetScene().Build(*t.Proto(), parent);
  return roots.front();
}

SceneObject& CreateObject(std::string name, Transform* parent) {
  return Engine::Current().GetScene().CreateObject(std::move(name), parent);
}

// Null is ignored. The object's own scene does the scheduling, so this works without asking for
// the current engine.
void Destroy(SceneObject* object, float delay) {
  if (object) object->GetScene().ScheduleDestroy(*object, delay);
}

void Destroy(Component* component, float delay) {
  if (component) component->Owner().GetScene().ScheduleDestroy(*component, delay);
}

SceneObject* FindObject(std::string_view name) {
  return Engine::Current().GetScene().FindObject(name);
}

void LoadScene(std::string name) {
  Engine::Current().LoadScene(std::move(name));
}
const std::string& ActiveSceneName() {
  return Engine::Current().ActiveSceneName();
}

int32_t Store::GetInt(std::string_view key, int32_t def) {
  return Engine::Current().GetStore().GetInt(key, def);
}
void Store::SetInt(std::string_view key, int32_t value) {
  Engine::Current().GetStore().SetInt(key, value);
}
bool Store::HasKey(std::string_view key) {
  return Engine::Current().GetStore().HasKey(key);
}
// The store is kept from construction, so EndBatch reaches the one that began the batch even if
// the current engine has changed.
Store::Batch::Batch() : store_(Engine::Current().GetStore()) {
  store_.BeginBatch();
}
Store::Batch::~Batch() {
  store_.EndBatch();
}

float Time::Now() {
  return static_cast<float>(Engine::Current().Now());
}
double Time::NowPrecise() {
  return Engine::Current().Now();
}
float Time::Delta() {
  return Engine::Current().Delta();
}
float Time::UnscaledDelta() {
  return Engine::Current().UnscaledDelta();
}
float Time::Scale() {
  return Engine::Current().TimeScale();
}
void Time::SetScale(float s) {
  Engine::Current().SetTimeScale(s);
}
uint64_t Time::FrameCount() {
  return Engine::Current().Frame();
}
float Time::FixedDelta() {
  return Engine::kFixedDelta;
}

void MarkSuspended(Routine::promise_type& p) {
  p.suspendFrame = Engine::Current().Frame();
}

// Suspended in frame 10, a routine gets wakeFrame 11. Clearing wakeTime drops what an earlier
// Seconds wait left there.
void NextFrame::await_suspend(Routine::Handle h) const {
  auto& p = h.promise();
  MarkSuspended(p);
  p.wakeFrame = p.suspendFrame + 1;
  p.wakeTime = 0;
}

// The wake time is in scaled game time, so at time scale 0 the clock gets no closer to it. Waiting
// 0.5 s from 2.0 gives 2.499999999: the small cut keeps rounding in the summed clock from costing
// an extra frame.
void Seconds::await_suspend(Routine::Handle h) const {
  auto& p = h.promise();
  MarkSuspended(p);
  p.wakeFrame = 0;
  // Float sum, as a timer field compared with Time::Now() would be.
  p.wakeTime = Engine::Current().Now() + static_cast<double>(seconds) - 1e-9;
}

}  // namespace fm
