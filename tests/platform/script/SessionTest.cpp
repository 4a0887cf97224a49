// A session recorded as a script (header, input frames, steps between frames) plays again the
// same, frame for frame.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/InputFrame.h"
#include "platform/script/ScriptRunner.h"
#include "platform/script/SessionHeader.h"
#include "platform/script/SessionRecorder.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiSystem.h"
#include "support/EngineFixture.h"
#include "support/TraceEvents.h"

namespace fm {
namespace {

// Traces what it sees of the input each frame: the touches, pointer events and visibility as
// they are dispatched (with the frame they came in), the UI's window when it changes.
class SessionWatcher : public Component {
 public:
  // Keeps the numbers the two listeners are registered under, which OnDestroy needs to remove
  // them. The listeners capture nothing and emit through the current engine.
  void OnStart() override {
    auto* input = Engine::Current().GetSystem<InputSystem>();
    pointer_ = input->AddPointerListener([](const PointerEvent& e) {
      Engine::Current().Emit("pointer", {{"phase", static_cast<int>(e.Phase)},
                                         {"id", e.PointerId},
                                         {"x", e.Position.x},
                                         {"y", e.Position.y}});
    });
    visible_ = input->AddVisibilityListener([](bool v) {
      Engine::Current().Emit("visible", {{"shown", v}});
    });
  }
  // Runs once a frame and puts all touches into one event, so their order counts when two traces
  // are compared. The agent's touches are included, so a replay matches only if the agent runs
  // again too.
  void OnUpdate() override {
    std::ostringstream touches;  // id x y dx dy; ...
    for (int i = 0; i < Touch::Count(); ++i) {
      TouchPoint t = Touch::Get(i);
      touches << t.FingerId << ' ' << t.Position.x << ' ' << t.Position.y << ' '
              << t.DeltaPosition.x << ' ' << t.DeltaPosition.y << "; ";
    }
    if (Touch::Count() > 0) Engine::Current().Emit("touches", {{"all", touches.str()}});
    const UiSystem* ui = UiSystem::Of(Engine::Current());
    // Compares with what was last seen, so a window that stays the same adds nothing. When a
    // device sets both the window flag and the size between two updates, one event covers both.
    if (ui->HasWindow() != windowed_ || ui->WindowSize() != window_) {
      windowed_ = ui->HasWindow();
      window_ = ui->WindowSize();
      Engine::Current().Emit("window", {{"w", window_.x}, {"h", window_.y}});
    }
  }
  void OnDestroy() override {
    // With no input system in the engine there is nothing to remove the listeners from.
    if (auto* input = Engine::Current().GetSystem<InputSystem>()) {
      input->RemovePointerListener(pointer_);
      input->RemoveVisibilityListener(visible_);
    }
  }
  int Level = 0;
  void Jump(int n) { Level += n; }
  // Makes Level and Jump known by name, which the "call" steps of the scripts below depend on.
  static void Describe(Schema<SessionWatcher>& s) {
    s.Field("Level", &SessionWatcher::Level).Method("Jump", &SessionWatcher::Jump);
  }

 private:
  int pointer_ = 0, visible_ = 0;
  bool windowed_ = false;
  // The size assumed before the first update; a UI that starts without a window and at 540 by 960
  // causes no event.
  Vec2 window_{540, 960};
};
FM_COMPONENT(SessionWatcher);

// A finger of code: one touch every other frame. A replay runs it again.
class Agent : public TouchSource {
 public:
  void Poll(std::vector<TouchPoint>& out) override {
    // Odd polls give a touch and even ones do not: the 1st, 3rd, 5th and so on. The result hangs
    // on the number of polls alone, so a replay must poll as often as the recorded run did, from
    // its first frame on.
    if (++polls_ % 2) out.push_back(TouchPoint{90, Vec2(5, 5), Vec2(1, 0)});
  }

