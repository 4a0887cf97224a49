// Level choice and cycling, the boss-level switch, the scene variant and the social SDK start.
#include <gtest/gtest.h>

#include "army/BotMilitary.h"
#include "levelflow/AB_Test.h"
#include "levelflow/Levels.h"
#include "levelflow/SocialSdkInit.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/services/Services.h"
#include "platform/store/SettingsStore.h"
#include "support/EngineFixture.h"
#include "support/TraceEvents.h"

namespace fm {
namespace {

// Writes small level scenes to a temporary folder, plays them, and checks which track gets built,
// what the settings store holds and which level number is reported. A test writes its content
// first, then sets the stored counters, then plays; each play records a fresh trace, and the
// reported number is read from that trace, so a play must come before it. Two counters work
// together: "level" is the number reported and picks the track while it lies within the list, and
// past the end "levels" picks it. The last two tests leave this path and check the scene variant
// and the pausing of the time scale.
class LevelsTest : public test::EngineTest {
 protected:
  // Writes n templates, each with an object name that tells which one was built, and a scene
  // listing them in order. Templates count from 1, so bossAt 0 gives no boss; n = 0 gives an empty
  // "Lvls" array.
  void Content(int n, int bossAt, bool reset) {
    std::string list;
    for (int i = 1; i <= n; ++i) {
      files.Write("templates/levels/L" + std::to_string(i) + ".json",
                  std::string(R"({"name": "Track)") + std::to_string(i) + "\"" +
                      (i == bossAt ? R"(, "components": [{"type": "BossLevel"}])" : "") + "}");
      list += (i > 1 ? ", " : "") + std::string("\"levels/L") + std::to_string(i) + "\"";
    }
    files.Write("scenes/Game.json", R"({"objects": [
      {"name": "Rival", "components": [{"type": "BotMilitary", "animator": "Rival/Figure", "Think": false}],
       "children": [{"name": "Figure", "components": [{"type": "Animator"}]}]},
      {"name": "Levels", "components": [{"type": "Levels", "Reset": )" +
                                        std::string(reset ? "true" : "false") + R"(, "Lvls": [)" +
                                        list + "]}]}]}");
    engine.GetContent().SetRoot(files.Root());
  }
  // Loads the level scene once, as next level or restart would.
  std::string Play() {
    // A new writer for each load keeps an earlier game's report out of Reported(). It is detached
    // from the engine below but kept, so the test can still read it.
    trace = std::make_unique<TraceWriter>();
    engine.SetTrace(trace.get());
    engine.LoadSceneNow("Game");
    engine.Step();
    engine.SetTrace(nullptr);
    // The built track is recognised by its name alone. The bound of 20 exceeds the longest list
    // used here, which has 10 entries; an empty result means no track was built.
    for (int i = 1; i <= 20; ++i)
      if (FindObject("Track" + std::to_string(i))) return "Track" + std::to_string(i);
    return "";
  }
  // Gives the level of the first "level_started" report in the last trace, or -1 if there was
  // none. It dereferences the trace, so Play() must have run.
  int Reported() const {
    for (const auto& e : test::ParseTrace(trace->Text()))
      if (test::EventMatches(e, "report", {{"kind", "level_started"}}))
        if (auto level = e.find("level"); level != e.end() && level->second.IsInt())
          return static_cast<int>(level->second.AsInt());
    return -1;
  }
  // -99 stands for a missing key, which lets a test tell "never written" from a stored default.
  int Key(const char* k) { return engine.GetStore().GetInt(k, -99); }
  void Win() {  // what the finish line and the victory screen write
    // A missing "levels" counts as 1, so the first win stores 2. "level" has no such case: Play()
    // has to store it first, or the sum would start from -99.
    engine.GetStore().SetInt("levels", Key("levels") == -99 ? 2 : Key("levels") + 1);
    engine.GetStore().SetInt("level", Key("level") + 1);
  }

  LevelsTest() { test::AddUiAndServices(engine); }
  test::TempContent files;
  std::unique_ptr<TraceWriter> trace;
};

TEST_F(LevelsTest, ALevelListShorterThanThreeIsAContentError) {
  // Each pass overwrites the scene with a longer list. Three entries are the shortest list that
  // loads, and only then is the scene played.
  for (int n : {0, 1, 2, 3}) {
    SCOPED_TRACE(n);
    Content(n, 0, false);
    std::string error;
    try {
      engine.GetContent().LoadAllScenes();
    } catch (const ContentError& e) {
      error = e.what();
    }
    if (n >= 3) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(Play(), "Track1");
    } else {
      EXPECT_NE(error.find("scenes/Game.json"), std::string::npos) << error;
      EXPECT_NE(error.find("Lvls"), std::string::npos) << error;
      EXPECT_NE(error.find("at least 3 entries, has " + std::to_string(n)), std::string::npos)
          << error;
    }
  }
}

TEST_F(LevelsTest, AFreshInstallationBuildsTheFirstLevelAndReportsIt) {
  Content(4, 0, false);
  EXPECT_EQ(Play(), "Track1");
  // The key was absent before the load, so reading 1 instead of -99 shows that the load stored the
  // default.
  EXPECT_EQ(Key("level"), 1);
  EXPECT_EQ(Key("levels"), -99);  // only read, never written on this path
  EXPECT_EQ(Reported(), 1);
  // "1" as information, then 1 and N as warnings.
  EXPECT_EQ(log.Exactly(LogLevel::Info, "1"), 1);
  EXPECT_EQ(log.Exactly(LogLevel::Warning, "1"), 1);
  EXPECT_EQ(log.Exactly(LogLevel::Warning, "4"), 1);
  EXPECT_GE(test::CountEvents(trace->Text(), "store", {{"key", "level"}, {"value", 1}}), 1);
}

TEST_F(LevelsTest, PastTheEndTheTracksCycleFromThreeToNMinusOne) {
  Content(10, 0, false);
  std::vector<std::string> built;
  std::vector<int> reported;
  for (int game = 0; game < 20; ++game) {
    built.push_back(Play());
    reported.push_back(Reported());
    Win();
  }
  std::vector<std::string> expect;
  for (int i = 1; i <= 10; ++i) expect.push_back("Track" + std::to_string(i));
  // After the tenth win "levels" is 11, beyond the list, so game 11 builds Track3 and counting
  // goes on from 3. Game 17 builds Track9; the next win makes it 10, and game 18 is back at
  // Track3. The tenth track is therefore built only on the first pass.
  for (int i : {3, 4, 5, 6, 7, 8, 9, 3, 4, 5}) expect.push_back("Track" + std::to_string(i));
  EXPECT_EQ(built, expect);
  // The report carries the running level number, not the track: game 11 builds Track3 but reports
  // 11.
  for (int game = 0; game < 20; ++game) EXPECT_EQ(reported[game], game + 1);
}

TEST_F(LevelsTest, ABossTemplateStopsTheRivalOnlyOnTheFirstPass) {
  Content(4, 3, false);
  engine.GetStore().SetInt("level", 3);
  EXPECT_EQ(Play(), "Track3");
  EXPECT_EQ(log.Count(LogLevel::Info, {"BOSS"}), 1);
  auto* bot = FindFirst<BotMilitary>();
  EXPECT_FLOAT_EQ(bot->SpeedX, 0);
  EXPECT_FALSE(FindObject("Figure")->ActiveSelf());
  // Past the end, the same template again leaves the rival alone.
  log.Clear();
  // Level 7 is past the four entries, so "levels" = 3 chooses the boss template again.
  engine.GetStore().SetInt("level", 7);
  engine.GetStore().SetInt("levels", 3);
  EXPECT_EQ(Play(), "Track3");
  EXPECT_EQ(log.Count(LogLevel::Info, {"BOSS"}), 0);
  // The rival is looked up anew because the second load built another one; 3 is its speed when no
  // boss level has stopped it.
  EXPECT_FLOAT_EQ(FindFirst<BotMilitary>()->SpeedX, 3);
  EXPECT_TRUE(FindObject("Figure")->ActiveSelf());
  EXPECT_EQ(Reported(), 7);
}

TEST_F(LevelsTest, StoredLevelsTheGameNeverWritesAreReadAsTheirDefaults) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    // With 0 this case stores nothing, so "levels" is absent in the first case and later holds the
    // 1 left by the case before.
    int32_t level, levels;  // levels 0: not stored
    const char* built;
    int reported, errors;
  } cases[] = {
      // Damaged: the first level, an error, and the default written back.
      {kMin, 0, "Track1", 1, 1},
      {0, 0, "Track1", 1, 1},
      {-7, 2, "Track1", 1, 1},
      {9, kMin, "Track1", 9, 1},
      {9, -1, "Track1", 9, 1},
      // What the game writes, however large, keeps its meaning.
      {4, 0, "Track4", 4, 0},
      {kMax, 2, "Track2", kMax, 0},
      {kMax, kMax, "Track3", kMax, 0},
  };
  Content(4, 0, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.levels));
    engine.GetStore().SetInt("level", c.level);
    if (c.levels) engine.GetStore().SetInt("levels", c.levels);
    log.Clear();
    EXPECT_EQ(Play(), c.built);
    EXPECT_EQ(Reported(), c.reported);
    EXPECT_EQ(log.Count(LogLevel::Error, {"settings"}), c.errors) << log.Lines().back();
    // The next start builds a track again, now without a word.
    log.Clear();
    // The silent second load shows that the first one replaced the damaged value in the store, not
    // just in its own reading.
    EXPECT_EQ(Play(), c.built);
    EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);
    // Puts a valid value back, so that a damaged or huge "levels" cannot reach a following case
    // that stores none.
    engine.GetStore().SetInt("levels", 1);
  }
}

