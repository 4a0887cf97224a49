/*
 * Checks how mouse, finger, arrow key and controller input turns into touch points, and how
 * InputSystem gathers touches and delivers events. The first tests feed input straight to a
 * DeviceTouchSource and poll it, where one poll stands for one frame: motion is measured from poll
 * to poll. The later ones step the fixture's engine, whose frame runs the event pump before
 * sources are read and hands out queued events before the frame listeners run. Many expected
 * numbers depend on how many polls or steps came before, so adding or dropping one changes them.
 */
#include "platform/input/DeviceTouchSource.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/EngineFixture.h"

namespace fm {
namespace {

// Polling uses up the motion gathered since the last poll, so a call here moves the source on by a
// frame. Calling it twice to inspect the same frame would show a held mouse with a zero delta the
// second time.
std::vector<TouchPoint> Frame(DeviceTouchSource& s) {
  std::vector<TouchPoint> out;
  s.Poll(out);
  return out;
}

TEST(DeviceTouchSourceTest, HeldMouseIsOneTouchWithItsMotion) {
  DeviceTouchSource s;
  s.MouseMove(Vec2(10, 10));  // hovering is no touch
  EXPECT_TRUE(Frame(s).empty());
  s.MouseDown(Vec2(100, 500));
  auto f = Frame(s);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].Position, Vec2(100, 500));
  // The hover at (10, 10) does not count as a starting point, or the delta would be (90, 490).
  EXPECT_EQ(f[0].DeltaPosition, Vec2(0, 0));
  // Several moves in one frame add up to one delta.
  s.MouseMove(Vec2(90, 502));
  s.MouseMove(Vec2(70, 505));
  f = Frame(s);
  ASSERT_EQ(f.size(), 1u);
  // Measured from the last polled position: 70 - 100 = -30 and 505 - 500 = 5. The stop at (90,
  // 502) leaves no trace.
  EXPECT_EQ(f[0].DeltaPosition, Vec2(-30, 5));
  EXPECT_EQ(Frame(s)[0].DeltaPosition, Vec2(0, 0));  // held still
  s.MouseUp();
  EXPECT_TRUE(Frame(s).empty());
}

TEST(DeviceTouchSourceTest, ClaimedPressesAreTrackedButNeverTouches) {
  DeviceTouchSource s;
  s.MouseDown(Vec2(270, 900), /*claimed=*/true);  // on a button
  // The claim holds for the whole press, so dragging away does not turn it into a touch.
  s.MouseMove(Vec2(200, 900));
  EXPECT_TRUE(Frame(s).empty());
  s.FingerDown(7, Vec2(100, 500), /*claimed=*/true);
  EXPECT_GT(s.FingerIdOf(7), 0);  // still known, so its release reaches the button
  s.FingerDown(8, Vec2(300, 600));
  auto f = Frame(s);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].FingerId, s.FingerIdOf(8));
  s.FingerUp(7);
  s.MouseUp();
  s.MouseDown(Vec2(10, 10));  // the next press is free again
  // Finger 8 is still down and the new mouse press is unclaimed, which makes two.
  EXPECT_EQ(Frame(s).size(), 2u);
}

TEST(DeviceTouchSourceTest, ArrowKeysAreASteadyOneFingerDrag) {
  DeviceTouchSource s;
  s.SetScreenSize(Vec2(540, 960));
  struct Case {
    bool left, right;
    float dx;  // per frame; 0: no touch
  } cases[] = {{true, false, -12}, {false, true, 12}, {true, true, 0}, {false, false, 0}};
  for (const Case& c : cases) {
    s.SetArrowKeys(c.left, c.right);
    for (int frame = 0; frame < 3; ++frame) {
      auto f = Frame(s);
      if (c.dx == 0) {
        EXPECT_TRUE(f.empty());
        continue;
      }
      ASSERT_EQ(f.size(), 1u);
      EXPECT_EQ(f[0].DeltaPosition, Vec2(c.dx, 0));
      // The drag starts at half the width and three quarters of the height, (270, 720), and the
      // first poll already includes one step: to the right the x values are 282, 294 and 306.
      EXPECT_EQ(f[0].Position, Vec2(270 + c.dx * (frame + 1), 720));
    }
    s.SetArrowKeys(false, false);
    Frame(s);  // the gesture ends; the next press starts over
  }
  // A real finger wins over the keys: still one touch, the finger's.
  s.SetArrowKeys(true, false);
  s.FingerDown(7, Vec2(300, 300));
  auto f = Frame(s);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].Position, Vec2(300, 300));
}

