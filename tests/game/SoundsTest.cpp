// What the player hears in the real gameplay scenes: a click for every HUD tap (muted, not
// skipped, when the sound is off), a sound for each gate and pickup the player's runner takes
// while the rival's pass in silence, and one victory or defeat phrase per level end in both
// rulesets.
#include <gtest/gtest.h>

#include <functional>

#include "army/BotMilitary.h"
#include "army/GateMilitary.h"
#include "army/PlayerMilitary.h"
#include "army/TriggerAddMoney.h"
#include "army/TriggerAirStrike.h"
#include "army/TriggerTrowGrenade.h"
#include "crowd/BotBrain.h"
#include "crowd/CrowdRun.h"
#include "crowd/Player.h"
#include "levelflow/Finish.h"
#include "platform/audio/Audio.h"
#include "platform/ui/Button.h"
#include "projectiles/Bomb.h"
#include "support/GameSceneFixture.h"
#include "support/RecordingAudio.h"
#include "support/TraceEvents.h"
#include "units/SideMarker.h"

namespace fm {
namespace {

class SoundsTest : public test::GameSceneTest {
 protected:
  ~SoundsTest() override { Audio::SetListenerVolume(1); }
  void BeforeLoad() override {
    mark_ = test::TraceLines(trace.Text());
    plays.clear();
    engine->AddSystem<AudioSystem>(std::make_unique<test::RecordingDevice>(plays, listener));
  }
  // Plays of `clip` traced since the scene loaded.
  int Sounds(const std::string& clip) const {
    return test::CountEvents(trace.Text(), "sound", {{"clip", clip}}, mark_);
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) engine->Step();
  }
  // The level's own gates, pickups and mines put away: a run meets only what a test places.
  void ClearTrack() {
    std::vector<SceneObject*> found;
    engine->GetScene().ForEachObject([&](SceneObject& o) {
      if (o.GetComponent<GateMilitary>() || o.GetComponent<TriggerAddMoney>() ||
          o.GetComponent<TriggerAirStrike>() || o.GetComponent<TriggerTrowGrenade>() ||
          o.GetComponent<Bomb>())
        found.push_back(&o);
    });
    for (SceneObject* o : found) o->SetActive(false);
  }
  SceneObject& Place(const std::string& name, Vec3 at) {
    return *Instantiate(engine->GetContent().GetTemplate(name), at, kIdentity);
  }
  // A gate at `at` and its pair beside it, as a level sets them out (a gate closes the
  // nearest other, which would otherwise be in the other lane).
  void PlaceGatePair(const std::string& name, Vec3 at) {
    for (Vec3 where : {at, at + Vec3(2.8f, 0, 0)}) {
      auto* g = Place(name, where).GetComponent<GateMilitary>();
      g->MachineGun_1 = true;  // set before it starts, as a level would
      g->Number = 3;
    }
  }
  // Both runners where they stand in their lanes once the rival's first lane change is over.
  std::pair<Vec3, Vec3> SettledRunners() {
    BotMilitary* bot = FindFirst<BotMilitary>();
    bot->Think = false;
    Run(60);
    return {PlayerMilitary::_PlayerMilitary->GetTransform().Position(),
            bot->GetTransform().Position()};
  }

  std::vector<test::RecordingDevice::Played> plays;
  float listener = -1;
  std::size_t mark_ = 0;
};

TEST_F(SoundsTest, EveryHudButtonClicksOnceAndARefusedTapIsSilent) {
  Load({{"FirstStart", 1}});
  // Every button of the HUD names the click, so none taps silently.
  int buttons = 0;
  engine->GetScene().ForEachObject([&](SceneObject& o) {
    if (auto* b = o.GetComponent<Button>()) {
      ++buttons;
      EXPECT_EQ(b->ClickSound.Name(), "click") << o.Name();
    }
  });
  EXPECT_GE(buttons, 17);
  // Buttons bound in content and buttons whose listeners the shop sets in code alike.
  for (const char* name : {"VibrationButton", "BuyPriceButton", "UpgradeButton", "StartButton"})
    Tap(name);
  EXPECT_EQ(Sounds("click"), 4);
  // Hidden (the victory screen's) or switched off: no click, no sound.
  EXPECT_FALSE(FindObject("NextLevelButton")->GetComponent<Button>()->Click());
  auto* pause = FindObject("PauseButton")->GetComponent<Button>();
  pause->Interactable = false;
  EXPECT_FALSE(pause->Click());
  EXPECT_EQ(Sounds("click"), 4);
  EXPECT_EQ(plays.size(), 4u);
}

TEST_F(SoundsTest, WithTheSoundOffEveryPlayIsTracedAndTheListenerIsAtZero) {
  Load({{"sound", 0}});
  EXPECT_FLOAT_EQ(listener, 0);
  Tap("VibrationButton");
  EXPECT_EQ(Sounds("click"), 1);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].Clip, "click");  // handed to the device, which plays it at 0
  EXPECT_FLOAT_EQ(listener, 0);
  Tap("SoundButton");  // on: this click is heard
  EXPECT_FLOAT_EQ(listener, 1);
  Tap("SoundButton");  // off again
  EXPECT_FLOAT_EQ(listener, 0);
  EXPECT_EQ(Sounds("click"), 3);
  EXPECT_EQ(plays.size(), 3u);
}

