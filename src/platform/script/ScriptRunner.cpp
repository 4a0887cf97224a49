/*
 * Runs a JSON script against the engine, one step after another. Load turns each step into a
 * checked closure, looking first in the table of built-in steps and then among registered kinds,
 * so a malformed step is reported before anything runs. Run calls the closures in order and stops
 * at the first nonzero code, exception or quit request; the steps advance the game through Frame.
 * Conditions, registered steps and the window link are shared by all runners in the process, and
 * conditions and steps must be registered before a script that names them is loaded.
 */
#include "platform/script/ScriptRunner.h"

#include "platform/core/BoundedFile.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/store/SettingsStore.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/core/Prototype.h"
#include "platform/input/Touch.h"
#include "platform/script/InputFrame.h"
#include "platform/script/SessionHeader.h"
#include "platform/script/TraceWriter.h"

namespace fm {

namespace {

// The map is a local static, built on first use, so a registration made while other files' globals
// are being initialised finds it ready.
std::map<std::string, ScriptRunner::Condition>& Conditions() {
  static std::map<std::string, ScriptRunner::Condition> c;
  return c;
}
std::map<std::string, ScriptRunner::StepKind>& Steps() {
  static std::map<std::string, ScriptRunner::StepKind> s;
  return s;
}

[[noreturn]] void Bad(const std::string& where, const std::string& what) {
  throw ContentError(where + ": " + what);
}

// A step without "frames" lasts one frame; 0 is allowed and runs none.
int FramesOf(const Value& step, const std::string& where) {
  const Value* f = step.Find("frames");
  if (!f) return 1;
  if (!f->IsInt() || f->AsInt() < 0 || f->AsInt() > ScriptRunner::kMaxFrames)
    Bad(where,
        "\"frames\" must be a whole number from 0 to " + std::to_string(ScriptRunner::kMaxFrames));
  return static_cast<int>(f->AsInt());
}

// Seconds of a step: a number within the script's limit (NaN and infinities fail both tests).
bool InSeconds(const Value& v, bool zeroOk) {
  if (!v.IsNumber()) return false;
  const double s = v.AsNumber();
  // A "seconds" step may be 0 and then runs no frames, while a timeout has to be above 0.
  return (zeroOk ? s >= 0 : s > 0) && s <= ScriptRunner::kMaxSeconds;
}

// True when v holds a NaN or an infinity anywhere inside.
bool HasNonFinite(const Value& v) {
  // Arrays and objects are searched to any depth; strings, booleans and null fall through to the
  // last line and count as finite.
  if (v.IsArray()) {
    for (const auto& e : v.AsArray())
      if (HasNonFinite(e)) return true;
    return false;
  }
  if (v.IsObject()) {
    for (const auto& [k, e] : v.AsObject())
      if (HasNonFinite(e)) return true;
    return false;
  }
  return v.IsNumber() && !std::isfinite(v.AsNumber());
}

std::string SecondsLimit() {
  // The cast drops the decimals: to_string on a double of 60 would print 60.000000.
  return std::to_string(static_cast<long long>(ScriptRunner::kMaxSeconds));
}

std::string Bytes(std::uintmax_t bytes) {
  // 1572864 gives "1572864 bytes (1.5 MiB)". The largest 64-bit count needs 49 characters, so the
  // buffer has room to spare.
  char text[64];
  std::snprintf(text, sizeof text, "%ju bytes (%.1f MiB)", bytes,
                static_cast<double>(bytes) / (1 << 20));
  return text;
}

// The text begins as a recorded session does: [ {"session" (with any white space between).
bool StartsWithSession(std::string_view text) {
  std::size_t at = 0;
  // Skips white space, then moves past the part only if it matches. The position can't pass the
  // end of the text, so substr doesn't throw on a short or empty text. The cast to unsigned char
  // is needed because isspace is undefined for negative values.
  auto expect = [&](std::string_view part) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (text.substr(at, part.size()) != part) return false;
    at += part.size();
    return true;
  };
  return expect("[") && expect("{") && expect("\"session\"");
}

// Refuses misspelt or misplaced keys at load, where they would otherwise be ignored without a
// word.
void OnlyKeys(const Value& step, const std::string& where,
              std::initializer_list<const char*> keys) {
  for (const auto& [k, v] : step.AsObject()) {
    bool ok = false;
    for (const char* a : keys) ok = ok || k == a;
    if (!ok) Bad(where, "unexpected key \"" + k + "\"");
  }
}

// References in a `set` value name objects of the running scene by path.
class LiveContext : public CompileContext {
 public:
  explicit LiveContext(Engine& e) : engine_(e) {
    file = "script";
    content = &e.GetContent();
  }
  // Tries the text as a path first and as an object name second. The slot carries the live object
  // itself, with -1 as its index, and RequireComponent reads that object.
  ObjectSlot ResolvePath(const std::string& path) override {
    SceneObject* o = engine_.GetScene().FindPath(path);
    if (!o) o = engine_.GetScene().FindObject(path);
    if (!o) Fail("no object at path '" + Printable(path) + "'");
    return ObjectSlot{-1, Ref<SceneObject>(o)};
  }
  void RequireComponent(const ObjectSlot& slot, const std::function<bool(const Component&)>& has,
                        const std::string& typeName) override {
    for (const auto& c : slot.live->Components())
      if (has(*c)) return;
    Fail("object '" + Printable(slot.live->Name()) + "' has no " + typeName + " component");
  }
  Template LoadTemplate(const std::string& name) override {
    return engine_.GetContent().GetTemplate(name);
  }
  std::string ContentFile() const override { return file; }