// The same share of the width in the same time: twice the pixels in a window twice as wide,
// half a frame's worth in a frame half as long; a hitch drags no further than a tenth of a
// second.
TEST(DeviceTouchSourceTest, TheKeysDragFollowsTheWindowsWidthAndTheFrameTime) {
  // dx is 12 pixels times width / 540 times seconds * 60. For 1080 px at 1/144 s that is 24 * 60 /
  // 144 = 10; the 2 s frame counts as 0.1 s, or six ordinary frames, hence 72. A NaN frame time
  // gives no motion, but the touch itself is still there.
  struct Case {
    float width, seconds, dx;
  } cases[] = {
      {540, 1.0f / 60, 12},   {1080, 1.0f / 60, 24},  {1920, 1.0f / 60, 12 * 1920 / 540.0f},
      {540, 1.0f / 30, 24},   {540, 1.0f / 120, 6},   {1080, 1.0f / 144, 24 * 60 / 144.0f},
      {540, 2.0f, 12 * 6.0f}, {540, std::nanf(""), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " px, " + std::to_string(c.seconds) + " s");
    DeviceTouchSource s;
    s.SetScreenSize(Vec2(c.width, 960));
    s.SetFrameSeconds(c.seconds);
    s.SetArrowKeys(false, true);
    auto f = Frame(s);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NEAR(f[0].DeltaPosition.x, c.dx, 1e-3f);
    s.SetArrowKeys(false, false);
    // Half a deflection to the left must give minus half the keys' step, which shows that width
    // and frame time scale both inputs alike.
    s.SetControllerSteer(-0.5f);
    f = Frame(s);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NEAR(f[0].DeltaPosition.x, -c.dx / 2, 1e-3f);
  }
}

TEST(DeviceTouchSourceTest, ControllerSteeringIsTheArrowDragScaledAndTheKeysWin) {
  DeviceTouchSource s;
  s.SetScreenSize(Vec2(540, 960));
  // Shares past full are clamped, so 3 drags like 1. A NaN share counts as no steering and gives
  // no touch, unlike a NaN frame time, which leaves a touch standing still.
  struct Case {
    float share;
    float dx;  // per frame; 0: no touch
  } cases[] = {{1, 12}, {-1, -12}, {0.5f, 6}, {-0.25f, -3},
               {3, 12}, {-3, -12}, {0, 0},    {std::nanf(""), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.share);
    s.SetControllerSteer(c.share);
    auto f = Frame(s);
    if (c.dx == 0) {
      EXPECT_TRUE(f.empty());
      continue;
    }
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].FingerId, DeviceTouchSource::kArrowFingerId);
    EXPECT_FLOAT_EQ(f[0].DeltaPosition.x, c.dx);
    EXPECT_EQ(f[0].DeltaPosition.y, 0);
    s.SetControllerSteer(0);
    EXPECT_TRUE(Frame(s).empty());
  }
  // One gesture while the stick moves between deflections; a held arrow key decides.
  s.SetControllerSteer(0.5f);
  // 270 + 6 = 276, and full deflection then adds 12 to reach 288. Had the change of deflection
  // begun a new gesture, the second position would be 282.
  EXPECT_EQ(Frame(s)[0].Position, Vec2(276, 720));
  s.SetControllerSteer(1);
  EXPECT_EQ(Frame(s)[0].Position, Vec2(288, 720));
  s.SetArrowKeys(true, false);
  EXPECT_EQ(Frame(s)[0].DeltaPosition, Vec2(-12, 0));
  s.SetArrowKeys(false, false);
  // The stick's full share is still set, as letting go of the keys does not clear it. Without this
  // call the next poll would drag again.
  s.ReleaseAll();  // the focus went: no steering left over
  EXPECT_TRUE(Frame(s).empty());
}

