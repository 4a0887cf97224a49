// The finish line: arrivals in every order, the once-a-frame decision, restart volumes and
// the script's run conditions.
#include <gtest/gtest.h>

#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "hud/UI.h"
#include "levelflow/Finish.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/script/ScriptRunner.h"
#include "platform/services/Services.h"
#include "platform/store/SettingsStore.h"
#include "support/EngineFixture.h"
#include "support/TraceEvents.h"
#include "units/IArmyUnit.h"

namespace fm {
namespace {

// A unit that records being switched to its finish behaviour.
class FinishRecorder : public Component, public IArmyUnit {
 public:
  // Shared by all recorders and by tests in the same process, so the fixture clears it after
  // loading. An entry is the unit's name, with " (false)" added when it was switched off, so
  // comparing with {"P1", "P2"} checks who was called, in what order and with which argument.
  static inline std::vector<std::string> calls;
  void OnFinish(bool isFinish) override {
    calls.push_back(Owner().Name() + (isFinish ? "" : " (false)"));
  }
  // Required by the interface; health plays no part in these tests.
  void SetHP(int) override {}
};
// Lets the scene JSON below name FinishRecorder as a component type.
FM_COMPONENT(FinishRecorder);

// Builds one runner object as JSON. `controller` is one or more complete component objects
// separated by commas, with no trailing comma, since the RigidBody entry is spliced in right after
// it. The paths inside it must match `name` and the children made here, as "Player/Gather" does.
std::string Runner(const std::string& name, const std::string& controller, double x) {
  return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) +
         R"(, 0, 0], "components": [)" + controller + R"(,
      {"type": "RigidBody", "IsKinematic": true, "UseGravity": false},
      {"type": "BoxCollider", "Center": [0, 0.8, 0], "Size": [1, 1.6, 1]}],
    "children": [{"name": "Trail"}, {"name": "Gather", "position": [0, 0, -2]},
                 {"name": "Figure", "components": [{"type": "Animator", "Controller": "runner/Runner"}]}]})";
}

// `side` is the component type, Ally or Enemy. Units have no collider and stand at z -50, so
// nothing but their runner's arrival concerns them.
std::string Unit(const std::string& name, const std::string& side) {
  return R"({"name": ")" + name + R"(", "position": [0, 0, -50], "components": [{"type": ")" +
         side + R"("}, {"type": "FinishRecorder"}]})";
}