 private:
  Engine& engine_;
};

// First component of a registered type: active objects first, then any.
Component* FirstOfType(Engine& engine, const TypeInfo& t) {
  // The first match on an inactive object is kept as a fallback, used only if the walk finds no
  // match on an active one.
  Component* active = nullptr;
  Component* any = nullptr;
  engine.GetScene().ForEachObject([&](SceneObject& o) {
    // The callback has no way to end the walk, so once an active match is found the remaining
    // objects are passed over here.
    if (active) return;
    for (const auto& c : o.Components()) {
      // Types are compared by TypeInfo address, so only the exact type matches. A component
      // already being destroyed is not picked.
      if (c->Type() != &t || c->IsDestroying()) continue;
      if (o.ActiveInHierarchy()) {
        active = c.get();
        return;
      }
      if (!any) any = c.get();
    }
  });
  return active ? active : any;
}

// Splits at the first dot, so "A.b.c" gives type A and member "b.c". The type must be registered;
// the member is not checked here, because callers look it up as a field or as a method.
std::pair<const TypeInfo*, std::string> SplitTypeMember(const std::string& s) {
  auto dot = s.find('.');
  if (dot == std::string::npos) throw ContentError("expected \"Type.Member\", got \"" + s + "\"");
  const TypeInfo* t = Registry::Find(s.substr(0, dot));
  if (!t) throw ContentError("unknown component type '" + s.substr(0, dot) + "'");
  return {t, s.substr(dot + 1)};
}

}  // namespace

ScriptRunner::ScriptRunner(Engine& engine, ScriptedTouchSource& touches)
    : engine_(engine), touches_(touches) {}

// Until RegisterWindowLink is called this is a default link, so PlayInput tests its show function
// before calling it.
ScriptRunner::WindowLink& Window() {
  static ScriptRunner::WindowLink link;
  return link;
}

void ScriptRunner::RegisterWindowLink(WindowLink link) {
  Window() = std::move(link);
}

const ScriptRunner::WindowLink& ScriptRunner::GetWindowLink() {
  return Window();
}

// A later registration under the same name replaces the earlier one. The name is looked up at load
// to accept an "until" step and again at each check.
void ScriptRunner::RegisterCondition(const std::string& name, Condition c) {
  Conditions()[name] = std::move(c);
}

// Load tries the built-in steps first, so a kind registered under a built-in's key is not reached.
void ScriptRunner::RegisterStep(const std::string& key, StepKind kind) {
  Steps()[key] = std::move(kind);
}

// Builds a step kind that takes a single true or false. The check makes sure the key stands alone
// and holds a boolean, which lets the run closure read it without testing again.
void ScriptRunner::RegisterSwitchStep(const std::string& key,
                                      std::function<int(ScriptRunner&, bool)> run) {
  StepKind kind;
  kind.check = [key](const Value& step, const std::string& where) {
    for (const auto& [k, v] : step.AsObject())
      if (k != key) throw ContentError(where + ": unexpected key \"" + k + "\"");
    // Find can't return null here, since Load picks a kind by finding its key in the step.
    if (!step.Find(key)->IsBool())
      throw ContentError(where + ": \"" + key + "\" takes true or false");
  };
  kind.run = [key, run = std::move(run)](ScriptRunner& runner, const Value& step) {
    return run(runner, step.Find(key)->AsBool());
  };
  RegisterStep(key, std::move(kind));
}