TEST_F(LevelsTest, ResetStartsAtLevelOneAndReportsNothing) {
  // The boss sits in the first template, the one a reset builds. The checks for no BOSS line and
  // an unchanged speed would prove nothing with the boss elsewhere.
  Content(4, 1, true);
  engine.GetStore().SetInt("level", 3);
  engine.GetStore().SetInt("GrenadeDamage", 40);
  engine.GetStore().SetInt("levels", 5);
  EXPECT_EQ(Play(), "Track1");
  EXPECT_EQ(Key("level"), 1);
  EXPECT_EQ(Key("GrenadeDamage"), 10);
  // The reset puts "level" and the grenade damage back but leaves "levels" as it was.
  EXPECT_EQ(Key("levels"), 5);
  EXPECT_EQ(Reported(), -1);
  EXPECT_EQ(log.Count(LogLevel::Info, {"BOSS"}), 0);
  EXPECT_FLOAT_EQ(FindFirst<BotMilitary>()->SpeedX, 3);
}

// Only "bonus" without "design" leads to scene C; with both samples, or neither, B is chosen. Each
// case builds its own engine, since the samples are given when the services are added.
TEST(ABTest, TheSceneVariantFollowsTheSamples) {
  struct Case {
    const char* samples;
    const char* scene;
  } cases[] = {{"design,bonus", "Frontmarch_B"},
               {"design", "Frontmarch_B"},
               {"bonus", "Frontmarch_C"},
               {"none", "Frontmarch_B"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.samples);
    test::LogRecorder quiet;
    test::TempContent files;
    files.Write("scenes/Start.json",
                R"({"objects": [{"name": "AB", "components": [{"type": "AB_Test"}]}]})");
    // Both target scenes exist in every case, so a wrong choice shows up as a wrong scene name and
    // not as missing content.
    files.Write("scenes/Frontmarch_B.json", R"({"objects": []})");
    files.Write("scenes/Frontmarch_C.json", R"({"objects": []})");
    EngineOptions eo;
    eo.contentDir = files.Root();
    Engine engine(eo);
    ServicesOptions so;
    so.Samples = c.samples;
    so.SampleNames = AB_Test::Samples();
    test::AddUiAndServices(engine, so);
    engine.LoadSceneNow("Start");
    engine.Step();
    EXPECT_EQ(engine.ActiveSceneName(), c.scene);
  }
}

