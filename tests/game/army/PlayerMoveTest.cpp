// The runner: forward step, one-finger steering, the lane limit and the finish glides.
#include <gtest/gtest.h>

#include "army/PlayerMove.h"
#include "platform/input/Touch.h"
#include "platform/ui/UiSystem.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

class PlayerMoveTest : public test::EngineTest {
 protected:
  PlayerMoveTest() {
    engine.AddSystem<InputSystem>().AddSource(&touches);
    runner = &CreateObject("Runner");
    move = &runner->AddComponent<PlayerMove>();
    gather = &CreateObject("Gather", &runner->GetTransform());
    gather->GetTransform().SetLocalPosition(Vec3(0, 0, -1));
    move->FollowerSpawnPoint = &gather->GetTransform();
    move->TurnSpeed = 0.01f;
    engine.Step();  // started
  }
  float X() const { return runner->GetTransform().LocalPosition().x; }
  void SetX(float x) {
    Vec3 p = runner->GetTransform().LocalPosition();
    runner->GetTransform().SetLocalPosition(Vec3(x, p.y, p.z));
  }
  ScriptedTouchSource touches;
  SceneObject* runner;
  SceneObject* gather;
  PlayerMove* move;
};

TEST_F(PlayerMoveTest, SteersOnlyWithExactlyOneTouch) {
  struct Case {
    int fingers;
    float dx, expected;
  } cases[] = {{1, 50, 0.5f}, {1, -30, -0.3f}, {0, 50, 0}, {2, 50, 0}, {3, -50, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fingers << " fingers, dx " << c.dx);
    SetX(0);
    touches.Set(c.fingers, Vec2(c.dx, 7));
    engine.Step();
    EXPECT_NEAR(X(), c.expected, 1e-5f);
  }
}

TEST_F(PlayerMoveTest, TheLaneLimitSnapsBackTo279NotTo28) {
  struct Case {
    float startX, dx, expected;
    int fingers;
  } cases[] = {
      {0, 10000, 2.79f, 1},      // a swipe far past the edge
      {0, -10000, -2.79f, 1},    // and to the left
      {2.79f, 0.5f, 2.795f, 1},  // a small step inside stays
      {2.8f, 0, 2.79f, 0},       // exactly on the limit, no touch: still put back
      {-2.8f, 0, -2.79f, 2},     // two fingers don't steer but the limit applies
      {5, -20, 2.79f, 1},        // pre-steer clamp to 3.5 first, then -0.2: 3.3, put back
      {-9, 100, -2.5f, 1},       // clamp to -3.5, +1.0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.startX << " by " << c.dx);
    SetX(c.startX);
    touches.Set(c.fingers, Vec2(c.dx, 0));
    engine.Step();
    EXPECT_NEAR(X(), c.expected, 1e-5f);
    EXPECT_GT(X(), -2.8f);
    EXPECT_LT(X(), 2.8f);
  }
}

TEST_F(PlayerMoveTest, MovesForwardInWorldAxesAlsoAfterTheFinish) {
  runner->GetTransform().SetRotation(Euler(0, 90, 0));  // own rotation doesn't turn the run
  move->MoveForwardSpeed = 6;
  Vec3 start = runner->GetTransform().Position();
  Steps(30);
  EXPECT_NEAR(runner->GetTransform().Position().z - start.z, 6 * 30 * engine.Delta(), 1e-3f);
  EXPECT_NEAR(runner->GetTransform().Position().x, start.x, 1e-5f);

  move->Finish = true;
  SetX(5);  // outside the lane: left alone after the finish
  touches.Set(1, Vec2(100, 0));
  float z = runner->GetTransform().Position().z;
  engine.Step();
  EXPECT_FLOAT_EQ(X(), 5);
  EXPECT_GT(runner->GetTransform().Position().z, z);
  move->MoveForwardSpeed = 0;
  z = runner->GetTransform().Position().z;
  engine.Step();
  EXPECT_FLOAT_EQ(runner->GetTransform().Position().z, z);
}

