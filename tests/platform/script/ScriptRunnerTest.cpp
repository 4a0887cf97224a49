// Scripts drive the engine; the trace records what happened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/ScriptRunner.h"
#include "platform/store/SettingsStore.h"
#include "support/EngineFixture.h"
#include "support/TraceEvents.h"

namespace fm {
namespace {

// Scripts given as JSON are checked by Load and carried out by Run, and the tests read the outcome
// from a component's fields, the store, the trace, the log and the frame counter. The fixture puts
// a Steerer on an object named Runner, beside an object named Flag, and feeds the runner's
// scripted touches to the input system. Load has to come before Run, and a script that Load
// refuses leaves the frame counter at 0. The engine lives for a whole test, so a second Run counts
// frames on from the first.
class Steerer : public Component {
 public:
  float X = 0;
  int Level = 0;
  // Starts at -1 so that a component that was not updated can be told from one that saw no
  // touches.
  int SeenTouches = -1;
  Ref<SceneObject> Goal;
  // Scripts reach fields and methods by the names given here, as in "Steerer.X"; Load also checks
  // a call's arguments against the described method.
  static void Describe(Schema<Steerer>& s) {
    s.Field("X", &Steerer::X)
        .Field("Level", &Steerer::Level)
        .Field("Goal", &Steerer::Goal)
        .Method("Jump", &Steerer::Jump);
  }
  void OnUpdate() override {
    SeenTouches = Touch::Count();
    // Just one finger steers. With two down X stays put, so a two-finger step after a drag leaves
    // the drag's sum intact.
    if (Touch::Count() == 1) X += Touch::Get(0).DeltaPosition.x;
  }
  void Jump(int levels) { Level += levels; }
};
FM_COMPONENT(Steerer);

class ScriptRunnerTest : public test::EngineTest {
 protected:
  ScriptRunnerTest() : runner(engine, touches) {
    engine.AddSystem<InputSystem>().AddSource(&touches);
    engine.SetTrace(&trace);
    auto& o = CreateObject("Runner");
    steer = &o.AddComponent<Steerer>();
    CreateObject("Flag");
  }
  // The trace is a member of this class and is destroyed before the base fixture that provides the
  // engine, so the engine must let go of the pointer first.
  ~ScriptRunnerTest() override { engine.SetTrace(nullptr); }
  int Run(const std::string& json) {
    runner.Load(Content::ParseJson(json, "s.json"), "s.json");
    return runner.Run();
  }
  // Loads without running. The text returned for an accepted script holds neither a file name nor
  // an expected phrase, so searching it for either fails the test.
  std::string LoadError(const std::string& json) {
    try {
      runner.Load(Content::ParseJson(json, "s.json"), "s.json");
    } catch (const ContentError& e) {
      return e.what();
    }
    return "<no error>";
  }
  ScriptedTouchSource touches;
  TraceWriter trace;
  ScriptRunner runner;
  Steerer* steer;
};

TEST_F(ScriptRunnerTest, DragSpreadsOverItsFramesAndTouchesCountFingers) {
  EXPECT_EQ(Run(R"([{"drag": [-120, 0], "frames": 12}, {"touches": 2, "frames": 3},
                    {"frames": 1}])"),
            0);
  // Each of the 12 frames moves the finger by -10, and the deltas add up to -120.
  EXPECT_FLOAT_EQ(steer->X, -120);
  EXPECT_EQ(steer->SeenTouches, 0);
  // 12 frames of drag, 3 of two fingers and 1 idle make 16; the idle one brings SeenTouches back
  // to 0.
  EXPECT_EQ(engine.Frame(), 16u);
}

TEST_F(ScriptRunnerTest, SetCallStoreAndProbeReachTheRunningScene) {
  EXPECT_EQ(Run(R"([{"set": {"Steerer.X": 2.5, "Steerer.Goal": "Flag"}},
                    {"call": "Steerer.Jump", "args": [3]},
                    {"store": {"level": 7}},
                    {"probe": "Runner"}, {"probe": "Steerer"}, {"probe": "Nobody"}])"),
            0);
  EXPECT_FLOAT_EQ(steer->X, 2.5f);
  EXPECT_EQ(steer->Level, 3);
  EXPECT_EQ(steer->Goal.Get(), FindObject("Flag"));
  EXPECT_EQ(engine.GetStore().GetInt("level", 0), 7);
  const std::string& t = trace.Text();
  EXPECT_EQ(test::CountEvents(t, "store", {{"key", "level"}, {"value", 7}}), 1) << t;
  // The probes of the object and of its component alike show the component's fields.
  const Value::Object steerer = {{"Steerer.Goal", "Flag"}, {"Steerer.X", 2.5}};
  // Probing by the component's name is traced under the name of the object that carries it, hence
  // two events named Runner.
  EXPECT_EQ(test::CountEvents(t, "probe", {{"name", "Runner"}, {"fields", steerer}}), 2) << t;
  EXPECT_EQ(test::CountEvents(t, "probe", {{"name", "Nobody"}, {"found", false}}), 1) << t;
  // Every line carries frame, t and ev first.
  std::istringstream lines(t);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test.
    EXPECT_EQ(line.rfind(R"({"frame":)", 0), 0u) << line;
    EXPECT_NE(line.find(R"(,"t":)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"(,"ev":")"), std::string::npos) << line;
    ++n;
  }
  // One store write and three probes; the set and call steps add no lines.
  EXPECT_EQ(n, 4);
}

