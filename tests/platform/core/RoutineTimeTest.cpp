// Routines and timers against game time and the time scale.
#include <gtest/gtest.h>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "support/EngineFixture.h"
#include "support/TraceEvents.h"

namespace fm {
namespace {

// Notes the frame number at each resumption, so the tests can tell exactly when a wait ended and
// not just that it did.
class Waiter : public Component {
 public:
  std::vector<uint64_t> resumed;
  Routine WaitSeconds(float s, int times) {
    for (int i = 0; i < times; ++i) {
      co_await Seconds(s);
      resumed.push_back(Engine::Current().Frame());
    }
  }
  Routine WaitFrames(int times) {
    for (int i = 0; i < times; ++i) {
      co_await NextFrame();
      resumed.push_back(Engine::Current().Frame());
    }
  }
  Routine Throws() {
    co_await NextFrame();
    throw std::runtime_error("routine failed");
  }
};
FM_COMPONENT(Waiter);

class RoutineTimeTest : public test::EngineTest {};

TEST_F(RoutineTimeTest, SecondsWaitInGameTimeAndNeverResumeInTheSameFrame) {
  auto& w = CreateObject("W").AddComponent<Waiter>();
  engine.SetTimeScale(1.2f);  // 0.02 s of game time per frame
  engine.Step();              // frame 1
  // Half a frame's worth of game time. The first wait is over in frame 2, and the second, begun
  // during that frame, has to wait for frame 3 even though it is just as short.
  w.StartRoutine(w.WaitSeconds(0.01f, 2));
  Steps(3);
  EXPECT_EQ(w.resumed, (std::vector<uint64_t>{2, 3}));

  w.resumed.clear();
  w.StartRoutine(w.WaitSeconds(0.1f, 1));  // started at frame 4's time: 5 frames later
  // Runs to frame 10, one past the expected 9, so a resumption in either neighbouring frame would
  // show.
  Steps(6);
  EXPECT_EQ(w.resumed, (std::vector<uint64_t>{9}));
}

TEST_F(RoutineTimeTest, ZeroTimeScaleStopsGameTimeButNotFrames) {
  auto& w = CreateObject("W").AddComponent<Waiter>();
  engine.Step();
  w.StartRoutine(w.WaitSeconds(0.05f, 1));
  // Counts frames, not time, so it finishes in frames 2 and 3 while game time stands still and the
  // other routine goes on waiting.
  w.StartRoutine(w.WaitFrames(2));
  engine.SetTimeScale(0);
  double t = engine.Now();
  Steps(10);
  EXPECT_EQ(engine.Now(), t);
  EXPECT_EQ(w.resumed, (std::vector<uint64_t>{2, 3}));
  engine.SetTimeScale(1);
  // 0.05 s takes three frames of 1/60 s. The fourth leaves room for rounding.
  Steps(4);
  EXPECT_EQ(w.resumed.size(), 3u);
}

TEST_F(RoutineTimeTest, AThrowingRoutineIsLoggedAndEndsWhileOthersGoOn) {
  auto& w = CreateObject("W").AddComponent<Waiter>();
  // Started before the healthy routine, so its exception comes first in the frame and would stop
  // the other one if it got out.
  w.StartRoutine(w.Throws());
  w.StartRoutine(w.WaitFrames(3));
  Steps(4);
  EXPECT_EQ(log.Count(LogLevel::Error, {"Waiter", "routine", "routine failed"}), 1);
  EXPECT_EQ(w.resumed.size(), 3u);
  EXPECT_EQ(w.RunningRoutines(), 0u);
}

TEST_F(RoutineTimeTest, RoutinesPauseWhileTheirObjectIsInactive) {
  auto& w = CreateObject("W").AddComponent<Waiter>();
  w.StartRoutine(w.WaitFrames(3));
  engine.Step();
  w.Owner().SetActive(false);
  Steps(5);
  // The one resumption is from before the object was switched off. The wait is kept, not dropped,
  // so two more frames complete it.
  EXPECT_EQ(w.resumed.size(), 1u);
  w.Owner().SetActive(true);
  Steps(2);
  EXPECT_EQ(w.resumed.size(), 3u);
}

TEST_F(RoutineTimeTest, StopRoutineEndsThatRoutineAlone) {
  auto& w = CreateObject("W").AddComponent<Waiter>();
  uint64_t a = w.StartRoutine(w.WaitFrames(5));
  uint64_t b = w.StartRoutine(w.WaitSeconds(100, 1));
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  engine.Step();
  w.StopRoutine(a);
  // Larger than both ids, so it can be neither of them.
  w.StopRoutine(a + b + 7);  // unknown ids change nothing
  Steps(3);
  EXPECT_EQ(w.resumed, (std::vector<uint64_t>{1}));
  EXPECT_EQ(w.RunningRoutines(), 1u);
  // A routine that ends inside StartRoutine still gets an id; stopping it is harmless.
  uint64_t c = w.StartRoutine(w.WaitFrames(0));
  w.StopRoutine(c);
  w.StopRoutine(b);
  engine.Step();
  EXPECT_EQ(w.RunningRoutines(), 0u);
}

TEST_F(RoutineTimeTest, TimeScaleChangesAreTraced) {
  TraceWriter trace;
  engine.SetTrace(&trace);
  engine.SetTimeScale(1.2f);
  engine.SetTimeScale(1.2f);
  // A negative scale is turned down with an error and the 1.2 stays. Setting 1.2 a second time
  // changes nothing, so it leaves no event.
  engine.SetTimeScale(-1);
  // The engine belongs to the fixture and outlives this local trace, so it has to let go of the
  // pointer first.
  engine.SetTrace(nullptr);
  EXPECT_EQ(test::CountEvents(trace.Text(), "timescale", {{"value", 1.2}}), 1) << trace.Text();
  EXPECT_EQ(std::count(trace.Text().begin(), trace.Text().end(), '\n'),
            2);  // one change, one error
  EXPECT_FLOAT_EQ(engine.TimeScale(), 1.2f);
}

}  // namespace
}  // namespace fm