 private:
  int polls_ = 0;
};

// The pieces of a run, in the order the game adds them.
struct Rig {
  // Members are built in the order written: the runner takes the engine and the scripted source
  // above it, and the input system is added before the UI. Changing the order could hand out
  // things not yet built, or make the systems run differently.
  Engine engine;
  TraceWriter trace;
  ScriptedTouchSource scripted;
  Agent agent;
  ScriptRunner runner{engine, scripted};
  InputSystem& input = engine.AddSystem<InputSystem>();
  UiSystem& ui = engine.AddSystem<UiSystem>(engine);
  Rig() {
    // The agent is added first but marked by its origin, which is how its touches can be kept out
    // of a recording. They still come after the scripted ones in the trace.
    input.AddSource(&agent, TouchOrigin::Agent);
    input.AddSource(&scripted);
    // The trace is attached before the scene exists, so it also catches whatever building the
    // scene emits, in the recorded run and the replay alike.
    engine.SetTrace(&trace);
    engine.NewEmptyScene();
    CreateObject("Watcher").AddComponent<SessionWatcher>();
  }
  // The engine is declared first and so destroyed last, after the trace it points to; the pointer
  // has to be cleared before that.
  ~Rig() { engine.SetTrace(nullptr); }
};

// A window's device: touches and events at given frames, from the event pump.
class Device : public TouchSource {
 public:
  // The input system is given this object's address, and the pump captures it as well. The rig
  // must outlive the device, and no frame may run after the device is gone.
  explicit Device(Rig& rig) : rig_(rig) {
    rig.input.AddSource(this);
    rig.input.SetEventPump([this] { Pump(); });
  }
  void Poll(std::vector<TouchPoint>& out) override {
    const uint64_t f = rig_.engine.Frame();
    // Three frames of one finger at x 204.25, 205.25 and 206.25. A quarter is exact in a float, so
    // the recorded text can be compared digit by digit.
    if (f >= 4 && f <= 6) out.push_back(TouchPoint{1, Vec2(200.25f + f, 600), Vec2(1, 0)});
  }

