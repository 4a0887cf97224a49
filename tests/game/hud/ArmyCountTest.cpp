// The counts over the runners: each army's size in the frame it changes, the wipe-out cue,
// and the place on screen that follows the runner (or the boss that takes its place).
#include <gtest/gtest.h>

#include <string>

#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "crowd/BotBrain.h"
#include "crowd/Player.h"
#include "hud/ArmyCount.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/ui/UiSystem.h"
#include "support/EngineFixture.h"
#include "support/GameSceneFixture.h"
#include "support/TraceEvents.h"
#include "support/UnitTemplate.h"
#include "units/Combat.h"
#include "units/IDamageble.h"

namespace fm {
namespace {

using test::UnitTemplate;

// Two armies, a camera behind them and a count over each runner.
class ArmyCountTest : public test::EngineTest {
 protected:
  ArmyCountTest() {
    files.Write("templates/p/gunner.json", UnitTemplate("Gunner", "Soldier"));
    files.Write("templates/r/gunner.json", UnitTemplate("EGunner", "EnemySoldier"));
    files.Write("scenes/Counts.json", R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 6, -12], "rotation": [20, 0, 0]},
      {"name": "Player", "components": [
         {"type": "PlayerMove"},
         {"type": "PlayerMilitary", "MachineGunner": "p/gunner", "RPGMen": "p/gunner",
          "FollowerSpawnPoint": "Player/Gather", "FollowerAirSpawnPoint": "Player/Gather"}],
       "children": [{"name": "Gather", "position": [0, 0, -1]}]},
      {"name": "Rival", "position": [-6.73, 0, 0], "components": [
         {"type": "BotMilitary", "MachineGunner": "r/gunner", "RPGMen": "r/gunner",
          "FollowerSpawnPoint": "Rival/Gather", "FollowerAirSpawnPoint": "Rival/Gather",
          "Think": false, "SpeedZ": 0}],
       "children": [{"name": "Gather", "position": [0, 0, -1]}]},
      {"name": "Counts", "components": [{"type": "Canvas"}], "children": [
        {"name": "PlayerCount", "components": [
          {"type": "RectTransform", "AnchorMin": [0, 0], "AnchorMax": [0, 0], "Pivot": [0.5, 0],
           "Size": [200, 80]},
          {"type": "WorldAnchor", "Offset": [0, 2, 0]}, {"type": "Label", "Text": "?"},
          {"type": "ArmyCount", "Count": "Counts/PlayerCount", "Anchor": "Counts/PlayerCount",
           "WipedOut": "Counts/PlayerCount/PlayerWipedOut", "PulseScale": 2, "PulseSeconds": 0.5}],
         "children": [{"name": "PlayerWipedOut", "components": [
           {"type": "RectTransform", "Hud": true}, {"type": "Label", "Text": "WIPED OUT"}]}]},
        {"name": "RivalCount", "components": [
          {"type": "RectTransform", "AnchorMin": [0, 0], "AnchorMax": [0, 0], "Pivot": [0.5, 0],
           "Size": [200, 80]},
          {"type": "WorldAnchor", "Offset": [0, 2, 0]}, {"type": "Label", "Text": "?"},
          {"type": "ArmyCount", "Rival": true, "Count": "Counts/RivalCount",
           "Anchor": "Counts/RivalCount"}]}]}
    ]})");
    engine.GetContent().SetRoot(files.Root());
    test::AddUiAndServices(engine);
    engine.SetTrace(&trace);
    engine.LoadSceneNow("Counts");
    player = PlayerMilitary::_PlayerMilitary.Get();
    bot = BotMilitary::_BotMilitary.Get();
    engine.SetTimeScale(1.2f);
    engine.Step();
  }
  ~ArmyCountTest() override { engine.SetTrace(nullptr); }
  ArmyCount& Count(const char* name) {
    return *engine.GetScene().FindObject(name)->GetComponent<ArmyCount>();
  }
  std::string Shown(const char* name) { return Count(name).Count->Text; }
  template <class List>
  void KillFirst(List& list, int n) {
    for (int i = 0; i < n && !list.empty(); ++i)
      list.front()->template GetComponent<IDamageble>()->Damage(100000, 3);
  }

  test::TempContent files;
  TraceWriter trace;
  PlayerMilitary* player = nullptr;
  BotMilitary* bot = nullptr;
};

TEST_F(ArmyCountTest, EachCountHoldsItsArmysSizeAtTheEndOfTheFrameItChanged) {
  EXPECT_EQ(Shown("PlayerCount"), "0");
  EXPECT_EQ(Shown("RivalCount"), "0");
  player->AddUnits(4, Index(UnitType::MachineGunner));  // one now, the others one a frame
  bot->AddUnits(2, Index(UnitType::MachineGunner));
  for (int i = 0; i < 6; ++i) {
    engine.Step();
    SCOPED_TRACE(i);
    EXPECT_EQ(Shown("PlayerCount"), std::to_string(player->PlayerFollowers.size()));
    EXPECT_EQ(Shown("RivalCount"), std::to_string(bot->EnemyFollowers.size()));
  }
  ASSERT_EQ(player->PlayerFollowers.size(), 4u);
  ASSERT_EQ(bot->EnemyFollowers.size(), 2u);
  KillFirst(player->PlayerFollowers, 3);
  KillFirst(bot->EnemyFollowers, 1);
  engine.Step();
  EXPECT_EQ(Shown("PlayerCount"), "1");
  EXPECT_EQ(Shown("RivalCount"), "1");
  // The trace's army sizes say the same in the same frame.
  Value::Object last;
  for (const auto& e : test::ParseTrace(trace.Text()))
    if (e.at("ev") == Value("armies")) last = e;
  EXPECT_EQ(last["player"], Value(1));
  EXPECT_EQ(last["rival"], Value(1));
  EXPECT_EQ(last["frame"].AsNumber(), static_cast<double>(engine.Frame()));
}