TEST(DeviceTouchSourceTest, TwoFingersAreTwoTouchesEachWithItsOwnDelta) {
  DeviceTouchSource s;
  s.FingerDown(1001, Vec2(100, 800));
  s.FingerDown(1002, Vec2(400, 800));
  // Polls the presses first, so that the next deltas are measured from positions already reported.
  Frame(s);
  s.FingerMove(1001, Vec2(110, 790));
  s.FingerMove(1002, Vec2(380, 800));
  auto f = Frame(s);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].FingerId, 1);
  EXPECT_EQ(f[0].DeltaPosition, Vec2(10, -10));
  EXPECT_EQ(f[1].FingerId, 2);
  EXPECT_EQ(f[1].DeltaPosition, Vec2(-20, 0));
  // Lifting the first keeps the second's id; a new finger takes the free id.
  s.FingerUp(1001);
  f = Frame(s);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].FingerId, 2);
  s.FingerDown(1003, Vec2(0, 0));
  EXPECT_EQ(s.FingerIdOf(1003), 1);
  EXPECT_EQ(Frame(s).size(), 2u);
  s.MouseDown(Vec2(5, 5));
  EXPECT_EQ(Frame(s).size(), 3u);
  s.ReleaseAll();
  EXPECT_TRUE(Frame(s).empty());
  EXPECT_EQ(s.FingerIdOf(1002), -1);
}

// One touch a poll, with a fixed id.
class OneTouch : public TouchSource {
 public:
  explicit OneTouch(int id) : id_(id) {}
  // Appends to the list and leaves what is already in it. Position and delta are arbitrary, since
  // the tests using this class compare ids alone.
  void Poll(std::vector<TouchPoint>& out) override {
    out.push_back(TouchPoint{id_, Vec2(1, 2), Vec2(0, 0)});
  }

 private:
  int id_;
};

// Keeps the order of the touches, so one comparison checks both which sources were read and in
// what order.
std::vector<int> Ids(std::span<const TouchPoint> touches) {
  std::vector<int> ids;
  for (const TouchPoint& t : touches) ids.push_back(t.FingerId);
  return ids;
}

class InputSystemTest : public test::EngineTest {};

TEST_F(InputSystemTest, ThePumpRunsBeforeTouchesAreRead) {
  auto& input = engine.AddSystem<InputSystem>();
  DeviceTouchSource device;
  input.AddSource(&device);
  int pumped = 0;
  input.SetEventPump([&] {
    ++pumped;
    // Pressing only in the second pump lets the first step show an empty frame, so the touch
    // counted later can come from nowhere else.
    if (pumped == 2) device.MouseDown(Vec2(50, 60));
  });
  Steps(1);
  EXPECT_EQ(Touch::Count(), 0);
  Steps(1);
  ASSERT_EQ(Touch::Count(), 1);  // pressed during this frame's pump: seen in this frame
  EXPECT_EQ(Touch::Get(0).Position, Vec2(50, 60));
  EXPECT_EQ(pumped, 2);
}

TEST_F(InputSystemTest, ListenersHearEventsUntilRemoved) {
  auto& input = engine.AddSystem<InputSystem>();
  std::vector<PointerPhase> phases;
  std::vector<bool> shown;
  int p = input.AddPointerListener([&](const PointerEvent& e) { phases.push_back(e.Phase); });
  int v = input.AddVisibilityListener([&](bool on) { shown.push_back(on); });
  // A listener may remove itself while being called.
  int once = 0;
  int self = 0;
  // The id is captured by reference because it is known only after AddPointerListener returns; a
  // copy would still hold 0 and remove the wrong listener or none.
  self = input.AddPointerListener([&](const PointerEvent&) {
    ++once;
    input.RemovePointerListener(self);
  });
  input.DispatchPointer({PointerPhase::Press, 0, Vec2(1, 2)});
  input.DispatchPointer({PointerPhase::Release, 0, Vec2(1, 2)});
  input.DispatchVisibility(false);
  input.DispatchVisibility(true);
  input.RemovePointerListener(p);
  input.RemoveVisibilityListener(v);
  input.DispatchPointer({PointerPhase::Press, 0, Vec2(1, 2)});
  input.DispatchVisibility(false);
  // Dispatching calls the listeners at once, with no engine step. The last Press and the last
  // visibility change came after the removals and so are absent.
  EXPECT_EQ(phases, (std::vector<PointerPhase>{PointerPhase::Press, PointerPhase::Release}));
  EXPECT_EQ(shown, (std::vector<bool>{false, true}));
  EXPECT_EQ(once, 1);
}

