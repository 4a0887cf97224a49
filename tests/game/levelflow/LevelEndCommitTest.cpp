// A won level's writes reach the settings file in one commit, so that no crash can keep some
// of them: `levels` counted without `level` would lose the win.
#include <gtest/gtest.h>

#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "levelflow/Finish.h"
#include "platform/physics/Collider.h"
#include "platform/store/StoreTestSupport.h"
#include "support/GameSceneFixture.h"
#include "support/TraceEvents.h"

namespace fm {
namespace {

using namespace fm::testing_store;

struct WinCase {
  const char* name;
  const char* samples;
  int level;       // before the win; `levels` the same
  int firstStart;  // 0: the player's first win
};
void PrintTo(const WinCase& c, std::ostream* os) {
  *os << c.name;
}

class LevelEndCommit : public test::GameSceneTest, public ::testing::WithParamInterface<WinCase> {
 protected:
  TempDir dir_;
};

TEST_P(LevelEndCommit, TheWinningFramesWritesAreOneCommit) {
  const WinCase& c = GetParam();
  dataDir = dir_.path();
  Load({{"FirstStart", c.firstStart}, {"level", c.level}, {"levels", c.level}}, c.samples);
  Finish* finish = FindFirst<Finish>();
  BotMilitary* bot = BotMilitary::_BotMilitary.Get();
  PlayerMilitary* player = PlayerMilitary::_PlayerMilitary.Get();
  ASSERT_TRUE(finish && bot && player);

  // The player at the line with the rival's army gone: the next frame decides the win.
  finish->OnTriggerEnter(*player->GetComponent<Collider>());
  bot->EnemyFollowers.clear();
  const fs::path file = dir_.path() / "settings.db";
  const int commits = WalCommits(file);
  const std::size_t mark = test::TraceLines(trace.Text());
  engine->Step();
  ASSERT_EQ(finish->Decided(), Finish::Outcome::Won);

  // The frame's writes, traced one by one as ever.
  const auto events = test::ParseTrace(trace.Text());
  std::vector<std::string> writes;
  for (std::size_t i = mark; i < events.size(); ++i) {
    if (test::EventMatches(events[i], "store", {}))
      writes.push_back(events[i].at("key").AsString() + "=" +
                       std::to_string(events[i].at("value").AsInt()));
  }
  const std::string next = std::to_string(c.level + 1);
  EXPECT_EQ(writes, (std::vector<std::string>{"levels=" + next, "FirstStart=1", "level=" + next}));
  EXPECT_EQ(WalCommits(file) - commits, 1);

  RawDb raw(file, SQLITE_OPEN_READWRITE);
  EXPECT_EQ(raw.Column("SELECT key || '=' || value FROM settings WHERE key IN ('levels', "
                       "'level', 'FirstStart') ORDER BY key"),
            (std::vector<std::string>{"FirstStart=1", "level=" + next, "levels=" + next}));
}

const WinCase kWins[] = {
    {"FirstWin", "none", 1, 0},
    {"LaterLevel", "none", 7, 1},
    {"BonusSample", "bonus", 3, 1},
    {"DesignSample", "design", 12, 1},
};
INSTANTIATE_TEST_SUITE_P(Wins, LevelEndCommit, ::testing::ValuesIn(kWins),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fm