// Each built-in step: the key that names it, whether it runs between frames (a recording
// repeats those as themselves), and its parse, which checks the step once at load and returns
// what runs it. The first key found in a step decides (a drag's "frames" is the drag's own).
struct ScriptRunner::BuiltIn {
  const char* key;
  bool betweenFrames;
  std::function<Action(const Value& step, const std::string& where)> parse;
};

namespace {

// Gives a ContentError thrown inside the callable the step's place, for helpers such as
// SplitTypeMember that don't know it.
template <class Each>
void CatchAs(const std::string& where, Each each) {
  try {
    each();
  } catch (const ContentError& e) {
    // A message that already begins with the place, as those from Bad do, is passed on unchanged
    // so that the place isn't printed twice.
    if (std::string(e.what()).rfind(where, 0) == 0) throw;
    Bad(where, e.what());
  }
}

// Steps the engine `frames` times, or until it is asked to quit.
void RunFrames(ScriptRunner& r, int frames) {
  // The quit request is tested before each frame, so a count of 0 or a quit already pending runs
  // nothing.
  for (int i = 0; i < frames && !r.GetEngine().QuitRequested(); ++i) r.Frame();
}

}  // namespace

const std::vector<ScriptRunner::BuiltIn>& ScriptRunner::BuiltIns() {
  using Action = ScriptRunner::Action;
  // The order matters: "drag" and "touches" must stay above "frames", because both may carry that
  // key. With "frames" first, a drag over 30 frames would be taken for a plain wait and refused
  // for its "drag" key.
  static const std::vector<BuiltIn> steps = {
      {"session", false,
       [](const Value& s, const std::string& where) -> Action {
         SessionHeader::FromStep(s, where);
         return [](ScriptRunner&) { return 0; };  // read before the run started
       }},
      {"input", false,
       [](const Value& s, const std::string& where) -> Action {
         // The frame is held by a shared pointer so that copying the closure doesn't copy the
         // touches and events.
         auto frame = std::make_shared<InputFrame>(InputFrame::FromStep(s, where));
         return [frame](ScriptRunner& r) {
           r.PlayInput(*frame);
           return 0;
         };
       }},
      {"press", false,
       [](const Value& s, const std::string& where) -> Action {
         OnlyKeys(s, where, {"press"});
         const Value& name = *s.Find("press");
         // The same rule as for a recorded "action" event, so a press that is recorded can be read
         // back.
         if (std::string bad = InputFrame::BadActionName(name); !bad.empty())
           Bad(where, "\"press\": " + bad);
         return [action = name.AsString()](ScriptRunner& r) {
           r.PressAction(action);
           return 0;
         };
       }},
      {"until", false,
       [](const Value& s, const std::string& where) -> Action {
         OnlyKeys(s, where, {"until", "timeout"});
         const Value& c = *s.Find("until");
         if (!c.IsString()) Bad(where, "\"until\" takes a condition string");
         std::string cond = c.AsString();
         // What follows "scene:" or "active:" is not checked, since the scene or object may appear
         // only while the script runs. Any other condition must already be registered, so a
         // misspelt one fails at load instead of waiting for the timeout.
         bool known = cond.rfind("scene:", 0) == 0 || cond.rfind("active:", 0) == 0 ||
                      Conditions().count(cond);
         if (!known) Bad(where, "unknown condition \"" + cond + "\"");
         double timeout = 60.0;
         if (const Value* t = s.Find("timeout")) {
           if (!InSeconds(*t, false))
             Bad(where, "\"timeout\" must be seconds above 0, at most " + SecondsLimit());
           timeout = t->AsNumber();
         }
         return [cond, timeout](ScriptRunner& r) { return r.RunUntil(cond, timeout); };
       }},
      {"drag", false,
       [](const Value& s, const std::string& where) -> Action {
         OnlyKeys(s, where, {"drag", "frames"});
         const Value& d = *s.Find("drag");
         // The array test and the size test come before the elements are indexed, so a wrong shape
         // ends in the message below.
         if (!d.IsArray() || d.AsArray().size() != 2 || !d.AsArray()[0].IsNumber() ||
             !d.AsArray()[1].IsNumber() || HasNonFinite(d))
           Bad(where, "\"drag\" takes [dx, dy] in pixels, finite numbers");
         const int frames = FramesOf(s, where);
         const Vec2 total(static_cast<float>(d.AsArray()[0].AsNumber()),
                          static_cast<float>(d.AsArray()[1].AsNumber()));
         // A drag of [90, 0] over 30 frames sets (3, 0) for each frame. With 0 frames the division
         // is skipped and no frame runs.
         return [frames, total](ScriptRunner& r) {
           // The drag is spread evenly over its frames.
           r.Touches().Set(1, frames > 0 ? total / static_cast<float>(frames) : Vec2(0));
           RunFrames(r, frames);
           r.Touches().Clear();
           return 0;
         };
       }},
      {"touches", false,
       [](const Value& s, const std::string& where) -> Action {
         OnlyKeys(s, where, {"touches", "frames"});
         const Value& k = *s.Find("touches");
         if (!k.IsInt() || k.AsInt() < 0 || k.AsInt() > 10) Bad(where, "\"touches\" takes 0 to 10");
         const int count = static_cast<int>(k.AsInt()), frames = FramesOf(s, where);
         return [count, frames](ScriptRunner& r) {
           // The touches are set once and stay for the frames that follow; Clear then ends them,
           // also when a quit cuts the frames short.
           r.Touches().Set(count, Vec2(0));
           RunFrames(r, frames);
           r.Touches().Clear();
           return 0;
         };
       }},
      {"frames", false,
       [](const Value& s, const std::string& where) -> Action {
         OnlyKeys(s, where, {"frames"});
         const int frames = FramesOf(s, where);
         return [frames](ScriptRunner& r) {
           RunFrames(r, frames);
           return 0;
         };
       }},
      {"seconds", false,
       [](const Value& s, const std::string& where) -> Action {
         OnlyKeys(s, where, {"seconds"});
         const Value& v = *s.Find("seconds");
         if (!InSeconds(v, true)) Bad(where, "\"seconds\" must be from 0 to " + SecondsLimit());
         const double seconds = v.AsNumber();
         return [seconds](ScriptRunner& r) {
           // Rounds up to whole frames, with the frame length read when the step runs. At 0.02 s a
           // frame, 0.51 s is 25.5 and becomes 26. The small subtraction keeps a quotient that
           // rounding pushed just above 25 from becoming 26, and 0 seconds still gives 0 frames.
           RunFrames(r, static_cast<int>(std::ceil(seconds / r.GetEngine().FrameDelta() - 1e-9)));
           return 0;
         };
       }},
      {"store", true,
       [](const Value& s, const std::string& where) -> Action {
         OnlyKeys(s, where, {"store"});
         const Value& v = *s.Find("store");
         if (!v.IsObject()) Bad(where, "\"store\" takes {\"key\": integer}");
         // The values are checked and converted at load, so one bad value refuses the script
         // before any of the step's writes happen.
         std::vector<std::pair<std::string, int32_t>> writes;
         for (const auto& [k, x] : v.AsObject()) {
           if (!x.IsInt() || x.AsInt() < INT32_MIN || x.AsInt() > INT32_MAX)
             Bad(where, "store value of \"" + k + "\" must be a 32-bit integer");
           writes.emplace_back(k, static_cast<int32_t>(x.AsInt()));
         }
         return [writes](ScriptRunner& r) {
           SettingsStore& store = r.GetEngine().GetStore();
           SettingsStore::Batch step(store);  // one step, one commit
           for (const auto& [k, x] : writes) store.SetInt(k, x);
           return 0;
         };
       }},
      {"call", true,
       [](const Value& s, const std::string& where) -> Action {
         OnlyKeys(s, where, {"call", "args"});
         const Value& c = *s.Find("call");
         if (!c.IsString()) Bad(where, "\"call\" takes \"Type.Method\"");
         std::vector<Value> args;
         // The type, method and arguments can be checked now, but the component is looked up only
         // when the step runs, because the scene may be another one by then.
         CatchAs(where, [&] {
           auto [t, m] = SplitTypeMember(c.AsString());
           const MethodInfo* mi = t->FindMethod(m);
           if (!mi) Bad(where, t->name + " has no method " + m);
           if (const Value* a = s.Find("args")) {
             if (!a->IsArray()) Bad(where, "\"args\" must be an array");
             args = a->AsArray();
             if (HasNonFinite(*a)) Bad(where, "\"args\" must hold finite numbers");
           }
           // This runs even when "args" is left out, so a missing argument list is checked as an
           // empty one.
           std::string bad = mi->CheckArgs(args);
           if (!bad.empty()) Bad(where, bad);
         });
         return [method = c.AsString(), args](ScriptRunner& r) {
           CallMethod(r.GetEngine(), method, args);
           return 0;
         };
       }},
      {"set", true,
       [](const Value& s, const std::string& where) -> Action {
         OnlyKeys(s, where, {"set"});
         const Value& v = *s.Find("set");
         if (!v.IsObject()) Bad(where, "\"set\" takes {\"Type.Field\": value}");
         // The loop's names are captured again by name because C++17 doesn't let a lambda capture
         // structured bindings directly.
         for (const auto& [k, x] : v.AsObject())
           CatchAs(where, [&, &k = k, &x = x] {
             auto [t, f] = SplitTypeMember(k);
             // Only the field's existence and finite numbers are checked at load. Converting the
             // value waits for SetField, since it may name objects of the running scene.
             if (!t->FindField(f)) Bad(where, t->name + " has no field " + f);
             if (HasNonFinite(x)) Bad(where, "set value of \"" + k + "\" must be finite");
           });
         return [values = v.AsObject()](ScriptRunner& r) {
           for (const auto& [k, x] : values) SetField(r.GetEngine(), k, x);
           return 0;
         };
       }},
      {"probe", true,
       [](const Value& s, const std::string& where) -> Action {
         OnlyKeys(s, where, {"probe"});
         if (!s.Find("probe")->IsString()) Bad(where, "\"probe\" takes an object or type name");
         return [name = s.Find("probe")->AsString()](ScriptRunner& r) {
           r.Probe(name);
           return 0;
         };
       }},
  };
  return steps;
}

