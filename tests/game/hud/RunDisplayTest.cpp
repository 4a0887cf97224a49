// The run display's progress bar and first-level hand hint, and the victory screen's coin
// tally.
#include <gtest/gtest.h>

#include "army/PlayerMilitary.h"
#include "hud/HandHint.h"
#include "levelflow/Finish.h"
#include "levelflow/RunProgress.h"
#include "platform/input/Touch.h"
#include "support/GameSceneFixture.h"

namespace fm {
namespace {

class RunProgressTest : public test::GameSceneTest {
 protected:
  float Filled() { return FindFirst<RunProgress>()->Fill->FillAmount; }
};

TEST_F(RunProgressTest, TheBarFillsWithTheWayToTheFinishAndStopsFull) {
  Load({{"FirstStart", 1}});
  ASSERT_NE(FindFirst<Finish>(), nullptr);
  EXPECT_TRUE(FindFirst<RunProgress>()->Bar->ActiveInHierarchy());
  EXPECT_FLOAT_EQ(Filled(), 0);
  Transform& runner = PlayerMilitary::_PlayerMilitary->GetTransform();
  const float start = runner.Position().z;
  const float finish = FindFirst<Finish>()->GetTransform().Position().z;
  for (float share : {0.25f, 0.5f, 1.0f, 1.5f}) {
    SCOPED_TRACE(share);
    Vec3 p = runner.Position();
    p.z = start + share * (finish - start);
    runner.SetPosition(p);
    engine->Step();
    EXPECT_NEAR(Filled(), std::min(share, 1.0f), 0.01f);
  }
}

TEST_F(RunProgressTest, AfterTheStartTapTheBarGrowsAsTheRunnerRuns) {
  Load({{"FirstStart", 0}});
  Tap("StartButton");
  for (int i = 0; i < 120; ++i) engine->Step();
  const float early = Filled();
  for (int i = 0; i < 120; ++i) engine->Step();
  EXPECT_GT(early, 0);
  EXPECT_GT(Filled(), early);
  EXPECT_LT(Filled(), 1);
}

}  // namespace
}  // namespace fm

namespace fm {
namespace {

class VictoryTallyTest : public test::GameSceneTest {};

TEST_F(VictoryTallyTest, TheVictoryScreenCountsTheCoinsThisLevelBrought) {
  Load({{"FirstStart", 1}, {"money", 10}});
  PlayerMilitary::_PlayerMilitary->AddMoney(40);  // a pickup on the track
  ui->Victory();
  EXPECT_TRUE(Shown("VictoryCanvas"));
  EXPECT_EQ(Text("VictoryMoneyText"), "+40");
  // Spending in the shop before the run leaves nothing to count below zero.
  Load({{"FirstStart", 1}, {"money", 100}});
  ui->AddGrenade();
  ui->Victory();
  EXPECT_EQ(Text("VictoryMoneyText"), "+0");
}

}  // namespace
}  // namespace fm

namespace fm {
namespace {

class HandHintTest : public test::GameSceneTest {
 protected:
  void BeforeLoad() override { engine->AddSystem<InputSystem>().AddSource(&touches); }
  bool HintShown() { return FindFirst<HandHint>()->Hint->ActiveSelf(); }
  ScriptedTouchSource touches;
};

TEST_F(HandHintTest, OnTheFirstLevelTheHandShowsUntilThePlayerSteers) {
  Load();
  EXPECT_FALSE(HintShown());  // behind the start screen
  Tap("StartButton");
  engine->Step();
  EXPECT_TRUE(HintShown());
  const float x0 = FindFirst<HandHint>()->Hand->AnchoredPosition.x;
  for (int i = 0; i < 20; ++i) engine->Step();
  EXPECT_NE(FindFirst<HandHint>()->Hand->AnchoredPosition.x, x0);  // it sweeps
  touches.Set(2, Vec2(30, 0));                                     // two fingers do not steer
  engine->Step();
  EXPECT_TRUE(HintShown());
  touches.Set(1, Vec2(30, 0));
  engine->Step();
  touches.Clear();
  for (int i = 0; i < 30; ++i) engine->Step();
  EXPECT_FALSE(HintShown());
}

TEST_F(HandHintTest, LaterLevelsShowNoHand) {
  Load({{"level", 2}, {"levels", 2}, {"FirstStart", 1}});
  ui->StartGame();
  for (int i = 0; i < 5; ++i) engine->Step();
  EXPECT_FALSE(HintShown());
}

}  // namespace
}  // namespace fm
