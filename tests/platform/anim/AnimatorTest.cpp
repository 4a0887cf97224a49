/*
 * Steps a real engine by hand and checks an Animator's states, triggers, event calls and the poses
 * its curves write. The fixture writes clip and controller JSON to a temporary content root and
 * builds one object with a child to move and a receiver whose methods clip events call by name.
 * Tests change the animator, step, then read the receiver, the child's transform or the recorded
 * log. A step is 0.1 s, and the first step in a newly entered state shows its start, so times lag
 * the step count by one. Asset files must be written before the load that names them.
 */
#include <gtest/gtest.h>

#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/RectTransform.h"
#include "support/EngineFixture.h"

namespace fm::test {
namespace {

// Records the frames its event methods were called in.
class AnimTestReceiver : public Component {
 public:
  // Clip events look methods up by these names, and the signature counts too: Hit takes one
  // integer, the others nothing.
  static void Describe(Schema<AnimTestReceiver>& s) {
    s.Method("Hit", &AnimTestReceiver::Hit)
        .Method("Ping", &AnimTestReceiver::Ping)
        .Method("Vanish", &AnimTestReceiver::Vanish);
  }
  void Hit(int n) { hits.push_back({Time::FrameCount(), n}); }
  void Ping() {
    pings.push_back(Time::FrameCount());
    // The log line outlives this component, for the test in which the receiver is destroyed and
    // pings can no longer be read.
    Log::Info("ping");
  }
  // Destroys the animator while it is still handing out events, then the object that holds it and
  // this receiver.
  void Vanish() {
    Destroy(Owner().GetComponent<Animator>());
    Destroy(&Owner());
  }
  std::vector<std::pair<uint64_t, int>> hits;
  std::vector<uint64_t> pings;
};
FM_COMPONENT(AnimTestReceiver);

class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest() {
    // Arm goes from x 0 to 10 in one second, so its x is ten times the normalized time. One event
    // sits at 0, to be fired on entry; the other lies between the steps at 0.2 and 0.3, so
    // rounding cannot shift its frame.
    files.Write("anims/Run.clip.json", R"({"length": 1,
      "events": [{"time": 0, "method": "Hit", "int": 1}, {"time": 0.25, "method": "Hit", "int": 7}],
      "curves": [{"path": "Arm", "property": "position", "keys": [[0, [0, 0, 0]], [1, [10, 0, 0]]]}]})");
    files.Write("anims/Spin.clip.json", R"({"length": 0.5, "loop": true,
      "events": [{"time": 0.1, "method": "Ping"}]})");
    // Go is taken from any state, Spin only from Idle. Run leaves by itself at 1.5 lengths, past
    // the clip's end, because it does not loop. Still plays the same clip at speed 0.
    files.Write("anims/Mover.controller.json", R"({"default": "Idle",
      "states": [{"name": "Idle"}, {"name": "Run", "clip": "Run"}, {"name": "Spin", "clip": "Spin"},
                 {"name": "Still", "clip": "Run", "speed": 0}],
      "transitions": [{"from": "any", "to": "Run", "trigger": "Go"},
                      {"from": "Idle", "to": "Spin", "trigger": "Spin"},
                      {"from": "Run", "to": "Idle", "exitTime": 1.5}]})");
    engine = std::make_unique<Engine>(EngineOptions{1, 0.1, files.Root()});
    engine->AddSystem<AnimationSystem>();
    engine->NewEmptyScene("Anim");
    SceneObject& o = CreateObject("Mover");
    arm = &CreateObject("Arm", &o.GetTransform());
    receiver = &o.AddComponent<AnimTestReceiver>();
    animator = &o.AddComponent<Animator>();
    animator->Controller = AnimatorController::Load("Mover");
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine->Step();
  }

  // Members are destroyed in reverse order, so the engine goes while the files and the log
  // recorder still exist. The three raw pointers own nothing and go stale when their object is
  // destroyed.
  LogRecorder log;
  TempContent files;
  std::unique_ptr<Engine> engine;
  SceneObject* arm = nullptr;
  AnimTestReceiver* receiver = nullptr;
  Animator* animator = nullptr;
};