TEST_F(LevelsTest, TheSocialSdkIsStartedAndItsVisibilityPausesAndResumesTheGame) {
  TraceWriter t;
  engine.SetTrace(&t);
  CreateObject("Sdk").AddComponent<SocialSdkInit>();
  Steps(2);
  EXPECT_TRUE(Services::Current().Social().IsInitialized());
  EXPECT_GE(test::CountEvents(t.Text(), "social"), 1) << t.Text();
  SocialSdkInit::OnVisibilityChanged(false);
  EXPECT_FLOAT_EQ(engine.TimeScale(), 0);
  SocialSdkInit::OnVisibilityChanged(true);
  EXPECT_FLOAT_EQ(engine.TimeScale(), 1);
  // Coming back gives the scale in force when the game was hidden: a run's 1.2 stays 1.2,
  // a game the player had paused stays paused, and a second hide does not forget the first.
  for (float before : {1.2f, 0.0f, 1.0f}) {
    SCOPED_TRACE(before);
    engine.SetTimeScale(before);
    SocialSdkInit::OnVisibilityChanged(false);
    EXPECT_FLOAT_EQ(engine.TimeScale(), 0);
    // The scale is already 0 here. If this second hide saved it, showing the game would give 0
    // instead of 1.2.
    SocialSdkInit::OnVisibilityChanged(false);
    SocialSdkInit::OnVisibilityChanged(true);
    EXPECT_FLOAT_EQ(engine.TimeScale(), before);
  }
  // Shown without having been hidden: the scale is left as it is.
  engine.SetTimeScale(1.2f);
  SocialSdkInit::OnVisibilityChanged(true);
  EXPECT_FLOAT_EQ(engine.TimeScale(), 1.2f);
  // The writer is local to this test while the engine belongs to the fixture and outlives it, so
  // it must be detached before it goes out of scope.
  engine.SetTrace(nullptr);
}

}  // namespace
}  // namespace fm