 private:
  void Pump() {
    InputSystem& in = rig_.input;
    // One gesture over three frames, then a hidden window that is shown again. Frame 4 sends two
    // events, which lets the test check that their order is kept; frame 8 combines an event with a
    // change of window, which must end up in a single input step.
    switch (rig_.engine.Frame()) {
      case 4:
        in.DispatchPointer({PointerPhase::Move, 0, Vec2(204, 600)});
        in.DispatchPointer({PointerPhase::Press, 0, Vec2(204, 600)});
        break;
      case 5:
        in.DispatchPointer({PointerPhase::Move, 0, Vec2(205, 600.5f)});
        break;
      case 6:
        in.DispatchPointer({PointerPhase::Release, 0, Vec2(206, 600)});
        break;
      case 8:
        in.DispatchVisibility(false);
        rig_.ui.SetHasWindow(true);  // as a window's first drawing would
        rig_.ui.SetWindowSize(Vec2(600, 800));
        break;
      case 10:
        in.DispatchVisibility(true);
        break;
      default:
        break;
    }
  }
  // Gives the current frame number, the input system to dispatch to and the UI whose window
  // changes.
  Rig& rig_;
};

// Also used while a recorder still has the file open, so it sees just what has reached the file by
// then.
Value ReadJsonFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return Content::ParseJson(text.str(), file.string());
}

// The kind of every step: its first key ("call" for a call with arguments).
std::vector<std::string> Kinds(const Value& script) {
  std::vector<std::string> kinds;
  // Keys are kept sorted, so a call with arguments begins with "args", not "call"; that is why
  // "call" is looked for first. A step needs at least one key, or there is no first one to take.
  for (const Value& s : script.AsArray())
    kinds.push_back(s.Find("call") ? "call" : s.AsObject().begin()->first);
  return kinds;
}

SessionHeader SomeHeader() {
  SessionHeader h;
  // The largest seed, 18446744073709551615. It is far above 2^53, up to where a double holds every
  // whole number, so it would lose digits as a JSON number; the header writes it as a string.
  h.Seed = UINT64_MAX;
  h.Scene = "Start";
  h.Samples = "design";
  h.Fps = 30;
  h.Width = 600;
  h.Height = 800;
  h.Scripted = true;
  // Holds the smallest 32-bit value and a table with no entries, so that reading back proves both
  // survive.
  h.Store = {{"settings", {{"level", 3}, {"money", INT32_MIN}}}, {"publisher", {}}};
  return h;
}

// Has no engine of its own. A test that needs one builds a Rig, and can so build a second one for
// the replay.
class SessionTest : public ::testing::Test {
 protected:
  test::LogRecorder log;
  test::TempContent dir;
};

// Records a run that mixes script steps, device input and agent touches, checks the steps in the
// file, then plays the file on a new rig and compares the traces as whole texts.
TEST_F(SessionTest, ARecordedSessionPlaysAgainToTheSameTrace) {
  const auto file = dir.Root() / "session.json";
  std::string played;
  {
    // The block ends this rig before the replay's is built. CreateObject and Engine::Current() are
    // not told which engine is meant, so two at once would be unclear.
    Rig rig;
    Device device(rig);
    SessionRecorder recorder(file.string());
    ASSERT_TRUE(recorder.Ok()) << recorder.Error();
    // The header has to be the first step of the file, so Begin comes before Attach, and both
    // before any frame runs.
    recorder.Begin(SomeHeader());
    recorder.Attach(rig.engine, rig.runner);
    rig.runner.Load(Content::ParseJson(R"([
        {"frames": 2}, {"drag": [30, 0], "frames": 3}, {"store": {"k": 4}},
        {"call": "SessionWatcher.Jump", "args": [2]}, {"probe": "Watcher"}, {"frames": 5},
        {"touches": 2, "frames": 1}, {"seconds": 0.05}])",
                                       "a.json"),
                    "a.json");
    ASSERT_EQ(rig.runner.Run(), 0);
    ASSERT_TRUE(recorder.Close()) << recorder.Error();
    // Copied out, since the trace is destroyed with the rig at the end of the block.
    played = rig.trace.Text();
    // Frames 2 + 3 + 5 + 1, and 3 more for 0.05 seconds at 60 a second. The store, call and probe
    // steps take none.
    EXPECT_EQ(rig.engine.Frame(), 14u);
  }
  // Frames without device or script input collapse; the agent's touches are left out.
  const Value script = ReadJsonFile(file);
  // Frames 1 and 2 collapse into one step, and 3 to 5 hold the drag. The three steps between
  // frames follow, then frame 6 with the device's release, 7 idle, 8 hidden and resized, 9 idle,
  // 10 shown, 11 with two touches, and 12 to 14 idle.
  EXPECT_EQ(Kinds(script),
            (std::vector<std::string>{"session", "frames", "input", "input", "input", "store",
                                      "call", "probe", "input", "frames", "input", "frames",
                                      "input", "input", "frames"}));
  const auto& steps = script.AsArray();
  // The agent touched in frame 1, yet the frame counts as idle, because a replay makes that touch
  // anew.
  EXPECT_EQ(ToJsonText(steps[1]), R"({"frames":2})");
  EXPECT_EQ(ToJsonText(steps[14]), R"({"frames":3})");
  // Frame 4, the drag's second: the scripted finger has gone from 280 to 290, and the device's
  // finger is at 200.25 + 4.
  EXPECT_EQ(ToJsonText(steps[3]),
            R"({"input":{"events":[["move",0,204.0,600.0],["press",0,204.0,600.0]],)"
            R"("touches":[[100,290.0,720.0,10.0,0.0],[1,204.25,600.0,1.0,0.0]]}})");
  EXPECT_EQ(ToJsonText(steps[10]), R"({"input":{"events":[["visible",false]],)"
                                   R"("window":[600.0,800.0]}})");
  EXPECT_EQ(SessionHeader::FromStep(steps[0], "h").Store, SomeHeader().Store);
  // The agent's touches came after the others, as they do in the replay.
  EXPECT_GE(test::CountEvents(played, "touches", {{"all", "100 280 720 10 0; 90 5 5 1 0; "}}), 1)
      << played;

  // This rig has no Device; all that the device did must come from the file.
  Rig replay;
  replay.runner.LoadFile(file);
  EXPECT_EQ(replay.runner.Run(), 0);
  // Compares every line with its frame and time, so an event that came one frame late would fail
  // here.
  EXPECT_EQ(replay.trace.Text(), played);
  EXPECT_EQ(replay.engine.Frame(), 14u);
  // The write to "k" was recorded as a step between frames and has to be carried out again, not
  // just traced.
  EXPECT_EQ(replay.engine.GetStore().GetInt("k", 0), 4);
}