TEST_F(ScriptRunnerTest, AStoreProbeReadsTheKeyOrSaysItIsMissing) {
  // The trace is already attached here, so this write is itself recorded as a store event.
  engine.GetStore().SetInt("money", 5);
  EXPECT_EQ(Run(R"([{"probe": "store:money"}, {"probe": "store:gems"}])"), 0);
  const std::string& t = trace.Text();
  EXPECT_EQ(
      test::CountEvents(t, "probe", {{"key", "money"}, {"name", "store:money"}, {"value", 5}}), 1)
      << t;
  EXPECT_EQ(
      test::CountEvents(t, "probe", {{"found", false}, {"key", "gems"}, {"name", "store:gems"}}), 1)
      << t;
  // Reading writes nothing: the one store event is the write above.
  EXPECT_EQ(test::CountEvents(t, "store"), 1) << t;
  // Probing a missing key must not create it.
  EXPECT_FALSE(engine.GetStore().HasKey("gems"));
}

TEST_F(ScriptRunnerTest, UntilWaitsForItsConditionOrTimesOut) {
  auto& flag = *FindObject("Flag");
  flag.SetActive(false);
  class Raiser : public Component {
   public:
    Ref<SceneObject> Flag;
    void OnUpdate() override {
      // The counter already shows the running frame during updates, so the wait ends with the
      // counter at 30, well inside the 2 seconds allowed.
      if (Engine::Current().Frame() == 30) Flag->SetActive(true);
    }
  };
  CreateObject("R").AddComponent<Raiser>().Flag = &flag;
  EXPECT_EQ(Run(R"([{"until": "active:Flag", "timeout": 2}])"), 0);
  EXPECT_EQ(engine.Frame(), 30u);
  EXPECT_EQ(Run(R"([{"until": "scene:Elsewhere", "timeout": 0.5}])"), ScriptRunner::kTimedOut);
  // The half second allowed is 30 frames at 60 a second, counted on from the first run's 30.
  EXPECT_EQ(engine.Frame(), 60u);
  EXPECT_EQ(log.Count(LogLevel::Error, {"scene:Elsewhere", "timed out"}), 1);
}

TEST_F(ScriptRunnerTest, BadScriptsAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* script;
    // A part of the message that must appear, next to the file name.
    const char* mention;
  } cases[] = {
      {R"({"frames": 1})", "array of steps"},
      {R"([{"jump": 1}])", "step 1: unknown step \"jump\""},
      {R"([{"frames": 1}, {"frames": -1}])", "step 2"},
      {R"([{"until": "victory!"}])", "unknown condition"},
      {R"([{"drag": [1]}])", "[dx, dy]"},
      {R"([{"set": {"Steerer.Y": 1}}])", "has no field Y"},
      {R"([{"set": {"Nobody.Y": 1}}])", "unknown component type 'Nobody'"},
      {R"([{"call": "Steerer.Jump", "args": ["high"]}])", "must be integer"},
      {R"([{"call": "Steerer.Jump"}])", "takes 1 argument"},
      {R"([{"store": {"money": 1.5}}])", "32-bit integer"},
      {R"([{"frames": 1, "extra": true}])", "unexpected key \"extra\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::string msg = LoadError(c.script);
    EXPECT_NE(msg.find("s.json"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.mention), std::string::npos) << msg;
  }
  // The third case has a good first step and a bad second one. No frame has run, so the whole
  // script is checked before its first step is carried out.
  EXPECT_EQ(engine.Frame(), 0u);
}