// The file name is kept because Run puts it in front of the errors it logs. Loading again replaces
// the earlier steps.
void ScriptRunner::Load(const Value& script, const std::string& file) {
  file_ = file;
  if (!script.IsArray()) Bad(file, "a script is a JSON array of steps");
  steps_.clear();
  for (std::size_t i = 0; i < script.AsArray().size(); ++i) {
    const Value& s = script.AsArray()[i];
    std::string where = file + ": step " + std::to_string(i + 1);
    // Refusing an empty object here is also what lets the unknown step message below read the
    // first key.
    if (!s.IsObject() || s.AsObject().empty()) Bad(where, "expected an object");
    if (s.Find("session") && i != 0)
      Bad(where, "a session header can only be the script's first step");
    Step step;
    step.raw = s;
    for (const BuiltIn& b : BuiltIns())
      if (s.Find(b.key)) {
        step.run = b.parse(s, where);
        step.betweenFrames = b.betweenFrames;
        break;
      }
    // Registered kinds are tried only when no built-in key was found. The map is sorted, so if a
    // step holds two registered keys the alphabetically first one decides.
    if (!step.run)
      for (auto& [key, kind] : Steps())
        if (s.Find(key)) {
          if (kind.check) kind.check(s, where);
          // A registered kind receives the step's JSON each time it runs, so the closure keeps its
          // own copy of the step and of the run function.
          step.run = [run = kind.run, raw = s](ScriptRunner& r) { return run(r, raw); };
          break;
        }
    if (!step.run) Bad(where, "unknown step \"" + s.AsObject().begin()->first + "\"");
    steps_.push_back(std::move(step));
  }
}