// A window's key or controller press arrives from the event pump as an action.
class ActionDevice {
 public:
  // Sends one action that a button listens to and one that none does. Like Device, it must not
  // outlive the rig or be destroyed before the last frame.
  explicit ActionDevice(Rig& rig) : rig_(rig) {
    rig.input.SetEventPump([this] {
      if (rig_.engine.Frame() == 2) rig_.input.DispatchAction("go");
      if (rig_.engine.Frame() == 3) rig_.input.DispatchAction("nothing bound");
    });
  }

 private:
  Rig& rig_;
};

TEST_F(SessionTest, ActionsOfDevicesAndPressStepsAreRecordedAsInputEventsAndReplay) {
  // Builds the same button in both rigs. The file holds actions and not clicks, so the replay
  // needs a button of its own to turn them into clicks.
  auto buttons = [](Rig& rig) {
    rig.ui.ConnectInput(rig.input);
    SceneObject& canvas = CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    CreateObject("Go", &canvas.GetTransform()).AddComponent<Button>().Shortcut = "go";
  };
  const auto file = dir.Root() / "actions.json";
  std::string played;
  {
    Rig rig;
    buttons(rig);
    ActionDevice device(rig);
    SessionRecorder recorder(file.string());
    recorder.Begin(SomeHeader());
    recorder.Attach(rig.engine, rig.runner);
    rig.runner.Load(Content::ParseJson(
                        R"([{"frames": 5}, {"press": "go"}, {"press": "go"}, {"frames": 1}])", "a"),
                    "a");
    ASSERT_EQ(rig.runner.Run(), 0);
    ASSERT_TRUE(recorder.Close()) << recorder.Error();
    played = rig.trace.Text();
    // 5 frames, one for each of the two presses, and a last one.
    EXPECT_EQ(rig.engine.Frame(), 8u) << "a press is a frame of its own";
  }
  // The device's "go" in frame 2 and the two press steps click; "nothing bound" does not, though
  // it is still recorded.
  EXPECT_EQ(test::CountEvents(played, "click", {{"object", "Go"}}), 3) << played;
  const Value script = ReadJsonFile(file);
  // Frame 1 is idle, 2 and 3 hold the device's actions, 4 and 5 are idle, 6 and 7 are the presses
  // and 8 is idle.
  EXPECT_EQ(Kinds(script), (std::vector<std::string>{"session", "frames", "input", "input",
                                                     "frames", "input", "input", "frames"}));
  const auto& steps = script.AsArray();
  EXPECT_EQ(ToJsonText(steps[2]), R"({"input":{"events":[["action","go"]]}})");
  EXPECT_EQ(ToJsonText(steps[3]), R"({"input":{"events":[["action","nothing bound"]]}})");
  // A press step is recorded in the same form as a device's action, so a replay has a single path
  // for both.
  EXPECT_EQ(ToJsonText(steps[5]), ToJsonText(steps[2]));
  EXPECT_EQ(ToJsonText(steps[6]), ToJsonText(steps[2]));

  Rig replay;
  buttons(replay);
  replay.runner.LoadFile(file);
  EXPECT_EQ(replay.runner.Run(), 0);
  EXPECT_EQ(replay.trace.Text(), played);
}