// Run is entered in frame 3 at time 0, reaches 0.3 in frame 6 and 1.5 in frame 18. The fourteen
// steps end at frame 20, which leaves slack for rounding.
TEST_F(AnimatorTest, TriggeredTransitionAndItsEventFireOnceAtTheRightFrames) {
  Steps(2);
  EXPECT_EQ(animator->CurrentState(), "Idle");
  animator->SetTrigger("Go");
  engine->Step();  // frame 3: the transition, showing time 0 and firing the event at 0
  EXPECT_EQ(animator->CurrentState(), "Run");
  EXPECT_FALSE(animator->IsTriggerSet("Go"));
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0);
  using Hits = std::vector<std::pair<uint64_t, int>>;
  EXPECT_EQ(receiver->hits, (Hits{{3, 1}}));
  Steps(2);  // 0.1, 0.2
  EXPECT_EQ(receiver->hits.size(), 1u);
  engine->Step();  // 0.3 passes the event at 0.25
  EXPECT_EQ(receiver->hits, (Hits{{3, 1}, {6, 7}}));
  Steps(14);  // past the clip's end (clamped) and back to Idle by exit time 1.5
  EXPECT_EQ(receiver->hits.size(), 2u);
  EXPECT_EQ(animator->CurrentState(), "Idle");
  // Idle has no clip, so nothing moves the arm back from the clamped last pose.
  EXPECT_NEAR(arm->GetTransform().LocalPosition().x, 10, 1e-4f);

  // A trigger no transition of the current state takes stays set until one does.
  animator->SetTrigger("Go");
  engine->Step();
  animator->SetTrigger("Spin");  // only from Idle; now in Run
  Steps(3);
  EXPECT_TRUE(animator->IsTriggerSet("Spin"));
  // The second pass added two calls: the event at 0 on entry and the one at 0.25 by the third step
  // after it.
  EXPECT_EQ(receiver->hits.size(), 4u);
  animator->Play("Idle");
  engine->Step();
  EXPECT_EQ(animator->CurrentState(), "Spin");
  animator->SetTrigger("Nope");
  EXPECT_EQ(log.Count(LogLevel::Error, {"Mover", "'Nope'"}), 1);
}

// Play poses at once, without waiting for a step. The step that follows shows the same time again,
// so the frame asked for is really seen; the second step moves on to 0.6.
TEST_F(AnimatorTest, PlayAtAHalfPosesTheMiddleAtOnceAndHoldsThatFrame) {
  animator->Play("Run", 0, 0.5f);
  EXPECT_EQ(animator->CurrentState(), "Run");
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.5f);
  EXPECT_NEAR(arm->GetTransform().LocalPosition().x, 5, 1e-4f);
  engine->Step();
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.5f);
  EXPECT_NEAR(arm->GetTransform().LocalPosition().x, 5, 1e-4f);
  engine->Step();
  EXPECT_NEAR(animator->NormalizedTime(), 0.6f, 1e-5f);
  EXPECT_NEAR(arm->GetTransform().LocalPosition().x, 6, 1e-4f);
  // Jumping over an event does not fire it.
  animator->Play("Run", 0, 0.1f);
  // Lands beyond the event at 0.25. The step after it adds no time, so playing on does not pass an
  // event either.
  animator->Play("Run", 0, 0.4f);
  engine->Step();
  EXPECT_EQ(receiver->hits.size(), 0u);
  // A state of speed 0 stays where it is played: scrubbing.
  animator->Play("Still", 0, 0.3f);
  Steps(5);
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.3f);
  EXPECT_NEAR(arm->GetTransform().LocalPosition().x, 3, 1e-4f);
}

TEST_F(AnimatorTest, LoopingClipFiresItsEventEveryLoop) {
  animator->SetTrigger("Spin");
  Steps(1 + 12);  // 1.2 s: events at 0.1, 0.6, 1.1
  EXPECT_EQ(receiver->pings.size(), 3u);
  // Normalized time counts on across loops instead of wrapping: 1.2 s over a length of 0.5 is 2.4.
  EXPECT_NEAR(animator->NormalizedTime(), 2.4f, 1e-4f);
  // A big step runs through several loops at once.
  animator->Advance(1.0f);
  // Going from 1.2 to 2.2 passes the event times 1.6 and 2.1, which adds two calls within one
  // Advance.
  EXPECT_EQ(receiver->pings.size(), 5u);
}