TEST_F(SoundsTest, AGateTakenByThePlayersRunnerSoundsOnceAndTheRivalsIsSilent) {
  Load();
  ClearTrack();
  auto [player, rival] = SettledRunners();
  PlaceGatePair("gates/PlayerGate", player + Vec3(0, 0, 4));
  PlaceGatePair("gates/RivalGate", rival + Vec3(0, 0, 4));
  Tap("StartButton");
  Run(150);  // both runners well past their gates
  EXPECT_EQ(Sounds("gate"), 1);
  // Both gates were taken: each army has its units.
  EXPECT_FALSE(PlayerMilitary::_PlayerMilitary->PlayerFollowers.empty());
  EXPECT_FALSE(FindFirst<BotMilitary>()->EnemyFollowers.empty());
}

TEST_F(SoundsTest, EachPickupThePlayersRunnerTakesSoundsOnceAndTheRivalsAreSilent) {
  Load();
  ClearTrack();
  auto [player, rival] = SettledRunners();
  SceneObject* taken[] = {&Place("pickups/Money", player + Vec3(0, 0, 3)),
                          &Place("pickups/Grenade", player + Vec3(0, 0, 6)),
                          &Place("pickups/AirStrike", player + Vec3(0, 0, 9)),
                          &Place("pickups/Grenade", rival + Vec3(0, 0, 3)),
                          &Place("pickups/AirStrike", rival + Vec3(0, 0, 6))};
  Tap("StartButton");
  Run(180);
  for (SceneObject* p : taken) EXPECT_FALSE(p->ActiveSelf()) << p->Name() << " not taken";
  EXPECT_EQ(Sounds("coin"), 1);
  EXPECT_EQ(Sounds("pickup"), 2);
}

TEST_F(SoundsTest, AnArmyLevelEndsWithOneVictoryOrOneDefeat) {
  for (bool won : {true, false}) {
    SCOPED_TRACE(won ? "victory" : "defeat");
    Load();
    BotMilitary* bot = FindFirst<BotMilitary>();
    PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get();
    army->PlayerFollowers.clear();
    bot->EnemyFollowers.clear();
    if (won)
      army->PlayerFollowers.push_back(&CreateObject("Friend").AddComponent<Ally>());
    else
      bot->EnemyFollowers.push_back(&CreateObject("Foe").AddComponent<Enemy>());
    FindFirst<Finish>()->isFinish = true;  // the player's runner is at the line
    Run(5);                                // compared every frame, decided once
    EXPECT_EQ(FindFirst<Finish>()->Decided(), won ? Finish::Outcome::Won : Finish::Outcome::Lost);
    // Either screen shown again (a script can call them) adds no second ending.
    ui->Victory();
    ui->Fail();
    EXPECT_EQ(Sounds("victory"), won ? 1 : 0);
    EXPECT_EQ(Sounds("defeat"), won ? 0 : 1);
  }
}

TEST_F(SoundsTest, ACrowdRunEndsWithOneVictoryOrOneDefeat) {
  for (bool won : {true, false}) {
    SCOPED_TRACE(won ? "victory" : "defeat");
    Load({}, "none", "Crowd");
    Tap("StartButton");
    Run(2);  // both crowds have their start
    Player* leader = Player::_player_.Get();
    BotBrain* bot = FindFirst<BotBrain>();
    ASSERT_FALSE(leader->followers.empty());
    ASSERT_FALSE(bot->EnemyFollowers.empty());
    if (won)
      bot->DestroyFollower(1000);
    else
      leader->DestroyFollower(1000);
    FindFirst<CrowdRun>()->isFinish = true;  // the player's leader is at the line
    Run(5);
    EXPECT_EQ(FindFirst<CrowdRun>()->Decided(),
              won ? CrowdRun::Outcome::Won : CrowdRun::Outcome::Lost);
    ui->ShowVictoryScreen();
    ui->Fail();
    EXPECT_EQ(Sounds("victory"), won ? 1 : 0);
    EXPECT_EQ(Sounds("defeat"), won ? 0 : 1);
  }
}

}  // namespace
}  // namespace fm
