// The crowd run's flow: the starting crowds, the finish line, the clash and the outcome.
#include <gtest/gtest.h>

#include <tuple>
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
  EXPECT_EQ(Events("store"), 0);
}

TEST_F(CrowdRunTest, EveryMemberTheClashTakesIsTracedAsAClashKill) {
  player->SpawnFollower(2);
  brain->SpawnFollower(3);
  for (auto& f : player->followers) f->timer = 1e9f;
  for (auto& f : brain->EnemyFollowers) f->timer = 1e9f;
  Steps(2);
  run->OnTriggerEnter(*botCollider);
  run->OnTriggerEnter(*playerCollider);
  Steps(60);
  ASSERT_EQ(run->Decided(), CrowdRun::Outcome::Lost);
  // Two pairs fell; the rival's last member is left standing.
  EXPECT_EQ(Events("kill", {{"by", "clash"}, {"side", "player"}, {"unit", "follower"}}), 2);
  EXPECT_EQ(Events("kill", {{"by", "clash"}, {"side", "rival"}, {"unit", "follower"}}), 2);
  EXPECT_EQ(Events("kill"), 4);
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

// The bot starts in line with its lane's nearest growing gate, so with the crowds level (no
// reason to slide) it runs through one gate of the first row, not the two beside it.
TEST_F(CrowdRunTest, TheBotStartsInALaneAndTakesOneGateOfTheFirstRow) {
  struct GateAt {
    const char* ops;
    int number;
    float z;
  };
  struct Case {
    const char* what;
    GateAt left, right;  // left at x -9.5, right at -6.5
    float laneX;
    int crowd;  // the bot's crowd after the row, from 5
  } cases[] = {
      {"adds on the left, takes away on the right", {"+", 1, 10}, {"-", 2, 10}, -9.5f, 6},
      {"takes away on the left, adds on the right", {"-", 2, 10}, {"+", 1, 10}, -6.5f, 6},
      {"two that add: the nearer", {"+", 1, 10}, {"+", 2, 9}, -6.5f, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Destroy(&run->Owner());
    player->DestroyFollower(100);
    brain->DestroyFollower(100);
    brain->GetTransform().SetPosition(Vec3(-8, 0, 0));  // between the two lanes
    engine.Step();
    std::vector<Ref<SceneObject>> row;
    for (auto [name, gate, x] : {std::tuple{"Left", c.left, -9.5f}, {"Right", c.right, -6.5f}}) {
      // As wide as the scene's gates: a leader between the lanes touches both.
      Gate& g = MakeGate(name, Vec3(x, 0, gate.z), gate.number, gate.ops, true);
      auto* box = g.GetComponent<BoxCollider>();
      box->Size = Vec3(2.8f, 3, 0.6f);
      box->Center = Vec3(0, 1.5f, 0);
      row.emplace_back(&g.Owner());
    }
    auto& line = CreateObject("Line");
    line.GetTransform().SetPosition(Vec3(0, 0, 140));
    run = &line.AddComponent<CrowdRun>();
    run->StartFollowers = 5;
    engine.Step();  // the run starts: the bot takes its lane, both crowds get 5
    EXPECT_FLOAT_EQ(brain->GetTransform().Position().x, c.laneX);
    ASSERT_EQ(Crowd(true), 5);
    ASSERT_EQ(Crowd(false), 5);
    // Nobody fires, so the crowds stay level.
    for (auto& f : player->followers) f->timer = 1e9f;
    for (auto& f : brain->EnemyFollowers) f->timer = 1e9f;
    log.Clear();
    Steps(60 * 3);  // past the row
    ASSERT_GT(brain->GetTransform().Position().z, 12);
    EXPECT_EQ(log.Exactly(LogLevel::Info, "Bot"), 1);  // one gate entered
    EXPECT_EQ(Crowd(true), c.crowd);
    EXPECT_FLOAT_EQ(brain->GetTransform().Position().x, c.laneX);  // level: no slide
    for (auto& o : row) Destroy(o.Get());
  }
}

}  // namespace
}  // namespace fm