// Both animators play Run at time scale 0; only the one whose controller asks for unscaled time
// moves. Its four steps give 0.3, since the first shows the start.
TEST_F(AnimatorTest, UpdateModeDecidesWhetherTimeScaleApplies) {
  files.Write(
      "anims/Ui.controller.json",
      R"({"updateMode": "unscaled", "default": "Run", "states": [{"name": "Run", "clip": "Run"}]})");
  SceneObject& ui = CreateObject("Ui");
  CreateObject("Arm", &ui.GetTransform());
  auto& unscaled = ui.AddComponent<Animator>();
  unscaled.Controller = AnimatorController::Load("Ui");
  animator->Play("Run");
  engine->SetTimeScale(0);
  Steps(4);
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0);
  EXPECT_NEAR(unscaled.NormalizedTime(), 0.3f, 1e-5f);
  // Disabled, it holds still whatever the time.
  unscaled.SetEnabled(false);
  Steps(3);
  EXPECT_NEAR(unscaled.NormalizedTime(), 0.3f, 1e-5f);
}

// Plays one clip per property and reads the property back halfway. Panel and Flag hang below the
// animator's object because curve paths are relative to it.
TEST_F(AnimatorTest, ClipsKeyEveryKindOfProperty) {
  SceneObject& panel = CreateObject("Panel", &animator->Owner().GetTransform());
  auto& rt = panel.AddComponent<RectTransform>();
  auto& img = panel.AddComponent<Image>();
  auto& label = panel.AddComponent<Label>();
  SceneObject& flag = CreateObject("Flag", &arm->GetTransform());
  // The alpha case drives image and label together, 0.5 each, hence 1. The active case does not
  // blend: at 0.5 the key at 0.4 still rules, so the flag is off.
  struct Case {
    std::string curve;
    std::function<float()> read;
    float atHalf;
  } cases[] = {
      {R"("path": "Arm", "property": "position", "keys": [[0, [0, 2, 0]], [1, [4, 2, 0]]])",
       [&] { return arm->GetTransform().LocalPosition().x; }, 2},
      {R"("path": "Arm", "property": "position.y", "keys": [[0, 0], [1, -6]])",
       [&] { return arm->GetTransform().LocalPosition().y; }, -3},
      {R"("path": "Arm", "property": "rotation", "keys": [[0, [0, 0, 0]], [1, [0, 90, 0]]])",
       [&] { return arm->GetTransform().LocalEulerAngles().y; }, 45},
      {R"("path": "Arm", "property": "scale", "keys": [[0, [1, 1, 1]], [1, [3, 3, 3]]])",
       [&] { return arm->GetTransform().LocalScale().z; }, 2},
      {R"("path": "Panel", "property": "rect.position", "keys": [[0, [0, 0]], [1, [100, 50]]])",
       [&] { return rt.AnchoredPosition.y; }, 25},
      {R"("path": "Panel", "property": "rect.scale.x", "keys": [[0, 1], [1, 0]])",
       [&] { return rt.Scale.x; }, 0.5f},
      {R"("path": "Panel", "property": "rect.size", "keys": [[0, [0, 0]], [1, [200, 80]]])",
       [&] { return rt.Size.x; }, 100},
      {R"("path": "Panel", "property": "alpha", "keys": [[0, 1], [1, 0]])",
       [&] { return img.Color.a + label.Color.a; }, 1},
      {R"("path": "Panel", "property": "color", "keys": [[0, [1, 0, 0, 1]], [1, "#0000ff"]])",
       [&] { return img.Color.r; }, 0.5f},
      {R"("path": "Arm/Flag", "property": "active", "keys": [[0, true], [0.4, false], [0.6, true]])",
       [&] { return flag.ActiveSelf() ? 1.0f : 0.0f; }, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.curve);
    // A new name per case keeps it from meeting assets loaded for an earlier one.
    std::string name = "P" + std::to_string(i);
    files.Write("anims/" + name + ".clip.json", R"({"length": 1, "curves": [{)" + c.curve + "}]}");
    files.Write("anims/" + name + ".controller.json",
                R"({"states": [{"name": "S", "clip": ")" + name + R"("}]})");
    animator->Controller = AnimatorController::Load(name);
    animator->Play("S", 0, 0.5f);
    EXPECT_NEAR(c.read(), c.atHalf, 1e-3f);
  }
}