TEST_F(SessionTest, TheFileReadsAsAWholeScriptAfterEveryFrame) {
  const auto file = dir.Root() / "live.json";
  SessionRecorder recorder(file.string());
  // Reads the file afresh on each call while the recorder is still writing. An unflushed buffer or
  // a missing closing bracket would make the parse fail.
  auto steps = [&] { return ToJsonText(ReadJsonFile(file)); };
  EXPECT_EQ(steps(), "[]");
  recorder.Begin(SomeHeader());
  const std::string header = ToJsonText(SomeHeader().ToStep());
  EXPECT_EQ(steps(), "[" + header + "]");
  // Idle frames raise the number in the last step rather than adding steps. Going to 11 covers the
  // change from 9 to 10, where the text that is rewritten grows by a digit.
  for (int i = 1; i <= 11; ++i) {
    recorder.Frame({});
    EXPECT_EQ(steps(), "[" + header + R"(,{"frames":)" + std::to_string(i) + "}]");
  }
  InputFrame touch;
  // 0.1f is written as 0.1, not as the longer decimal value of that float; the short form still
  // reads back to the same float.
  touch.Touches = {TouchPoint{3, Vec2(0.1f, 2), Vec2(-0.5f, 0)}};
  recorder.Frame(touch);
  recorder.Step(Value::Object{{"tap", "StartButton"}});
  // The step in between ended the earlier count, so this idle frame starts a new one at 1.
  recorder.Frame({});
  const std::string middle =
      R"(,{"frames":11},{"input":{"touches":[[3,0.1,2.0,-0.5,0.0]]}},{"tap":"StartButton"})";
  EXPECT_EQ(steps(), "[" + header + middle + R"(,{"frames":1}])");
  // The file was complete before this, so closing must leave its content as it was.
  EXPECT_TRUE(recorder.Close());
  EXPECT_EQ(steps(), "[" + header + middle + R"(,{"frames":1}])");
  // One step a line.
  std::ifstream in(file);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) ++lines;
  // Five steps, and one line for each of the two brackets.
  EXPECT_EQ(lines, 7);
}

TEST_F(SessionTest, ARecordingThatCannotBeWrittenSaysWhyAtOnce) {
  struct Case {
    std::string path, reason;
  } cases[] = {{(dir.Root() / "missing" / "r.json").string(), "cannot open: No such file"},
               {"/dev/full", "cannot write: No space left on device"}};
  for (const Case& c : cases) {
    SessionRecorder recorder(c.path);
    EXPECT_FALSE(recorder.Ok()) << c.path;
    EXPECT_NE(recorder.Error().find(c.reason), std::string::npos) << recorder.Error();
    // An earlier failure still shows when closing, so a caller that checks only at the end learns
    // of it too.
    EXPECT_FALSE(recorder.Close());
  }
}

TEST_F(SessionTest, ARecordedSessionMayHoldMoreThanAScript) {
  // Each file a valid script just over the plain limit (white space fills it).
  const std::string header = ToJsonText(SomeHeader().ToStep());
  // The text so far, the spaces and two closing bytes add up to the size asked for. With
  // {"frames": 1} that is 15 + 1048560 + 2 = 1048577. The size must leave room for the step and
  // brackets, or the unsigned subtraction wraps round.
  auto padded = [](const std::string& first, std::uintmax_t size) {
    std::string text = "[\n" + first;
    text += std::string(size - text.size() - 2, ' ') + "\n]";
    return text;
  };
  const std::uintmax_t over = ScriptRunner::kMaxFileBytes + 1;
  dir.Write("session.json", padded(header, over));
  dir.Write("plain.json", padded(R"({"frames": 1})", over));
  dir.Write("huge.json", padded(header, ScriptRunner::kMaxSessionBytes + 1));
  // The same number of bytes that is refused for plain.json passes here, because the script starts
  // with a session header.
  EXPECT_TRUE(SessionHeader::Of(ScriptRunner::ReadFile(dir.Root() / "session.json"), "s"));
  // The first has no header and so falls under the smaller limit; the second has one but is a byte
  // over the larger limit. Both errors name both limits.
  for (const char* file : {"plain.json", "huge.json"}) {
    std::string error;
    try {
      ScriptRunner::ReadFile(dir.Root() / file);
    } catch (const ContentError& e) {
      error = e.what();
    }
    EXPECT_NE(error.find("the limit for a script is 1048576 bytes (1.0 MiB), for a recorded "
                         "session 16777216 bytes (16.0 MiB)"),
              std::string::npos)
        << file << ": " << error;
  }
}

