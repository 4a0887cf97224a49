// The crowd bot: its checks, its choice of gate by the two crowds' sizes, and its slide.
#include <gtest/gtest.h>

#include "game/crowd/CrowdFixture.h"

namespace fm {
namespace {

// Runs the bot on a small fixed track and reads where it ends up. The constructor lays the gates
// and puts the bot among them; a test then sizes both crowds, turns thinking on, and steps through
// the check and the slide that follows. The crowds must be counted before the check, since their
// sizes decide which gate is chosen. The last test starts a slide directly, with no check before
// it.
class BotBrainTest : public test::CrowdTrack {
 protected:
  // The rival lane's gates, and one of the player's lane that lies nearest of all.
  BotBrainTest() {
    // Seen from the bot at (-8, 18), the shrinking gates lie about 4.4 m and 6.1 m away and the
    // growing ones about 3.4 m and 22 m. Both player-lane gates are within 0.6 m, so a choice that
    // ignored lanes would take one of them.
    MakeGate("ShrinkBehind", Vec3(-9.75f, 0, 14), 3, "-", true);
    MakeGate("ShrinkAhead", Vec3(-6.73f, 0, 24), 2, "/", true);
    MakeGate("GrowAhead", Vec3(-6.5f, 0, 21), 2, "x", true);
    MakeGate("GrowFar", Vec3(-9.9f, 0, 40), 5, "+", true);
    MakeGate("PlayerLaneShrink", Vec3(-8.2f, 0, 18.5f), 9, "-", false);
    MakeGate("PlayerLaneGrow", Vec3(-8.1f, 0, 18.5f), 9, "+", false);
    brain->GetTransform().SetPosition(Vec3(-8, 0, 18));
  }
  // Adds to the crowds already there, so a test that calls it again must empty both first.
  void Crowds(int playerSize, int botSize) {
    player->SpawnFollower(playerSize);
    brain->SpawnFollower(botSize);
    engine.Step();  // sizes counted after the frame
  }
  float X() const { return brain->GetTransform().Position().x; }
};

TEST_F(BotBrainTest, SortsOnlyItsOwnLanesGatesByWhatTheyDo) {
  engine.Step();
  ASSERT_EQ(brain->gatesPositive.size(), 2u);
  ASSERT_EQ(brain->gatesNegative.size(), 2u);
  EXPECT_EQ(brain->gatesPositive[0]->Owner().Name(), "GrowAhead");
  EXPECT_EQ(brain->gatesPositive[1]->Owner().Name(), "GrowFar");
  EXPECT_EQ(brain->gatesNegative[0]->Owner().Name(), "ShrinkBehind");
  EXPECT_EQ(brain->gatesNegative[1]->Owner().Name(), "ShrinkAhead");
}

TEST_F(BotBrainTest, ChoosesByTheCrowdsSizes) {
  struct Case {
    const char* what;
    int player, bot;
    float x;  // where the slide heads
  } cases[] = {
      {"ahead: the nearest shrinking gate, one already passed", 10, 12, -9.75f},
      {"behind: the nearest growing gate", 10, 8, -6.5f},
      {"level: keeps its line", 10, 10, -8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // More than either crowd ever holds here, so both are emptied and the next sizes are exactly
    // those of the case.
    player->DestroyFollower(100);
    brain->DestroyFollower(100);
    brain->GetTransform().SetPosition(Vec3(-8, 0, 18));
    Crowds(c.player, c.bot);
    brain->Think = true;
    // The timer is compared with the current time, so zero makes the check due in the very next
    // frame.
    brain->timer = 0;
    engine.Step();  // the check
    Steps(30);      // the slide is over
    brain->Think = false;
    // A slide ends up to a twentieth of the way short, so 6% is allowed: heading for -9.75 the way
    // is 1.75 and the tolerance about 0.105. For the level case it shrinks to 1e-4, so the bot
    // must not move sideways.
    EXPECT_NEAR(X(), c.x, std::abs(c.x - -8) * 0.06f + 1e-4f);
    EXPECT_EQ(brain->GetTransform().Position().z, 18);
  }
}

TEST_F(BotBrainTest, APlayerLaneGateIsNeverChosenButActsWhenEntered) {
  engine.Step();
  for (auto& g : brain->gatesNegative) EXPECT_NE(g->Owner().Name(), "PlayerLaneShrink");
  Crowds(10, 12);
  brain->Think = true;
  engine.Step();
  Steps(30);
  EXPECT_NEAR(X(), -9.75f, 0.2f);  // not the player lane's nearer -8.2
  Gate* playerLane = FindObject("PlayerLaneShrink")->GetComponent<Gate>();
  Enter(*playerLane, true);
  // The bot's 12 less the gate's 9 leaves 3.
  EXPECT_EQ(Crowd(true), 3);
}

TEST_F(BotBrainTest, ChecksEveryTwoSecondsWithATimerLine) {
  Crowds(1, 1);
  brain->Think = true;
  brain->timer = static_cast<float>(Time::Now());
  const int before = log.Exactly(LogLevel::Info, "Timer");
  Steps(1);
  EXPECT_EQ(log.Exactly(LogLevel::Info, "Timer"), before + 1);
  // This makes 119 frames since the first line, just under two seconds; the three after it reach
  // 122, so rounding in the clock cannot tip either check.
  Steps(60 * 2 - 2);
  EXPECT_EQ(log.Exactly(LogLevel::Info, "Timer"), before + 1);
  Steps(3);
  EXPECT_EQ(log.Exactly(LogLevel::Info, "Timer"), before + 2);
}

TEST_F(BotBrainTest, RunsForwardEvenWhileItThinks) {
  brain->SpeedZ = 3;
  Steps(60);
  // One frame's run is 3 / 60 = 0.05 m, so the tolerance forgives a single frame more or less.
  EXPECT_NEAR(brain->GetTransform().Position().z, 18 + 3, 0.06f);
}

TEST_F(BotBrainTest, ASlideAtSpeedThreeTakesAThirdOfASecondAndStopsShort) {
  engine.Step();
  brain->StartRoutine(brain->MoveX(-5));
  std::vector<float> xs;
  for (int i = 0; i < 40; ++i) {
    engine.Step();
    xs.push_back(X());
  }
  // t grows by 3 / 60 a frame: 20 positions set, the last at t = 0.95.
  const float last = -8 + 3 * 0.95f;
  // The first position, at t = 0, is set before the loop, so xs[i] is at t = (i + 1) / 20: xs[18]
  // is -5.15 and xs[17] is -5.3. The later frames show that the bot then stays put.
  EXPECT_NEAR(xs[18], last, 1e-4f);
  EXPECT_NEAR(xs[17], -8 + 3 * 0.9f, 1e-4f);
  EXPECT_EQ(xs[39], xs[18]);
  EXPECT_LT(xs[39], -5);
}

}  // namespace
}  // namespace fm