TEST_F(ArmyCountTest, AWipedOutArmyShowsARedPulsingZeroAndTheLineUntilUnitsReturn) {
  ArmyCount& count = Count("PlayerCount");
  const fm::Color normal = count.Count->Color;
  SceneObject& line = *count.WipedOut;
  auto* rt = count.Count->GetComponent<RectTransform>();
  // An army that has had no units yet is not wiped out.
  EXPECT_FALSE(count.ShowsWipedOut());
  EXPECT_FALSE(line.ActiveSelf());

  player->AddUnits(2, Index(UnitType::MachineGunner));
  for (int i = 0; i < 3; ++i) engine.Step();
  KillFirst(player->PlayerFollowers, 2);
  engine.Step();
  EXPECT_EQ(Shown("PlayerCount"), "0");
  EXPECT_TRUE(count.ShowsWipedOut());
  EXPECT_TRUE(line.ActiveSelf());
  EXPECT_EQ(count.Count->Color, count.WipedOutColor);
  EXPECT_GT(rt->Scale.x, 1.5f);  // the pulse has begun
  EXPECT_EQ(test::CountEvents(trace.Text(), "ui", {{"object", "PlayerWipedOut"}, {"active", true}}),
            1);
  // The pulse shrinks back to the count's own size; the run goes on.
  float last = rt->Scale.x;
  for (int i = 0; i < 40; ++i) {
    engine.Step();
    EXPECT_LE(rt->Scale.x, last);
    last = rt->Scale.x;
  }
  EXPECT_FLOAT_EQ(rt->Scale.x, 1);
  EXPECT_TRUE(line.ActiveSelf());

  // A gate after the wipe-out brings the count back.
  player->AddUnits(1, Index(UnitType::MachineGunner));
  engine.Step();
  EXPECT_EQ(Shown("PlayerCount"), "1");
  EXPECT_FALSE(count.ShowsWipedOut());
  EXPECT_FALSE(line.ActiveSelf());
  EXPECT_EQ(count.Count->Color, normal);
  // The other army's count was never touched.
  EXPECT_FALSE(Count("RivalCount").ShowsWipedOut());
}

TEST_F(ArmyCountTest, TheCountsFollowTheirRunnersAndTheBossThatTakesTheRivalsPlace) {
  UiSystem& ui = *UiSystem::Of(engine);
  auto* playerRt = Count("PlayerCount").Count->GetComponent<RectTransform>();
  auto* rivalRt = Count("RivalCount").Count->GetComponent<RectTransform>();
  ui.Layout();
  ASSERT_TRUE(playerRt->LaidOut());
  ASSERT_TRUE(rivalRt->LaidOut());
  // The rival runs on the left.
  EXPECT_LT(rivalRt->ScreenRect().Center().x, playerRt->ScreenRect().Center().x);
  const float before = playerRt->ScreenRect().Center().x;
  player->GetTransform().SetPosition(Vec3(3, 0, 0));
  engine.Step();
  ui.Layout();
  EXPECT_GT(playerRt->ScreenRect().Center().x, before + 50);

  // A boss joins the rival's list and the rival gives way: the count goes over the boss.
  bot->AddUnits(1, Index(UnitType::MachineGunner));
  engine.Step();
  Transform& boss = bot->EnemyFollowers.front()->GetTransform();
  bot->GiveWayToBoss();
  engine.Step();
  EXPECT_EQ(Count("RivalCount").Anchor->Target.Get(), &boss);
  // Higher, over the boss's own health label.
  EXPECT_FLOAT_EQ(Count("RivalCount").Anchor->Offset.y, 2 + Count("RivalCount").StandInLift);
  EXPECT_FLOAT_EQ(Count("PlayerCount").Anchor->Offset.y, 2);
  // With no unit left there is nothing to stand over.
  KillFirst(bot->EnemyFollowers, 1);
  engine.Step();
  ui.Layout();
  EXPECT_FALSE(rivalRt->LaidOut());
}

// The crowd run's scene: the counts show with the run and hold the crowds' sizes.
class CrowdCountTest : public test::GameSceneTest {};

TEST_F(CrowdCountTest, TheCountsShowWithTheRunAndHoldBothCrowdsSizes) {
  Load({}, "none", "Crowd");
  Player* crowd = Player::_player_.Get();
  BotBrain* bot = FindFirst<BotBrain>();
  ASSERT_NE(crowd, nullptr);
  ASSERT_NE(bot, nullptr);
  auto countShown = [&](const char* name) {
    return engine->GetScene().FindObject(name)->GetComponent<Label>()->Enabled();
  };
  // The start screen counts nothing; the run does.
  EXPECT_FALSE(countShown("PlayerCount"));
  EXPECT_FALSE(countShown("RivalCount"));
  Tap("StartButton");
  engine->Step();
  EXPECT_TRUE(countShown("PlayerCount"));
  EXPECT_TRUE(countShown("RivalCount"));
  for (auto change : {+5, -2, +7}) {
    if (change > 0)
      crowd->SpawnFollower(change);
    else
      crowd->DestroyFollower(-change);
    bot->SpawnFollower(1);
    engine->Step();
    SCOPED_TRACE(change);
    EXPECT_EQ(Text("PlayerCount"), std::to_string(crowd->followers.size()));
    EXPECT_EQ(Text("RivalCount"), std::to_string(bot->EnemyFollowers.size()));
  }
}

}  // namespace
}  // namespace fm