Value ScriptRunner::ReadFile(const std::filesystem::path& file) {
  const std::string name = file.string();
  const std::string limit = "the limit for a script is " + Bytes(kMaxFileBytes) + ", for a " +
                            "recorded session " + Bytes(kMaxSessionBytes);
  std::string text;
  // The file is read up to the session limit first, because whether it is a session shows only in
  // its text. The script limit is applied afterwards.
  if (auto error = ReadBoundedFile(file, kMaxSessionBytes, text)) {
    using Kind = FileReadError::Kind;
    // Bad doesn't return, so no case falls through into the next.
    switch (error->What) {
      case Kind::CannotOpen:
      case Kind::CannotRead:
        Bad(name, "cannot read the script: " + error->Reason);
      case Kind::Folder:
        Bad(name, "is a folder, not a script file");
      case Kind::NotRegular:
        Bad(name, "is not a regular file (a pipe or a device), not a script file");
      case Kind::TooLarge:
        // A size of 0 marks a file that went over the limit during reading, so there is no size to
        // print.
        if (error->Size == 0) Bad(name, "the script grew while read; " + limit);
        Bad(name, "the script is " + Bytes(error->Size) + "; " + limit);
    }
  }
  // A text over the script limit passes only if it opens with a session header. This looks at the
  // opening characters alone; Load still checks the header itself.
  if (text.size() > kMaxFileBytes && !StartsWithSession(text))
    Bad(name, "the script is " + Bytes(text.size()) + "; " + limit);
  return Content::ParseJson(text, name);
}