// The second step reaches 0.1, where two events are due. Vanish comes first and destroys the
// animator, its object and the child Arm, so the animator has to stop there: neither the second
// event nor the curve may touch what is gone.
TEST_F(AnimatorTest, AnEventMayDestroyTheAnimatorsObject) {
  files.Write("anims/Gone.clip.json", R"({"length": 1, "events": [{"time": 0.1, "method": "Vanish"},
    {"time": 0.1, "method": "Ping"}], "curves": [{"path": "Arm", "property": "position.x", "keys": [[0, 0], [1, 1]]}]})");
  files.Write("anims/Gone.controller.json", R"({"states": [{"name": "S", "clip": "Gone"}]})");
  animator->Controller = AnimatorController::Load("Gone");
  Ref<Animator> ref(animator);
  Steps(4);
  EXPECT_FALSE(ref);
  EXPECT_TRUE(FindObject("Arm") == nullptr);
  // The event after the one that destroyed the animator does not run.
  EXPECT_EQ(log.Count(LogLevel::Info, {"ping"}), 0);
  EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);
}

// Deaf has no component with a Hit method. Run has two Hit events and is played by two states, yet
// one report for Hit is expected.
TEST_F(AnimatorTest, AnEventNoComponentOfItsObjectTakesIsReportedWhenTheSceneLoads) {
  files.Write("scenes/Main.json", R"({"objects": [
    {"name": "Fine", "components": [{"type": "AnimTestReceiver"}, {"type": "Animator", "Controller": "Mover"}]},
    {"name": "Deaf", "components": [{"type": "Animator", "Controller": "Mover"}]}]})");
  engine->LoadSceneNow("Main");
  EXPECT_EQ(log.Count(LogLevel::Error, {"'Deaf'", "event 'Hit' of anims/Run.clip.json"}), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, {"'Fine'"}), 0);
}