// Runs the finish line in a small scene written by the fixture: two runners with two units each, a
// HUD, the line and a restart volume. Tests reach the line either by physics, giving the runner
// speed, or through Arrive; stepping the engine then lets the outcome be decided.
class FinishTest : public test::EngineTest {
 protected:
  FinishTest() {
    // Only the files this scene depends on are copied. The folders are made first because
    // copy_file does not create them.
    for (const char* f :
         {"physics.json", "anims/runner/Runner.controller.json", "anims/runner/Run.clip.json"}) {
      std::filesystem::create_directories((files.Root() / f).parent_path());
      std::filesystem::copy_file(DefaultContentDir() / f, files.Root() / f);
    }
    // The line's trigger spans x -12.5 to 4.5 and z 5.5 to 6.5, so it covers both the player's
    // track at x 0 and the rival's at x -8. The places under Finish are relative to it: P at (-2,
    // 0, 8) is (-2, 0, 14) in the world. The restart volume at x 20 is clear of both tracks.
    files.Write("scenes/Arena.json", R"({"objects": [)" +
                                         Runner("Player", R"({"type": "PlayerMove",
         "FollowerSpawnPoint": "Player/Gather", "animator": "Player/Figure"},
        {"type": "PlayerMilitary", "FollowerSpawnPoint": "Player/Gather",
         "PlayerFollowers": ["P1", "P2"]})",
                                                0) +
                                         ", " +
                                         Runner("Rival", R"({"type": "BotMilitary",
         "FollowerSpawnPoint": "Rival/Gather", "animator": "Rival/Figure", "Think": false,
         "SpeedZ": 0, "EnemyFollowers": ["E1", "E2"]})",
                                                -8) +
                                         ", " + Unit("P1", "Ally") + ", " + Unit("P2", "Ally") +
                                         ", " + Unit("E1", "Enemy") + ", " + Unit("E2", "Enemy") +
                                         R"(,
      {"name": "HUD", "components": [{"type": "UI", "TrowGrenadeButton": "HUD/Grenade",
         "CallAirStrikeButton": "HUD/AirStrike", "VictoryCanvas": "HUD/Victory",
         "FailCanvas": "HUD/Fail", "StartCanvas": "HUD/Start"}],
       "children": [{"name": "Grenade"}, {"name": "AirStrike"}, {"name": "Start"},
                    {"name": "Victory", "active": false}, {"name": "Fail", "active": false}]},
      {"name": "Finish", "position": [0, 0, 6], "components": [
         {"type": "BoxCollider", "IsTrigger": true, "Center": [-4, 1.5, 0], "Size": [17, 3, 1]},
         {"type": "Finish", "PlayerFinishPos": "Finish/P", "PlayerFollowerPos": "Finish/PF",
          "EnemyFinishPos": "Finish/E", "EnemyFollowerPos": "Finish/EF", "BOSSPos": "Finish/B",
          "Arch": "Finish/Arch"}],
       "children": [
         {"name": "P", "position": [-2, 0, 8], "rotation": [0, -90, 0]},
         {"name": "PF", "position": [1, 0, 8], "rotation": [0, -90, 0]},
         {"name": "E", "position": [-6, 0, 8], "rotation": [0, 90, 0]},
         {"name": "EF", "position": [-9, 0, 8], "rotation": [0, 90, 0]},
         {"name": "B", "position": [-7, 0, 9]}, {"name": "Arch"}]},
      {"name": "Restart", "position": [20, 0, 0], "components": [
         {"type": "BoxCollider", "IsTrigger": true, "Size": [2, 3, 2]}, {"type": "RestartLevel"}]}
    ]})");
    engine.GetContent().SetRoot(files.Root());
    test::AddUiAndServices(engine);
    // Attached before the load so that the first "scene" event is traced too; the restart test
    // counts it.
    engine.SetTrace(&trace);
    engine.LoadSceneNow("Arena");
    engine.Step();
    // These pointers belong to this first load of the scene. The restart test, which reloads it,
    // looks its objects up by name instead.
    player = PlayerMilitary::_PlayerMilitary.Get();
    bot = BotMilitary::_BotMilitary.Get();
    finish = FindFirst<Finish>();
    FinishRecorder::calls.clear();
  }
  // The trace is a member of this class and is destroyed before the base's engine, so the engine
  // must let go of it first.
  ~FinishTest() override { engine.SetTrace(nullptr); }

  // Hands the runner's collider straight to the line, without moving the runner or waiting for
  // physics. It therefore works from any position, and can repeat an arrival even after the
  // collider was disabled.
  void Arrive(const char* runner) {
    finish->OnTriggerEnter(*FindObject(runner)->GetComponent<Collider>());
  }
  // Reads the object's own flag, not its parents'. The path must exist, as the result is not
  // checked for null.
  bool Shown(const char* path) { return engine.GetScene().FindPath(path)->ActiveSelf(); }
  // Trace events `ev` having every given field, from the event index `from` on.
  int Count(std::string_view ev, const Value::Object& fields = {}, std::size_t from = 0) const {
    return test::CountEvents(trace.Text(), ev, fields, from);
  }
  // The number of trace lines so far; given to Count as `from`, it limits the count to what
  // happens afterwards.
  std::size_t Mark() const { return test::TraceLines(trace.Text()); }
  // -99 stands for a key that was never written, which a default of 0 could not tell from a stored
  // 0.
  int Key(const char* k) { return engine.GetStore().GetInt(k, -99); }

  test::TempContent files;
  TraceWriter trace;
  PlayerMilitary* player = nullptr;
  BotMilitary* bot = nullptr;
  Finish* finish = nullptr;
};

TEST_F(FinishTest, TheRunnerSweepingIntoTheLineIsStoppedAndLinedUp) {
  // The runner's box reaches half a unit ahead of it, so it meets the trigger at about z 5. The
  // loop ends on the frame of arrival, or after 120 frames, which the assertion then reports.
  player->playerMove->MoveForwardSpeed = 5;
  for (int i = 0; i < 120 && !finish->isFinish; ++i) engine.Step();
  ASSERT_TRUE(finish->isFinish);
  PlayerMove& move = *player->playerMove;
  EXPECT_FLOAT_EQ(move.MoveForwardSpeed, 0);
  EXPECT_TRUE(move.Finish);
  EXPECT_FALSE(player->GetComponent<Collider>()->Enabled());
  EXPECT_FALSE(FindObject("Trail")->ActiveSelf());
  // Only the trail is hidden; the runner's figure stays visible.
  EXPECT_TRUE(engine.GetScene().FindPath("Player/Figure")->ActiveSelf());
  EXPECT_FALSE(Shown("HUD/Grenade"));
  EXPECT_FALSE(Shown("HUD/AirStrike"));
  EXPECT_EQ(FinishRecorder::calls, (std::vector<std::string>{"P1", "P2"}));
  // The runner and its gathering point glide to their places and face the rival (the glide
  // stops within its last step of the place).
  Steps(40);
  EXPECT_LT(Distance(player->GetTransform().Position(), Vec3(-2, 0, 14)), 0.6f);
  // The gathering point left the runner and went to its own place.
  EXPECT_EQ(player->FollowerSpawnPoint->Parent(), nullptr);
  EXPECT_LT(Distance(player->FollowerSpawnPoint->Position(), Vec3(1, 0, 14)), 0.6f);
  // Turning the forward axis by the place's -90 degrees about y gives (-1, 0, 0), toward the
  // rival's place at x -6.
  Vec3 facing = player->GetTransform().Rotation() * Vec3(0, 0, 1);
  EXPECT_NEAR(facing.x, -1, 0.02);
  // Both armies still stand: nothing is decided.
  EXPECT_EQ(finish->Decided(), Finish::Outcome::Undecided);
  EXPECT_TRUE(finish->ExecuteOnce);
}

