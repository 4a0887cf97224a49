#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/input/Touch.h"

namespace fm {

class Engine;

struct InputFrame;

// Runs a script (a JSON array of steps) against an engine, frame by frame.
class ScriptRunner {
 public:
  static constexpr int kTimedOut = 3;
  // Limits of a script: its file (a recorded session's, which holds every frame's input, may
  // be larger), the frames of one step, the seconds of `seconds` and of an `until` timeout.
  static constexpr std::uintmax_t kMaxFileBytes = 1u << 20;
  static constexpr std::uintmax_t kMaxSessionBytes = 16u << 20;
  static constexpr int kMaxFrames = 100000000;
  static constexpr double kMaxSeconds = 1e6;

  ScriptRunner(Engine& engine, ScriptedTouchSource& touches);

  // Checks every step before anything runs; throws ContentError naming the step.
  void Load(const Value& script, const std::string& file);
  // Reads a script file as JSON: a regular file of at most kMaxFileBytes, or kMaxSessionBytes
  // when it starts with a session header. Throws ContentError.
  static Value ReadFile(const std::filesystem::path& file);
  // ReadFile, then Load.
  void LoadFile(const std::filesystem::path& file);
  // 0 when every step ran, kTimedOut when an `until` timed out.
  int Run();

  Engine& GetEngine() { return engine_; }
  ScriptedTouchSource& Touches() { return touches_; }
  // Steps the engine one frame (with the scripted touches).
  void Frame();

  // Called before each step that runs between frames (store, call, set, probe and the
  // registered kinds), so a recording can repeat it as itself.
  using StepListener = std::function<void(const Value& step)>;
  void SetStepListener(StepListener listener) { stepListener_ = std::move(listener); }

  // Conditions for `until` beyond "scene:NAME" and "active:OBJECT" (the game adds its own).
  using Condition = std::function<bool(Engine&)>;
  static void RegisterCondition(const std::string& name, Condition c);
  // Step kinds beyond the built-in ones. check throws on bad arguments; run returns an exit
  // code (0 to go on). They run between frames (a recording repeats them as themselves).
  struct StepKind {
    std::function<void(const Value& step, const std::string& where)> check;
    std::function<int(ScriptRunner&, const Value& step)> run;
  };
  static void RegisterStep(const std::string& key, StepKind kind);
  // A step whose one key takes true or false: {"KEY": true}.
  static void RegisterSwitchStep(const std::string& key,
                                 std::function<int(ScriptRunner&, bool)> run);
  // How a recording sees the UI's window and a replay shows it again (the UI registers it).
  struct WindowLink {
    std::function<std::optional<Vec2>(Engine&)> shown;  // its size while shown in a window
    std::function<bool(Engine&, Vec2 size)> show;       // false: nothing here to show it
  };
  static void RegisterWindowLink(WindowLink link);
  static const WindowLink& GetWindowLink();

  // The probe event's fields for an object (also used by tests).
  static Value::Object ProbeFields(const SceneObject& o);
  // Writes a registered field of the first component of a type ("Type.Field").
  static void SetField(Engine& engine, const std::string& typeField, const Value& v);
  static void CallMethod(Engine& engine, const std::string& typeMethod,
                         const std::vector<Value>& args);

 private:
  using Action = std::function<int(ScriptRunner&)>;
  struct BuiltIn;
  static const std::vector<BuiltIn>& BuiltIns();
  // A step as loaded: checked once, run from what its parse kept.
  struct Step {
    Value raw;  // for the step listener
    bool betweenFrames = true;
    Action run;
  };
  int RunUntil(const std::string& cond, double timeout);
  void Probe(const std::string& name);
  void PlayInput(const InputFrame& frame);
  // One frame, with the action pressed at its start.
  void PressAction(const std::string& action);
  bool CheckCondition(const std::string& cond);

  Engine& engine_;
  ScriptedTouchSource& touches_;
  std::vector<Step> steps_;
  std::string file_;
  StepListener stepListener_;
};

}  // namespace fm