TEST_F(ScriptRunnerTest, LimitsAreNamedAndNonFiniteNumbersRefused) {
  struct Case {
    // A built value rather than text, because JSON has no way to write NaN or infinity.
    Value script;
    const char* mention;
  } cases[] = {
      {Content::ParseJson(R"([{"frames": 100000001}])", "s"), "from 0 to 100000000"},
      {Content::ParseJson(R"([{"drag": [1, 1], "frames": 1e9}])", "s"), "from 0 to 100000000"},
      {Content::ParseJson(R"([{"seconds": 1000001}])", "s"), "from 0 to 1000000"},
      {Content::ParseJson(R"([{"until": "active:Flag", "timeout": 1e7}])", "s"), "at most 1000000"},
      {Value::Array{Value::Object{{"set", Value::Object{{"Steerer.X", Value(NAN)}}}}},
       "\"Steerer.X\" must be finite"},
      {Value::Array{Value::Object{{"set", Value::Object{{"Steerer.X", Value(-INFINITY)}}}}},
       "must be finite"},
      {Value::Array{Value::Object{{"drag", Value::Array{Value(INFINITY), Value(0)}}}},
       "finite numbers"},
      {Value::Array{Value::Object{{"until", "active:Flag"}, {"timeout", Value(NAN)}}},
       "at most 1000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mention);
    // Stays as it is when the script is accepted, and then both searches below fail.
    std::string msg = "<no error>";
    try {
      runner.Load(c.script, "s.json");
    } catch (const ContentError& e) {
      msg = e.what();
    }
    EXPECT_NE(msg.find("s.json: step 1"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.mention), std::string::npos) << msg;
  }
  // At the limits, and finite: accepted.
  EXPECT_EQ(LoadError(R"([{"frames": 100000000}, {"seconds": 1000000}, {"set": {"Steerer.X": 2.5}},
                          {"until": "active:Flag", "timeout": 1000000}])"),
            "<no error>");
  // The accepted script asks for 100000000 frames, so it is loaded but not run.
  EXPECT_EQ(engine.Frame(), 0u);
}

TEST_F(ScriptRunnerTest, AScriptFileMustBeARegularFileWithinTheSizeLimit) {
  test::TempContent dir;
  dir.Write("ok.json", R"([{"frames": 2}])");
  dir.Write("folder/inside.json", "[]");
  dir.Write("big.json", "");
  // One byte over the limit. The added bytes are zeros and no JSON, yet the error expected is
  // about size, so the size has to be checked before parsing.
  std::filesystem::resize_file(dir.Root() / "big.json", ScriptRunner::kMaxFileBytes + 1);
  // Two brackets and kMaxFileBytes - 2 spaces come to exactly 1048576 bytes and parse as an empty
  // script.
  dir.Write("limit.json", "[" + std::string(ScriptRunner::kMaxFileBytes - 2, ' ') + "]");
  // Opening a pipe for reading normally blocks until a writer appears, so a loader that did not
  // look at the file's type first could hang here.
  ASSERT_EQ(mkfifo((dir.Root() / "pipe.json").c_str(), 0600), 0);
  struct Case {
    const char* file;
    const char* mention;
  } cases[] = {
      {"folder", "is a folder, not a script file"},
      {"pipe.json", "is not a regular file"},
      {"big.json",
       "the script is 1048577 bytes (1.0 MiB); the limit for a script is 1048576 bytes"},
      {"missing.json", "cannot read the script"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string msg = "<no error>";
    try {
      runner.LoadFile(dir.Root() / c.file);
    } catch (const ContentError& e) {
      msg = e.what();
    }
    EXPECT_NE(msg.find((dir.Root() / c.file).string() + ": "), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.mention), std::string::npos) << msg;
  }
  runner.LoadFile(dir.Root() / "limit.json");  // exactly at the limit
  EXPECT_EQ(runner.Run(), 0);
  runner.LoadFile(dir.Root() / "ok.json");
  EXPECT_EQ(runner.Run(), 0);
  // Both frames come from ok.json, as the empty script at the limit adds none.
  EXPECT_EQ(engine.Frame(), 2u);
}

TEST_F(ScriptRunnerTest, AStepThatCannotBeCarriedOutFailsTheRun) {
  // An object's name is looked up when the step runs, not by Load, so this script is accepted and
  // then stops at step 2. The 5 frames after it are not run.
  EXPECT_EQ(Run(R"([{"frames": 2}, {"set": {"Steerer.Goal": "NoSuchObject"}}, {"frames": 5}])"), 1);
  EXPECT_EQ(engine.Frame(), 2u);
  EXPECT_EQ(log.Count(LogLevel::Error, {"step 2", "NoSuchObject"}), 1);
}

}  // namespace
}  // namespace fm