TEST_F(SessionTest, InputFramesAndHeadersReadBackAsWritten) {
  InputFrame f;
  // A negative id, fractions that binary cannot hold exactly, and a delta just inside the limit of
  // 1000000 pixels.
  f.Touches = {{-1, Vec2(282, 720), Vec2(12, 0)}, {7, Vec2(0.3f, 1e-3f), Vec2(-999999, 1)}};
  f.Events = {InputEvent{InputEvent::Kind::Pointer, {PointerPhase::Release, 2, Vec2(1.5f, 2)}},
              InputEvent{InputEvent::Kind::Visibility, {}, false}};
  f.Window = Vec2(540, 960);
  // Through the text, as a file holds it.
  InputFrame back =
      InputFrame::FromStep(Content::ParseJson(ToJsonText(f.ToStep()), "f.json"), "f.json: step 2");
  // Asserted rather than expected, because the loop below indexes both touches.
  ASSERT_EQ(back.Touches.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(back.Touches[i].FingerId, f.Touches[i].FingerId);
    EXPECT_EQ(back.Touches[i].Position, f.Touches[i].Position);  // exactly: no float lost
    EXPECT_EQ(back.Touches[i].DeltaPosition, f.Touches[i].DeltaPosition);
  }
  ASSERT_EQ(back.Events.size(), 2u);
  EXPECT_EQ(back.Events[0].Pointer.Phase, PointerPhase::Release);
  EXPECT_EQ(back.Events[0].Pointer.PointerId, 2);
  EXPECT_EQ(back.Events[0].Pointer.Position, Vec2(1.5f, 2));
  EXPECT_EQ(back.Events[1].What, InputEvent::Kind::Visibility);
  // False is the value worth checking: a reader that skipped it could pass with true.
  EXPECT_FALSE(back.Events[1].Visible);
  EXPECT_EQ(back.Window, f.Window);
  // An input step with nothing in it is valid and stands for a frame without input.
  EXPECT_TRUE(InputFrame::FromStep(Content::ParseJson(R"({"input": {}})", "e"), "e").Empty());

  const SessionHeader h = SomeHeader();
  SessionHeader r = SessionHeader::FromStep(Content::ParseJson(ToJsonText(h.ToStep()), "h.json"),
                                            "h.json: step 1");
  EXPECT_EQ(r.Seed, UINT64_MAX);
  EXPECT_EQ(r.Scene, h.Scene);
  EXPECT_EQ(r.Samples, h.Samples);
  EXPECT_EQ(r.Fps, 30);
  EXPECT_EQ(r.Width, 600);
  EXPECT_EQ(r.Height, 800);
  EXPECT_TRUE(r.Scripted);
  EXPECT_EQ(r.Store, h.Store);
  SessionHeader drawn = h;
  // Without samples the key is left out altogether, not written as null.
  drawn.Samples.reset();
  EXPECT_EQ(drawn.ToStep().Find("session")->Find("samples"), nullptr);

  const Value script = Content::ParseJson("[" + ToJsonText(h.ToStep()) + "]", "s.json");
  EXPECT_TRUE(SessionHeader::Of(script, "s.json").has_value());
  EXPECT_FALSE(SessionHeader::Of(Content::ParseJson(R"([{"frames": 1}])", "s"), "s"));
  // A null value is no script at all, and the answer is "no header" rather than an error.
  EXPECT_FALSE(SessionHeader::Of(Value(), ""));
}

TEST_F(SessionTest, AReplayRunsOnStoresOfItsOwnFromTheHeader) {
  SessionHeader h = SomeHeader();
  constexpr std::string_view kTables[] = {"settings", "publisher", "extra"};
  // Returns one store for each name, in the order of the names, filled from the header's table of
  // that name.
  auto stores = h.MemoryStores(kTables, "s.json: step 1");
  ASSERT_EQ(stores.size(), 3u);
  using Entries = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(stores[0]->Entries(), (Entries{{"level", 3}, {"money", INT32_MIN}}));
  EXPECT_TRUE(stores[1]->Entries().empty());
  EXPECT_TRUE(stores[2]->Entries().empty());  // a table the header lacks starts empty
  stores[1]->SetInt("sessions", 2);
  SessionHeader kept;
  // The reverse of MemoryStores: pairs names and stores by position, so both lists must have the
  // same order. The entry set just above has to appear in the result.
  kept.KeepStores(kTables, stores);
  EXPECT_EQ(kept.Store["publisher"], (SessionHeader::Table{{"sessions", 2}}));
  EXPECT_EQ(kept.Store["settings"], h.Store["settings"]);

  constexpr std::string_view kFewer[] = {"settings"};
  try {
    // The header has a "publisher" table, and although it is empty the call must throw rather than
    // drop it.
    h.MemoryStores(kFewer, "s.json: step 1");
    ADD_FAILURE() << "a table the run does not keep was accepted";
  } catch (const ContentError& e) {
    EXPECT_STREQ(e.what(),
                 "s.json: step 1: session: the store has no table \"publisher\" (it keeps "
                 "settings)");
  }
}