TEST_F(InputSystemTest, QueuedEventsArriveInTheNextFrameAfterThePumpsInOrder) {
  auto& input = engine.AddSystem<InputSystem>();
  std::vector<std::string> seen;  // "frame:what"
  auto note = [&](const std::string& what) {
    seen.push_back(std::to_string(engine.Frame()) + ":" + what);
  };
  input.AddPointerListener([&](const PointerEvent& e) {
    note(e.Phase == PointerPhase::Press ? "press" : e.Phase == PointerPhase::Move ? "move" : "up");
  });
  input.AddVisibilityListener([&](bool visible) { note(visible ? "shown" : "hidden"); });
  input.AddActionListener([&](const std::string& action) { note(action); });
  input.SetEventPump([&] { note("pump"); });
  input.AddFrameListener([&](const InputSystem&) { note("read"); });

  input.QueueEvent(InputEvent{InputEvent::Kind::Pointer, {PointerPhase::Press, 0, Vec2(5, 5)}});
  // The third field is the visibility flag, so this is a "hidden" event; the action event below
  // sets it too, but only its name is heard.
  input.QueueEvent(InputEvent{InputEvent::Kind::Visibility, {}, false});
  input.QueueEvent(InputEvent{InputEvent::Kind::Action, {}, true, "back"});
  input.QueueEvent(InputEvent{InputEvent::Kind::Pointer, {PointerPhase::Release, 0, Vec2(5, 5)}});
  EXPECT_TRUE(seen.empty()) << "queued, not dispatched";
  engine.Step();
  engine.Step();
  // Events of different kinds keep the order they were queued in, and frame listeners run after
  // them. Frame 2 has only the pump and the read, so an event is delivered once.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:pump", "1:press", "1:hidden", "1:back", "1:up",
                                            "1:read", "2:pump", "2:read"}));
}

TEST_F(InputSystemTest, AgentsArePolledAfterInputSourcesAndLeftOutOfInputTouches) {
  auto& input = engine.AddSystem<InputSystem>();
  OneTouch agent(90), script(100), device(1);
  // Added first on purpose: the agent must still come last, which shows that the origin decides
  // before the order of adding does.
  input.AddSource(&agent, TouchOrigin::Agent);
  // With no origin given, a source counts as input, as the expected lists below show.
  input.AddSource(&script);
  input.AddSource(&device, TouchOrigin::Input);
  std::vector<int> atRead;
  input.AddFrameListener([&](const InputSystem& in) { atRead = Ids(in.InputTouches()); });
  engine.Step();
  EXPECT_EQ(Ids(input.Touches()), (std::vector<int>{100, 1, 90}));
  EXPECT_EQ(Ids(input.InputTouches()), (std::vector<int>{100, 1}));
  EXPECT_EQ(atRead, (std::vector<int>{100, 1}));
  input.RemoveSource(&script);
  engine.Step();
  EXPECT_EQ(Ids(input.Touches()), (std::vector<int>{1, 90}));
  EXPECT_EQ(Ids(input.InputTouches()), (std::vector<int>{1}));
}

TEST_F(InputSystemTest, AScriptedNextPollGivesExactlyItsTouchesOnce) {
  auto& input = engine.AddSystem<InputSystem>();
  ScriptedTouchSource s;
  input.AddSource(&s);
  s.Set(1, Vec2(-3, 0));
  const std::vector<TouchPoint> recorded = {{7, Vec2(10.5f, 20), Vec2(-1, 2)},
                                            {-1, Vec2(300, 720), Vec2(12, 0)}};
  s.SetNextPoll(recorded);
  engine.Step();
  ASSERT_EQ(input.Touches().size(), 2u);
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    EXPECT_EQ(input.Touches()[i].FingerId, recorded[i].FingerId);
    EXPECT_EQ(input.Touches()[i].Position, recorded[i].Position);
    EXPECT_EQ(input.Touches()[i].DeltaPosition, recorded[i].DeltaPosition);
  }
  s.SetNextPoll({});  // a frame without touches, though a finger is set
  engine.Step();
  EXPECT_TRUE(input.Touches().empty());
  engine.Step();  // the finger again, where it was
  ASSERT_EQ(input.Touches().size(), 1u);
  // 270 with the set motion of -3 applied once: the two replaced polls did not move the finger.
  // The empty list before it also counted as a replacement, not as "nothing set".
  EXPECT_EQ(input.Touches()[0].Position, Vec2(267, 720));
}

}  // namespace
}  // namespace fm