TEST_F(PlayerMoveTest, TheGlideEndsOneStepShortOfThePoseRecordedAtItsStart) {
  auto& dest = CreateObject("PlayerPos");
  dest.GetTransform().SetPosition(Vec3(3, 0, 30));
  dest.GetTransform().SetRotation(Euler(0, 90, 0));
  auto& followersPos = CreateObject("FollowersPos");
  followersPos.GetTransform().SetPosition(Vec3(-3, 0, 28));
  engine.SetTimeScale(1.2f);  // 0.02 s per frame: t goes 0, 0.06, ... 0.96, then ends
  move->MoveForwardSpeed = 0;
  move->Finish = true;
  move->FinishPostion(&dest.GetTransform(), &followersPos.GetTransform());
  // The gathering point left the runner, keeping its world pose.
  EXPECT_EQ(gather->GetTransform().Parent(), nullptr);
  EXPECT_NEAR(gather->GetTransform().Position().z, -1, 1e-5f);
  engine.Step();
  dest.GetTransform().SetPosition(Vec3(100, 0, 100));  // later moves are ignored
  Steps(40);
  // The last written t was 0.96 (16 steps of 0.06 short of 1).
  float t = 16 * 3 * engine.Delta();
  ASSERT_LT(t, 1);
  EXPECT_NEAR(runner->GetTransform().Position().x, 3 * t, 1e-3f);
  EXPECT_NEAR(runner->GetTransform().Position().z, 30 * t, 1e-3f);
  EXPECT_GT(Angle(runner->GetTransform().Rotation(), Euler(0, 90, 0)), 0.5f);
  EXPECT_LT(Angle(runner->GetTransform().Rotation(), Euler(0, 90, 0)), 6.0f);
  EXPECT_NEAR(gather->GetTransform().Position().x, -3 * t, 1e-3f);
  EXPECT_NEAR(gather->GetTransform().Position().z, -1 + 29 * t, 1e-3f);
  EXPECT_EQ(move->RunningRoutines(), 0u);
}

TEST_F(PlayerMoveTest, MoveXSlidesOverHalfASecondAndKeepsHeightAndDepth) {
  runner->GetTransform().SetPosition(Vec3(1, 2, 3));
  engine.SetTimeScale(1.2f);  // t += 0.04 per frame: 25 writes, the last at t = 0.96
  move->StartRoutine(move->MoveX(-2));
  Steps(30);
  EXPECT_NEAR(runner->GetTransform().Position().x, 1 + (-3) * 0.96f, 1e-3f);
  EXPECT_FLOAT_EQ(runner->GetTransform().Position().y, 2);
  EXPECT_FLOAT_EQ(runner->GetTransform().Position().z, 3);
}

// Steering follows the finger's share of the window's width: today's feel at 540 wide, and
// the same share of a wider or narrower window moves the runner as far.
TEST_F(PlayerMoveTest, TheSameShareOfTheWindowsWidthSteersAsFarAtEverySize) {
  UiSystem& ui = engine.AddSystem<UiSystem>(engine);
  auto travel = [&](Vec2 window, float dx, int frames) {
    ui.SetWindowSize(window);
    SetX(-2);
    touches.Set(1, Vec2(dx, 0));
    Steps(frames);
    touches.Clear();
    return X() + 2;
  };
  // 540 wide keeps 0.01 m per pixel; 140 px at 1080 is the 70 px drag at 540.
  EXPECT_NEAR(travel(Vec2(540, 960), 70, 1), 0.7f, 1e-5f);
  EXPECT_NEAR(travel(Vec2(1080, 1920), 140, 1), 0.7f, 1e-5f);
  EXPECT_NEAR(travel(Vec2(1080, 1920), 70, 1), 0.35f, 1e-5f);
  struct Case {
    Vec2 window;
  } cases[] = {{{720, 1280}}, {{1080, 2400}}, {{1280, 720}}, {{1920, 1080}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.x) + " wide");
    // A tenth of the width over four frames: 54 px at 540, so 0.54 m.
    EXPECT_NEAR(travel(c.window, c.window.x * 0.1f / 4, 4), 0.54f, 1e-4f);
  }
}

}  // namespace
}  // namespace fm