TEST_F(SessionTest, BadHeadersAndInputFramesAreRefusedNamingTheStep) {
  // The header of a session with some fields changed ("" leaves one out).
  auto withHeader = [](const std::string& field, const std::string& value) {
    std::map<std::string, std::string> fields = {{"seed", "\"1\""},     {"scene", "\"Start\""},
                                                 {"fps", "60"},         {"size", "[540, 960]"},
                                                 {"scripted", "false"}, {"store", "{}"}};
    // Replaces a field or adds a new one, as "speed" does below. The value goes in as raw JSON, so
    // a string brings its own quotes: "\"\"" is an empty name, while "" removes the field.
    fields[field] = value;
    std::string body;
    for (const auto& [k, v] : fields)
      if (!v.empty()) body += (body.empty() ? "\"" : ", \"") + k + "\": " + v;
    return "[{\"session\": {" + body + "}}]";
  };
  // A valid header; dropping its first character, the bracket, lets another step be put in front
  // of it.
  const std::string header = withHeader("fps", "60");
  struct Case {
    // An empty error means the script must load. Several cases sit right at a limit: a seed one
    // above the largest 64-bit number, 2147483648 as one above the largest 32-bit integer, and
    // action names of 64 and 65 characters.
    std::string script, error;
  } cases[] = {
      {withHeader("fps", "60"), ""},
      {"[{\"frames\": 1}, " + header.substr(1),
       "s.json: step 2: a session header can only be the script's first step"},
      {withHeader("seed", ""), "s.json: step 1: session: lacks \"seed\""},
      {withHeader("seed", "7"), "\"seed\" takes a string of decimal digits from \"0\""},
      {withHeader("seed", "\"07\""), "\"seed\" takes a string of decimal digits"},
      {withHeader("seed", "\"-1\""), "\"seed\" takes a string of decimal digits"},
      {withHeader("seed", "\"18446744073709551616\""), "\"seed\" takes a string of decimal digits"},
      {withHeader("scene", "\"\""), "\"scene\" takes a scene name"},
      {withHeader("samples", "1"), "\"samples\" takes a string"},
      {withHeader("fps", "0"), "\"fps\" must be a whole number from 1 to 1000"},
      {withHeader("fps", "60.5"), "\"fps\" must be a whole number from 1 to 1000"},
      {withHeader("size", "[10, 960]"), "the width in \"size\" must be a whole number from 64"},
      {withHeader("size", "[540]"), "\"size\" takes [width, height]"},
      {withHeader("scripted", "1"), "\"scripted\" takes true or false"},
      {withHeader("store", R"({"settings": {"level": 1.5}})"),
       "store value \"settings\".\"level\" must be a 32-bit integer"},
      {withHeader("store", R"({"settings": {"level": 2147483648}})"),
       "store value \"settings\".\"level\" must be a 32-bit integer"},
      {withHeader("store", R"({"settings": 3})"), "store table \"settings\" takes {"},
      {withHeader("speed", "2"), "s.json: step 1: session: unexpected key \"speed\""},
      {R"([{"session": {}, "frames": 1}])", "s.json: step 1: unexpected key \"frames\""},
      {R"([{"session": []}])", "s.json: step 1: session: takes an object"},
      {R"([{"frames": 1}, {"input": []}])", "s.json: step 2: \"input\" takes {"},
      {R"([{"input": {}, "frames": 2}])", "s.json: step 1: unexpected key \"frames\""},
      {R"([{"input": {"keys": []}}])", "\"input\" has no \"keys\""},
      {R"([{"input": {"touches": {}}}])", "\"touches\" must be an array"},
      {R"([{"input": {"touches": [[1, 2, 3]]}}])",
       "s.json: step 1: touch 1 takes [id, x, y, dx, dy]"},
      {R"([{"input": {"touches": [[0, 0, 0, 0, 0], [1.5, 2, 3, 0, 0]]}}])",
       "touch 2: the id must be a whole number"},
      {R"([{"input": {"touches": [[1, 2e6, 3, 0, 0]]}}])",
       "touch 1 must hold pixels, finite, at most 1000000"},
      {R"([{"input": {"touches": [[1, "2", 3, 0, 0]]}}])", "touch 1 must hold pixels"},
      {R"([{"input": {"events": [["tap", 1, 2, 3]]}}])",
       "event 1 starts with \"press\", \"move\", \"release\", \"visible\" or \"action\""},
      {R"([{"input": {"events": [["action"]]}}])", "event 1 takes [\"action\", NAME]"},
      {R"([{"input": {"events": [["action", "back", "x"]]}}])", "event 1 takes [\"action\", NAME]"},
      {R"([{"input": {"events": [["action", 3]]}}])",
       "event 1: an action is named by a string of 1 to 64 characters"},
      {R"([{"input": {"events": [["action", ""]]}}])", "event 1: an action is named by a string"},
      {"[{\"input\": {\"events\": [[\"action\", \"" + std::string(65, 'a') + "\"]]}}]",
       "event 1: an action is named by a string"},
      {"[{\"input\": {\"events\": [[\"action\", \"" + std::string(64, 'a') + "\"]]}}]", ""},
      {R"([{"press": "back"}, {"press": "ability2"}])", ""},
      {R"([{"press": ""}])", "s.json: step 1: \"press\": an action is named by a string"},
      {R"([{"press": ["back"]}])", "s.json: step 1: \"press\": an action is named by a string"},
      {R"([{"press": "back", "frames": 2}])", "s.json: step 1: unexpected key \"frames\""},
      {R"([{"input": {"events": [[]]}}])", "event 1 starts with \"press\""},
      {R"([{"input": {"events": [["press", 0, 1]]}}])", "event 1 takes [\"press\", id, x, y]"},
      {R"([{"input": {"events": [["visible", 1]]}}])", "event 1 takes [\"visible\", true|false]"},
      {R"([{"input": {"window": [0, 100]}}])", "\"window\" must hold positive pixels"},
      {R"([{"input": {"window": [540, 960, 1]}}])", "\"window\" takes [width, height]"},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so that no script meets what an earlier one left behind.
    Rig rig;
    std::string error;
    try {
      rig.runner.Load(Content::ParseJson(c.script, "s.json"), "s.json");
    } catch (const ContentError& e) {
      error = e.what();
    }
    // Checked apart, because an empty text is found in any message and a wrongly refused script
    // would pass.
    if (c.error.empty())
      EXPECT_EQ(error, "") << c.script;
    else
      EXPECT_NE(error.find(c.error), std::string::npos) << c.script << "\n  gave: " << error;
  }
}

