// The run display's progress bar and first-level hand hint, the victory screen's coin tally
// and the defeat screen's account.
#include <gtest/gtest.h>

#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "hud/HandHint.h"
#include "levelflow/Finish.h"
#include "levelflow/RunProgress.h"
#include "platform/input/Touch.h"
#include "platform/services/PublisherStandIn.h"
#include "support/GameSceneFixture.h"
#include "units/Combat.h"
#include "units/IDamageble.h"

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

class VictoryTallyTest : public test::GameSceneTest {
 protected:
  PublisherStandIn& Publisher() { return dynamic_cast<PublisherStandIn&>(services->Publisher()); }
};

// The coins picked up between the start tap and the end, whatever else moved the balance.
TEST_F(VictoryTallyTest, TheVictoryScreenCountsTheCoinsOfTheRun) {
  Load({{"FirstStart", 1}, {"money", 300}});
  Publisher().SetRewardedOutcome(true);
  ui->RewardMoney();  // +500 before the run
  engine->Step();
  engine->Step();
  ASSERT_EQ(Key("money"), 800);
  ui->AddGrenade();  // -25 in the shop
  Tap("StartButton");
  engine->Step();
  PlayerMilitary::_PlayerMilitary->AddMoney(40);  // pickups on the track
  PlayerMilitary::_PlayerMilitary->AddMoney(7);
  ui->Victory();
  EXPECT_TRUE(Shown("VictoryCanvas"));
  EXPECT_EQ(Text("VictoryMoneyText"), "+47");
  EXPECT_EQ(Key("money"), 822);

  // A run that picked nothing up, after a purchase.
  Load({{"FirstStart", 1}, {"money", 100}});
  ui->AddGrenade();
  Tap("StartButton");
  engine->Step();
  ui->Victory();
  EXPECT_EQ(Text("VictoryMoneyText"), "+0");
  EXPECT_TRUE(Shown("VictoryMoneyText"));

  // Near the store's largest value only what it took counts.
  Load({{"FirstStart", 1}, {"money", 2147483640}});
  Tap("StartButton");
  engine->Step();
  ASSERT_TRUE(ui->GameStarted);
  PlayerMilitary::_PlayerMilitary->AddMoney(40);
  ui->Victory();
  EXPECT_EQ(Text("VictoryMoneyText"), "+" + std::to_string(Key("money") - 2147483640));
}

TEST_F(VictoryTallyTest, ACrowdVictoryShowsNoCoinLine) {
  Load({{"FirstStart", 1}}, "none", "Crowd");
  Tap("StartButton");
  ui->ShowVictoryScreen();
  EXPECT_TRUE(Shown("VictoryCanvas"));
  EXPECT_FALSE(Shown("VictoryMoneyText"));
}

class DefeatScreenTest : public test::GameSceneTest {};

// How far the army got: where it was last seen alive, or the whole way; and both sides' units.
TEST_F(DefeatScreenTest, TheDefeatShowsHowFarTheArmyGotAndWhatIsLeft) {
  Load({{"FirstStart", 1}});
  Tap("StartButton");
  engine->Step();
  PlayerMilitary& army = *PlayerMilitary::_PlayerMilitary;
  Transform& runner = army.GetTransform();
  const float start = runner.Position().z;
  const float finish = FindFirst<Finish>()->GetTransform().Position().z;
  auto runTo = [&](float share) {
    Vec3 p = runner.Position();
    p.z = start + share * (finish - start);
    runner.SetPosition(p);
    engine->Step();
  };
  army.AddUnits(3, Index(UnitType::MachineGunner));
  for (int i = 0; i < 5; ++i) engine->Step();
  runTo(0.4f);
  ASSERT_FALSE(army.PlayerFollowers.empty());
  // The army falls here; the runner goes on alone.
  while (!army.PlayerFollowers.empty())
    army.PlayerFollowers.front()->GetComponent<IDamageble>()->Damage(100000, 3);
  engine->Step();
  runTo(0.7f);
  runTo(1.0f);
  ui->Fail();
  EXPECT_TRUE(Shown("FailCanvas"));
  EXPECT_EQ(Text("FailProgressText"), "FELL AT 40% OF THE WAY");
  EXPECT_NEAR(FindObject("FailProgressFill")->GetComponent<Image>()->FillAmount, 0.4f, 0.01f);
  const int rival = static_cast<int>(FindFirst<BotMilitary>()->EnemyFollowers.size());
  EXPECT_EQ(Text("FailArmiesText"), "YOU 0   RIVAL " + std::to_string(rival));
  EXPECT_FALSE(Shown("PauseButton"));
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