// A bad asset makes the scene load throw, and the message must lead from the scene's component
// field to the file at fault and the key inside it.
TEST_F(AnimatorTest, BadAssetsAreContentErrorsNamingFileAndKey) {
  // An empty controller means a plain one that plays the clip, and then the clip is the file at
  // fault; otherwise the controller is.
  struct Case {
    std::string clip, controller, problem;
  } cases[] = {
      {R"({"events": [{"time": 0.5, "method": "Hti", "int": 1}]})", "",
       "events[0].method: no component type has a method 'Hti'"},
      {R"({"events": [{"time": 0.5, "method": "Hit"}]})", "", "method 'Hit' taking no arguments"},
      {R"({"events": [{"time": 0.5, "method": "Ping", "int": 1}]})", "",
       "method 'Ping' taking one integer"},
      {R"({"curves": [{"property": "size", "keys": [[0, 1]]}]})", "",
       "curves[0].property: unknown property 'size'"},
      {R"({"curves": [{"property": "rect.position.z", "keys": [[0, 1]]}]})", "",
       "unknown property"},
      {R"({"curves": [{"property": "alpha", "keys": [[1, 1], [0, 0]]}]})", "",
       "keys[1]: keys must be in time order"},
      {R"({"curves": [{"property": "scale", "keys": [[0, [1, 1]]]}]})", "",
       "keys[0]: expected [x, y, z]"},
      {R"({"length": 0.5, "events": [{"time": 0.7, "method": "Ping"}]})", "",
       "length: a key or event lies past the length"},
      {"{}",
       R"({"states": [{"name": "A", "clip": "Bad"}], "transitions": [{"from": "A", "to": "B", "trigger": "T"}]})",
       "transitions[0].to: no state 'B'"},
      {"{}",
       R"({"states": [{"name": "A", "clip": "Bad"}], "transitions": [{"from": "any", "to": "A", "exitTime": 1}]})",
       "a transition from any state needs a trigger"},
      {"{}", R"({"default": "Z", "states": [{"name": "A"}]})", "default: no state 'Z'"},
      {"{}", R"({"states": [{"name": "A", "clip": "Missing"}]})",
       "clip 'Missing' could not be loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    // Both files are rewritten under the same names for each case, so the load has to pick up the
    // new text.
    files.Write("anims/Bad.clip.json", c.clip);
    files.Write("anims/Bad.controller.json", c.controller.empty()
                                                 ? R"({"states": [{"name": "A", "clip": "Bad"}]})"
                                                 : c.controller);
    files.Write(
        "scenes/Main.json",
        R"({"objects": [{"name": "M", "components": [{"type": "Animator", "Controller": "Bad"}]}]})");
    try {
      engine->LoadSceneNow("Main");
      ADD_FAILURE() << "loaded";
    } catch (const ContentError& e) {
      std::string m = e.what();
      EXPECT_NE(m.find("scenes/Main.json: objects[0].components[0] (Animator).Controller"),
                std::string::npos)
          << m;
      EXPECT_NE(m.find(c.controller.empty() ? "anims/Bad.clip.json" : "anims/Bad.controller.json"),
                std::string::npos)
          << m;
      EXPECT_NE(m.find(c.problem), std::string::npos) << m;
    }
  }
}

// An event that disables one later animator, destroys another and turns a third off and on.
class ShuffleReceiver : public Component {
 public:
  static void Describe(Schema<ShuffleReceiver>& s) {
    s.Method("Shuffle", &ShuffleReceiver::Shuffle);
  }
  // Turning back off and on within one call leaves it enabled, so it must not lose its turn in
  // this frame.
  void Shuffle() {
    off->SetEnabled(false);
    Destroy(gone);
    back->SetEnabled(false);
    back->SetEnabled(true);
    ++shuffles;
  }
  Animator* off = nullptr;
  Animator* gone = nullptr;
  Animator* back = nullptr;
  int shuffles = 0;
};
FM_COMPONENT(ShuffleReceiver);

// The shuffler's animator is created before the other three, so its event fires while they still
// wait for their turn in that frame.
TEST_F(AnimatorTest, AnEventChangingLaterAnimatorsDecidesWhichOfThemAdvanceThatFrame) {
  files.Write("anims/Shuffle.clip.json",
              R"({"length": 1, "events": [{"time": 0.25, "method": "Shuffle"}]})");
  files.Write("anims/Shuffle.controller.json", R"({"states": [{"name": "S", "clip": "Shuffle"}]})");
  files.Write("anims/Plain.clip.json", R"({"length": 10})");
  files.Write("anims/Plain.controller.json", R"({"states": [{"name": "S", "clip": "Plain"}]})");
  SceneObject& mover = CreateObject("Shuffler");
  auto& receiver = mover.AddComponent<ShuffleReceiver>();
  mover.AddComponent<Animator>().Controller = AnimatorController::Load("Shuffle");
  // Adds an animator with a long clip without events; its normalized time grows by 0.01 a step.
  auto later = [&](const char* name) {
    Animator& a = CreateObject(name).AddComponent<Animator>();
    a.Controller = AnimatorController::Load("Plain");
    return &a;
  };
  receiver.off = later("Off");
  receiver.gone = later("Gone");
  receiver.back = later("Back");
  Ref<Animator> gone(receiver.gone);
  Steps(2);
  ASSERT_EQ(receiver.shuffles, 0);
  float off = 0, back = 0;
  while (receiver.shuffles == 0) {
    // Ends the test if the event does not come, instead of looping for good.
    ASSERT_LT(Time::FrameCount(), 20u);
    // Read before each step, so after the loop these hold the times from just before the frame in
    // which the event fired.
    off = receiver.off->NormalizedTime();
    back = receiver.back->NormalizedTime();
    engine->Step();
  }
  EXPECT_EQ(receiver.shuffles, 1);
  // Disabled before the walk reached it: held. Back on by then: advanced as ever.
  EXPECT_EQ(receiver.off->NormalizedTime(), off);
  EXPECT_GT(receiver.back->NormalizedTime(), back);
  EXPECT_FALSE(gone);
  // Only the animators still enabled go on.
  const float held = receiver.off->NormalizedTime(), going = receiver.back->NormalizedTime();
  engine->Step();
  EXPECT_EQ(receiver.off->NormalizedTime(), held);
  EXPECT_GT(receiver.back->NormalizedTime(), going);
  EXPECT_EQ(AnimationSystem::Of(*engine)->Count(), 3u);  // the fixture's, the shuffler, Back
  EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);
}

}  // namespace
}  // namespace fm::test