void ScriptRunner::LoadFile(const std::filesystem::path& file) {
  Load(ReadFile(file), file.string());
}

void ScriptRunner::Frame() {
  engine_.Step();
}

// Events, window size and touches are all handed over before the one call to Frame, so they belong
// to the same frame. Stepping the engine any earlier would spread a recorded frame over two.
void ScriptRunner::PlayInput(const InputFrame& f) {
  if (!f.Events.empty()) {
    auto* input = engine_.GetSystem<InputSystem>();
    if (!input) throw ContentError("input: this run has no input system for its events");
    for (const InputEvent& e : f.Events) input->QueueEvent(e);
  }
  if (f.Window) {
    // A frame without a window size leaves the window as it is. One with a size needs a registered
    // link whose show function accepts it; otherwise the step fails.
    const auto& show = Window().show;
    if (!show || !show(engine_, *f.Window))
      throw ContentError("input: this run has no UI to show in a window");
  }
  // Passed on even when the list is empty, so that a frame recorded without touches is played
  // without any.
  touches_.SetNextPoll(f.Touches);
  Frame();
}

void ScriptRunner::PressAction(const std::string& action) {
  auto* input = engine_.GetSystem<InputSystem>();
  if (!input) throw ContentError("press: this run has no input system for its actions");
  // Where a key's press arrives: at the start of the frame, so a recording holds it as that
  // frame's input event.
  InputEvent e;
  e.What = InputEvent::Kind::Action;
  e.Action = action;
  input->QueueEvent(e);
  Frame();
}

// A missing object or an unregistered condition counts as not yet true instead of an error, so
// RunUntil goes on waiting. The offsets 6 and 7 are the lengths of "scene:" and "active:". An
// object is sought by name first and by path second.
bool ScriptRunner::CheckCondition(const std::string& cond) {
  if (cond.rfind("scene:", 0) == 0) return engine_.ActiveSceneName() == cond.substr(6);
  if (cond.rfind("active:", 0) == 0) {
    SceneObject* o = engine_.GetScene().FindObject(cond.substr(7));
    if (!o) o = engine_.GetScene().FindPath(cond.substr(7));
    return o && o->ActiveInHierarchy();
  }
  auto it = Conditions().find(cond);
  return it != Conditions().end() && it->second(engine_);
}

Value::Object ScriptRunner::ProbeFields(const SceneObject& o) {
  Value::Object fields;
  for (const auto& c : o.Components()) {
    const TypeInfo* t = c->Type();
    if (!t || c->IsDestroying()) continue;
    for (const auto& f : t->fields) {
      std::string key = t->name + "." + f.name;
      // When an object has two components of one type, their keys are the same and the first
      // component's value is kept.
      if (!fields.count(key)) fields[key] = f.get(*c);
    }
  }
  return fields;
}

