// The run display's progress bar and the victory screen's coin tally.
#include <gtest/gtest.h>

#include "army/PlayerMilitary.h"
#include "hud/RunProgress.h"
#include "levelflow/Finish.h"
#include "support/GameSceneFixture.h"

namespace fm {
namespace {

class RunProgressTest : public test::GameSceneTest {
 protected:
  float Filled() { return FindFirst<RunProgress>()->Fill->FillAmount; }
};

TEST_F(RunProgressTest, TheBarFillsWithTheWayToTheFinishAndStopsFull) {
  Load({{"FirstStart", 1}});
  ASSERT_NE(Finish::Current(), nullptr);
  EXPECT_TRUE(FindFirst<RunProgress>()->Bar->ActiveInHierarchy());
  EXPECT_FLOAT_EQ(Filled(), 0);
  Transform& runner = PlayerMilitary::_PlayerMilitary->GetTransform();
  const float start = runner.Position().z;
  const float finish = Finish::Current()->GetTransform().Position().z;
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
