// The crowd run's flow: the starting crowds, the finish line, the clash and the outcome.
#include <gtest/gtest.h>

#include <vector>

#include "crowd/CrowdRun.h"
#include "crowd/EnemyFollower.h"
#include "crowd/Follower.h"
#include "game/crowd/CrowdFixture.h"

namespace fm {
namespace {

class CrowdRunTest : public test::CrowdTrack {
 protected:
  CrowdRunTest() {
    auto& line = CreateObject("Line");
    line.GetTransform().SetPosition(Vec3(0, 0, 140));
    run = &line.AddComponent<CrowdRun>();
    auto place = [&](const char* name) {
      return &CreateObject(name, &line.GetTransform()).GetTransform();
    };
    run->PlayerFinishPos = place("PlayerFinishPos");
    run->PlayerFollowerPos = place("PlayerFollowerPos");
    run->EnemyFinishPos = place("EnemyFinishPos");
    run->EnemyFollowerPos = place("EnemyFollowerPos");
    run->StartFollowers = 0;
    run->ClashRate = 10;
  }
  CrowdRun* run;
};

TEST_F(CrowdRunTest, TheRunGivesBothCrowdsTheirStartAndSetsTheBotGoing) {
  run->StartFollowers = 5;
  run->RunSpeed = 4;
  Steps(2);
  EXPECT_EQ(Crowd(false), 5);
  EXPECT_EQ(Crowd(true), 5);
  EXPECT_TRUE(brain->Think);
  EXPECT_FLOAT_EQ(brain->SpeedZ, 4);
}

TEST_F(CrowdRunTest, TheCrowdsClashOneForOneAndTheFirstEmptyDecides) {
  struct Case {
    int player, rival;
    CrowdRun::Outcome outcome;
    int left;  // members of the winner left
  } cases[] = {
      {5, 3, CrowdRun::Outcome::Won, 2},
      {3, 5, CrowdRun::Outcome::Lost, 2},
      {4, 4, CrowdRun::Outcome::Won, 0},  // a tie is a victory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.player << " against " << c.rival);
    // A fresh line each case: the outcome is decided once.
    Destroy(&run->Owner());
    engine.Step();
    auto& line = CreateObject("Line");
    run = &line.AddComponent<CrowdRun>();
    run->StartFollowers = 0;
    run->ClashRate = 10;
    player->DestroyFollower(100);
    brain->DestroyFollower(100);
    player->SpawnFollower(c.player);
    brain->SpawnFollower(c.rival);
    for (auto& f : player->followers) f->timer = 1e9f;  // no shots to muddle the count
    for (auto& f : brain->EnemyFollowers) f->timer = 1e9f;
    Steps(2);
    EXPECT_EQ(run->Decided(), CrowdRun::Outcome::Undecided);
    run->OnTriggerEnter(*botCollider);
    Steps(30);
    EXPECT_EQ(run->Decided(), CrowdRun::Outcome::Undecided);  // the player is not there yet
    EXPECT_FALSE(brain->Think);
    run->OnTriggerEnter(*playerCollider);
    ASSERT_TRUE(run->isFinish);
    // Ten a second each side: the first pair falls at once, the next a tenth of a second on.
    Steps(3);
    EXPECT_EQ(Crowd(false), c.player - 1);
    EXPECT_EQ(Crowd(true), c.rival - 1);
    Steps(5);
    EXPECT_EQ(Crowd(false), c.player - 2);
    EXPECT_EQ(Crowd(true), c.rival - 2);
    Steps(60);
    EXPECT_EQ(run->Decided(), c.outcome);
    EXPECT_EQ(c.outcome == CrowdRun::Outcome::Won ? Crowd(false) : Crowd(true), c.left);
  }
  EXPECT_EQ(Events(R"("ev":"store")"), 0);
}

TEST_F(CrowdRunTest, TheClashTakesTheSamePairsASecondAtAnyFrameRateAndNoneWhilePaused) {
  for (int fps : {10, 20, 30, 60}) {
    SCOPED_TRACE(testing::Message() << fps << " fps");
    auto play = [&](float scale, int frames) {
      Time::SetScale(scale);
      for (int i = 0; i < frames; ++i) engine.Step(1.0 / fps);
      Time::SetScale(1);
    };
    Destroy(&run->Owner());  // a fresh line each case
    engine.Step();
    auto& line = CreateObject("Line");
    run = &line.AddComponent<CrowdRun>();
    run->StartFollowers = 0;
    run->ClashRate = 40;  // more pairs a second than frames at the lower rates
    player->DestroyFollower(1000);
    brain->DestroyFollower(1000);
    player->SpawnFollower(100);
    brain->SpawnFollower(100);
    for (auto& f : player->followers) f->timer = 1e9f;
    for (auto& f : brain->EnemyFollowers) f->timer = 1e9f;
    play(1, 2);
    run->OnTriggerEnter(*playerCollider);
    // The first pair meets on arrival, then 40 a second of game time.
    play(1, fps / 2);
    EXPECT_EQ(Crowd(false), 100 - 1 - 20);
    EXPECT_EQ(Crowd(true), 100 - 1 - 20);
    play(0, fps);  // paused: no game time, no pairs
    EXPECT_EQ(Crowd(false), 100 - 1 - 20);
    play(0.5f, fps / 2);  // slowed: a quarter of a second of game time
    EXPECT_EQ(Crowd(false), 100 - 1 - 30);
    EXPECT_EQ(Crowd(true), 100 - 1 - 30);
    play(1, fps);
    EXPECT_EQ(Crowd(false), 100 - 1 - 70);
    EXPECT_EQ(run->Decided(), CrowdRun::Outcome::Undecided);
  }
}

}  // namespace
}  // namespace fm