TEST_F(FinishTest, TheRivalArrivingFirstStopsButDecidesNothing) {
  bot->EnemyFollowers.clear();  // even an empty rival army is not a win before the player
  // The scene gives the rival a speed of 0, so it needs one here for the stop to show.
  bot->SpeedZ = 5;
  Arrive("Rival");
  EXPECT_FLOAT_EQ(bot->SpeedZ, 0);
  EXPECT_FALSE(bot->Think);
  EXPECT_FALSE(bot->GetComponent<Collider>()->Enabled());
  EXPECT_FALSE(engine.GetScene().FindPath("Rival/Trail")->ActiveSelf());
  EXPECT_FALSE(finish->isFinish);
  Steps(30);
  EXPECT_EQ(finish->Decided(), Finish::Outcome::Undecided);
  EXPECT_EQ(Count("report", {{"kind", "level_finished"}}), 0);
  // Arrive left the rival at z 0, so it glides the whole way from (-8, 0, 0) to E's world
  // position.
  EXPECT_LT(Distance(bot->GetTransform().Position(), Vec3(-6, 0, 14)), 0.8f);
  EXPECT_TRUE(Shown("Finish/Arch"));
  // The player's arrival with the rival list empty wins in that same frame's late update; the
  // arch goes, out of the way of the view of the fight.
  Arrive("Player");
  EXPECT_FALSE(Shown("Finish/Arch"));
  engine.Step();
  EXPECT_EQ(finish->Decided(), Finish::Outcome::Won);
}

TEST_F(FinishTest, TheRivalsUnitsSwitchToTheirFinishBehaviourInListOrder) {
  Arrive("Rival");
  EXPECT_EQ(FinishRecorder::calls, (std::vector<std::string>{"E1", "E2"}));
}

// The trace tells both armies as the player's runner reaches the line, once; the rival's
// arrival is not it.
TEST_F(FinishTest, ThePlayersArrivalTracesBothArmiesOnce) {
  Arrive("Rival");
  EXPECT_EQ(Count("finish"), 0);
  // Leaves two units against one, so that swapped counts in the event would be noticed.
  bot->EnemyFollowers.pop_back();
  Arrive("Player");
  EXPECT_EQ(Count("finish", {{"player", 2}, {"rival", 1}}), 1);
  Arrive("Player");
  engine.Step();
  EXPECT_EQ(Count("finish"), 1);
}

TEST_F(FinishTest, ArrivingWithoutUnitsTracesAnEmptyArmy) {
  player->PlayerFollowers.clear();
  Arrive("Player");
  EXPECT_EQ(Count("finish", {{"player", 0}, {"rival", 2}}), 1);
}

TEST_F(FinishTest, ThePlayerArrivingWithTheRivalListEmptyWinsAtOnce) {
  bot->EnemyFollowers.clear();
  Arrive("Player");
  engine.Step();
  EXPECT_EQ(finish->Decided(), Finish::Outcome::Won);
  // The store had none of these keys: a first win takes both `levels` and `level` to 2 and sets
  // FirstStart.
  EXPECT_EQ(Key("levels"), 2);
  EXPECT_EQ(Key("FirstStart"), 1);
  EXPECT_EQ(Key("level"), 2);
  EXPECT_TRUE(Shown("HUD/Victory"));
  EXPECT_FALSE(Shown("HUD/Fail"));
  EXPECT_EQ(Count("report", {{"kind", "level_finished"}, {"score", 0}, {"won", true}}), 1);
  // Decided stays decided: later frames report nothing more.
  player->PlayerFollowers.clear();
  // With the win decided, an empty player army would otherwise meet the condition for a loss.
  Steps(5);
  EXPECT_EQ(Count("report", {{"kind", "level_finished"}}), 1);
  EXPECT_FALSE(Shown("HUD/Fail"));
}