TEST_F(SessionTest, StepsBetweenFramesReachTheListenerBeforeTheyRun) {
  Rig rig;
  std::vector<std::string> heard;
  // Notes the step, the frame it was heard in and whether "k" was in the store at that moment.
  rig.runner.SetStepListener([&](const Value& s) {
    heard.push_back(ToJsonText(s) + "@" + std::to_string(rig.engine.Frame()) +
                    (rig.engine.GetStore().HasKey("k") ? "+k" : ""));
  });
  rig.runner.Load(Content::ParseJson(R"([{"frames": 2}, {"store": {"k": 1}}, {"seconds": 0.1},
      {"until": "scene:Empty"}, {"drag": [1, 0], "frames": 1}, {"touches": 1},
      {"input": {}}, {"probe": "Watcher"}, {"call": "SessionWatcher.Jump", "args": [1]}])",
                                     "s.json"),
                  "s.json");
  EXPECT_EQ(rig.runner.Run(), 0);
  // The store step is heard without "+k", so the listener runs before the step. At frame 11 the 2
  // frames and the 6 of 0.1 seconds have passed, with 3 more from the steps up to the input. Those
  // steps take frames or wait and are not heard, as a recorder gets them frame by frame.
  EXPECT_EQ(heard,
            (std::vector<std::string>{R"({"store":{"k":1}}@2)", R"({"probe":"Watcher"}@11+k)",
                                      R"({"args":[1],"call":"SessionWatcher.Jump"}@11+k)"}));
}

}  // namespace
}  // namespace fm