// Works in two stages: the value is compiled in a context that resolves references against the
// running scene, then applied to the first component of the type. A value that doesn't compile
// therefore leaves the component untouched.
void ScriptRunner::SetField(Engine& engine, const std::string& typeField, const Value& v) {
  auto [t, f] = SplitTypeMember(typeField);
  const FieldInfo* fi = t->FindField(f);
  if (!fi) throw ContentError(t->name + " has no field " + f);
  Component* c = FirstOfType(engine, *t);
  if (!c) throw ContentError("no " + t->name + " in scene " + engine.ActiveSceneName());
  LiveContext ctx(engine);
  ctx.where = typeField;
  auto applier = fi->compile(v, ctx);
  ApplyContext actx;
  applier->Apply(*c, actx);
}

// The arguments are not checked here, so a caller must have passed them through CheckArgs first,
// as the "call" step does at load.
void ScriptRunner::CallMethod(Engine& engine, const std::string& typeMethod,
                              const std::vector<Value>& args) {
  auto [t, m] = SplitTypeMember(typeMethod);
  const MethodInfo* mi = t->FindMethod(m);
  if (!mi) throw ContentError(t->name + " has no method " + m);
  Component* c = FirstOfType(engine, *t);
  if (!c) throw ContentError("no " + t->name + " in scene " + engine.ActiveSceneName());
  Engine::Guard(*c, mi->name.c_str(), [&] { mi->call(*c, args); });
}

int ScriptRunner::RunUntil(const std::string& cond, double timeout) {
  double start = engine_.UnscaledNow();
  // The condition is tested before the clock, so one that is already true costs no frame, and one
  // that becomes true in the last frame is met, not timed out.
  while (!CheckCondition(cond)) {
    // The small tolerance absorbs rounding in the summed frame times: ten frames of 0.1 s add up
    // to 0.9999999999999999 and should still reach a timeout of 1 s.
    if (engine_.UnscaledNow() - start >= timeout - 1e-9) {
      Log::Error("script: until \"", cond, "\" timed out after ", timeout, " s");
      return kTimedOut;
    }
    Frame();
    // The exit code may be 0; Run then sees the quit request itself and stops.
    if (engine_.QuitRequested()) return engine_.ExitCode();
  }
  return 0;
}

// Looks the name up as a store key, then as an object, then as a component type whose first
// component gives the object. Finding nothing emits "found": false and doesn't end the script.
void ScriptRunner::Probe(const std::string& name) {
  // "store:KEY" reads the settings store, so a later run can show what an earlier one kept.
  if (name.rfind("store:", 0) == 0) {
    const std::string key = name.substr(6);
    const SettingsStore& store = engine_.GetStore();
    // HasKey is asked first because GetInt's default of 0 would look the same as a stored 0.
    if (store.HasKey(key))
      engine_.Emit("probe", {{"name", name}, {"key", key}, {"value", store.GetInt(key, 0)}});
    else
      engine_.Emit("probe", {{"name", name}, {"key", key}, {"found", false}});
    return;
  }
  SceneObject* o = engine_.GetScene().FindObject(name);
  if (!o) {
    if (const TypeInfo* t = Registry::Find(name))
      if (Component* c = FirstOfType(engine_, *t)) o = &c->Owner();
  }
  if (!o) {
    engine_.Emit("probe", {{"name", name}, {"found", false}});
    return;
  }
  Vec3 pos = o->GetTransform().Position();
  // The name emitted is the object's own, so probing by a type name shows which object was chosen.
  engine_.Emit("probe", {{"name", o->Name()},
                         {"active", o->ActiveInHierarchy()},
                         {"position", Value::Array{pos.x, pos.y, pos.z}},
                         {"fields", ProbeFields(*o)}});
}

// Returns 0 when the steps run to the end, 1 when a step throws, a step's own nonzero code, or the
// engine's exit code after a quit.
int ScriptRunner::Run() {
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    int code;
    try {
      const Step& s = steps_[i];
      // The listener gets the step's JSON before the step acts, so a recording holds it ahead of
      // its effects. The call is inside the try block, so an exception from the listener is
      // reported as this step's failure.
      if (s.betweenFrames && stepListener_) stepListener_(s.raw);
      code = s.run(*this);
    } catch (const std::exception& e) {
      // A step that cannot be carried out in this scene is a bad script.
      Log::Error(file_, ": step ", i + 1, ": ", e.what());
      return 1;
    }
    if (code != 0) return code;
    // A quit raised during a step skips the remaining steps, even when the step itself returned 0.
    if (engine_.QuitRequested()) return engine_.ExitCode();
  }
  return 0;
}

}  // namespace fm