TEST_F(FinishTest, ThePlayerArrivingWithoutUnitsLosesAndNoKeyChanges) {
  player->PlayerFollowers.clear();
  // Written before the mark, so this write is not counted below, and 4 can be told from both a
  // missing key and a fresh win's 2.
  engine.GetStore().SetInt("levels", 4);
  const std::size_t before = Mark();
  Arrive("Player");
  engine.Step();
  EXPECT_EQ(finish->Decided(), Finish::Outcome::Lost);
  EXPECT_TRUE(Shown("HUD/Fail"));
  EXPECT_FALSE(Shown("HUD/Victory"));
  EXPECT_EQ(Count("report", {{"kind", "level_finished"}, {"score", 0}, {"won", false}}), 1);
  EXPECT_EQ(Count("store", {}, before), 0);
  EXPECT_EQ(Key("levels"), 4);
  // Still the default: a loss does not write FirstStart.
  EXPECT_EQ(Key("FirstStart"), -99);
}

TEST_F(FinishTest, BothListsEmptyInOneFrameIsAVictoryAndTheFailStepsDoNotRun) {
  Arrive("Player");
  Arrive("Rival");
  engine.Step();
  // Both runners are in but both armies stand, so this frame leaves the outcome open. Emptying the
  // two lists before the next step makes that one frame see both conditions together, and the win
  // takes precedence.
  EXPECT_EQ(finish->Decided(), Finish::Outcome::Undecided);
  player->PlayerFollowers.clear();
  bot->EnemyFollowers.clear();
  engine.Step();
  EXPECT_EQ(finish->Decided(), Finish::Outcome::Won);
  EXPECT_EQ(Count("report", {{"kind", "level_finished"}}), 1);
  EXPECT_EQ(Count("report", {{"won", false}}), 0);
  EXPECT_FALSE(Shown("HUD/Fail"));
  EXPECT_TRUE(Shown("HUD/Victory"));
}

TEST_F(FinishTest, ARestartVolumeReloadsTheSceneOnlyForThePlayersRunner) {
  FindObject("Rival")->GetTransform().SetPosition(Vec3(20, 0, 0));
  Steps(3);
  // Just the fixture's own load: the rival inside the volume triggers nothing.
  EXPECT_EQ(Count("scene"), 1);
  const std::size_t before = Mark();
  FindObject("Player")->GetTransform().SetPosition(Vec3(20, 0, 0));
  Steps(3);
  // Counted from the start of the trace: the fixture's load and one reload.
  EXPECT_EQ(Count("scene", {{"name", "Arena"}}), 2);
  // No advertisement, no key, no report.
  EXPECT_EQ(Count("ad", {}, before), 0);
  EXPECT_EQ(Count("report", {}, before), 0);
}

TEST_F(FinishTest, TheScriptWaitsForTheFinishAndTheOutcome) {
  ScriptedTouchSource touches;
  ScriptRunner runner(engine, touches);
  // The rival's list is emptied only after the "finish" step has passed, so arrival and victory
  // are waited for as two separate events.
  runner.Load(Content::ParseJson(R"([
      {"set": {"PlayerMove.MoveForwardSpeed": 5}},
      {"until": "finish", "timeout": 5},
      {"probe": "Player"},
      {"set": {"BotMilitary.EnemyFollowers": []}},
      {"until": "victory", "timeout": 1}])",
                                 "s.json"),
              "s.json");
  // Run returns 0 when the script gets through its steps, each wait met within its timeout.
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_TRUE(finish->isFinish);
  EXPECT_EQ(finish->Decided(), Finish::Outcome::Won);
  // "fail" never comes after a victory.
  runner.Load(Content::ParseJson(R"([{"until": "fail", "timeout": 0.5}])", "f.json"), "f.json");
  // The same runner takes a second script while the level stays won, so the wait can end only by
  // its timeout.
  EXPECT_EQ(runner.Run(), ScriptRunner::kTimedOut);
}

TEST_F(FinishTest, TheFailConditionComesWithALoss) {
  ScriptedTouchSource touches;
  ScriptRunner runner(engine, touches);
  // The army is emptied before the runner gets its speed, so reaching the line is what brings the
  // loss.
  runner.Load(Content::ParseJson(R"([
      {"set": {"PlayerMilitary.PlayerFollowers": []}},
      {"set": {"PlayerMove.MoveForwardSpeed": 5}},
      {"until": "fail", "timeout": 5}])",
                                 "s.json"),
              "s.json");
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_TRUE(Shown("HUD/Fail"));
}

}  // namespace
}  // namespace fm
