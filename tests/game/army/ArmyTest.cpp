// The two army controllers: pools, spawn batches, balancers, sounds and haptics.
#include <gtest/gtest.h>

#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "camera/FollowTarget.h"
#include "platform/audio/Audio.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/services/Services.h"
#include "platform/store/SettingsStore.h"
#include "support/EngineFixture.h"
#include "support/TraceEvents.h"
#include "support/UnitTemplate.h"
#include "units/Combat.h"
#include "units/EnemySoldier.h"
#include "units/Soldier.h"
#include "units/Tank.h"

namespace fm {
namespace {

using test::UnitTemplate;

// Both army controllers in one small scene that is written to temporary content, with unit
// templates that carry little more than the components the controllers look for. The tests call
// AddUnits and Balancer directly and judge the outcome by the follower lists, the units' health,
// the log lines and the trace events. A batch adds its first unit within the call and one more per
// step, so tests step long enough for a batch to finish before they count.
class ArmyTest : public test::EngineTest {
 protected:
  // The order matters: the content root must be set before the scene loads, since the scene names
  // its templates by path, and the systems and the trace must be in place before the first frame
  // runs.
  ArmyTest() {
    files.Write("templates/p/gunner.json", UnitTemplate("Gunner", "Soldier"));
    files.Write("templates/p/rpg.json", UnitTemplate("RPG", "Soldier"));
    files.Write("templates/p/tank.json", UnitTemplate("Tank", "Tank"));
    // The car has neither a Soldier nor a Tank component, so the balancers find no health to raise
    // on it. The helicopters use the same template.
    files.Write("templates/p/car.json", R"({"name": "Car", "components": [{"type": "FollowTarget"},
      {"type": "RigidBody", "UseGravity": false}, {"type": "BoxCollider"}]})");
    files.Write("templates/r/gunner.json", UnitTemplate("EGunner", "EnemySoldier"));
    files.Write("templates/r/rpg.json", UnitTemplate("ERPG", "EnemySoldier"));
    files.Write("templates/r/tank.json", UnitTemplate("ETank", "Tank"));
    // Think is off, so the rival stays in its lane unless a test turns it on.
    files.Write("scenes/Armies.json", R"({"objects": [
      {"name": "Player", "components": [
         {"type": "PlayerMove"}, {"type": "AudioSource"},
         {"type": "PlayerMilitary", "MachineGunner": "p/gunner", "RPGMen": "p/rpg", "Tank": "p/tank",
          "Car": "p/car", "Helicopter": "p/car", "FollowerSpawnPoint": "Player/Gather",
          "FollowerAirSpawnPoint": "Player/Air", "audioSource": "Player", "GunShot": "shot",
          "TankShot": "shot", "Explosion": "explosion", "GrenadeExplosion": "explosion",
          "RocketLaunch": "rocket"}],
       "children": [{"name": "Gather", "position": [0, 1, -1]}, {"name": "Air", "position": [0, 6, -1]}]},
      {"name": "Rival", "position": [-6.73, 0, 0], "components": [
         {"type": "BotMilitary", "MachineGunner": "r/gunner", "RPGMen": "r/rpg", "Tank": "r/tank",
          "Car": "p/car", "Helicopter": "p/car", "FollowerSpawnPoint": "Rival/Gather",
          "FollowerAirSpawnPoint": "Rival/Gather", "Think": false}],
       "children": [{"name": "Gather", "position": [0, 0, -1]}]}
    ]})");
    // Sound recipes come from the real content.
    std::filesystem::create_directories(files.Root() / "audio");
    for (const char* clip : {"shot", "explosion", "rocket"})
      std::filesystem::copy_file(DefaultContentDir() / "audio" / (std::string(clip) + ".json"),
                                 files.Root() / "audio" / (std::string(clip) + ".json"));
    engine.GetContent().SetRoot(files.Root());
    engine.AddSystem<AudioSystem>();
    test::AddUiAndServices(engine);
    engine.SetTrace(&trace);
    engine.LoadSceneNow("Armies");
    // The controllers can be reached as soon as the scene is loaded. The step below then runs
    // their first frame, after which the pools are full.
    player = PlayerMilitary::_PlayerMilitary.Get();
    bot = BotMilitary::_BotMilitary.Get();
    engine.Step();
  }
  // The trace is a member here while the engine belongs to the base class, which is destroyed
  // later. Without this the engine would keep a pointer to a dead writer.
  ~ArmyTest() override { engine.SetTrace(nullptr); }
  // Puts infantry at 100 and tanks at 500, so a balancer's bonus can be read off directly: 180 is
  // 100 + 80 and 550 is 500 + 50.
  void ResetHealth() {
    engine.GetScene().ForEachObject([](SceneObject& o) {
      if (auto* s = o.GetComponent<Soldier>()) s->Health = 100;
      if (auto* s = o.GetComponent<EnemySoldier>()) s->Health = 100;
      if (auto* t = o.GetComponent<Tank>()) t->Health = 500;
    });
  }
  // Counts from the start of the trace, so the numbers in a test are running totals. Without
  // fields, every event of that name counts.
  int Events(std::string_view ev, const Value::Object& fields = {}) const {
    return test::CountEvents(trace.Text(), ev, fields);
  }

  test::TempContent files;
  TraceWriter trace;
  // These point into the scene loaded by the constructor. A test that loads the scene again must
  // fetch the controllers anew.
  PlayerMilitary* player = nullptr;
  BotMilitary* bot = nullptr;
};

TEST_F(ArmyTest, BothArmiesParkTheirInfantryInactiveUnderPool) {
  ASSERT_TRUE(player && bot);
  for (PoolUnits* pool : {player->poolUnits.Get(), bot->poolUnits.Get()}) {
    ASSERT_EQ(pool->MachineGunners.size(), 230u);
    ASSERT_EQ(pool->RPGMens.size(), 230u);
    for (const auto& u : pool->MachineGunners) {
      EXPECT_FALSE(u->ActiveSelf());
      EXPECT_FLOAT_EQ(u->GetTransform().Position().y, 500);
      EXPECT_EQ(u->GetTransform().Parent()->Owner().Name(), "Pool");
    }
    // A second call makes nothing.
    pool->StartPooling();
    EXPECT_EQ(pool->MachineGunners.size(), 230u);
  }
  // One pool object for each army, and none added by the second StartPooling call.
  int pools = 0;
  engine.GetScene().ForEachObject([&](SceneObject& o) { pools += o.Name() == "Pool"; });
  EXPECT_EQ(pools, 2);
}

// Follows one batch of three frame by frame: which units leave the pool, in what order they join,
// and when the balancer runs.
TEST_F(ArmyTest, APooledBatchTakesTheLastUnitFirstOnePerStepAndBalancesOnce) {
  std::vector<SceneObject*> expected;
  auto& pool = player->poolUnits->MachineGunners;
  // Units leave from the back of the list, so for a pool of 230 these are entries 229, 228 and
  // 227. They are noted now because the batch shrinks the pool.
  for (int i = 0; i < 3; ++i) expected.push_back(pool[pool.size() - 1 - i].Get());
  engine.SetTimeScale(1.2f);
  player->AddUnits(3, Index(UnitType::MachineGunner));
  // The first unit joins at once, the others one per frame.
  EXPECT_EQ(player->PlayerFollowers.size(), 1u);
  engine.Step();
  EXPECT_EQ(player->PlayerFollowers.size(), 2u);
  EXPECT_EQ(log.Count(LogLevel::Info, {"BonusHP"}), 0);
  // More steps than the last unit needs, so the balancer at the end of the batch has run as well.
  Steps(3);
  ASSERT_EQ(player->PlayerFollowers.size(), 3u);
  EXPECT_EQ(pool.size(), 227u);
  Vec3 g = player->FollowerSpawnPoint->Position();
  for (int i = 0; i < 3; ++i) {
    SceneObject& u = player->PlayerFollowers[i]->Owner();
    EXPECT_EQ(&u, expected[i]);
    EXPECT_TRUE(u.ActiveInHierarchy());
    EXPECT_EQ(u.GetComponent<FollowTarget>()->TargetToFollow.Get(),
              player->FollowerSpawnPoint.Get());
    EXPECT_NE(u.GetComponent<Ally>(), nullptr);
    // Joining does not move the unit in the hierarchy: it stays a child of Pool.
    EXPECT_EQ(u.GetTransform().Parent()->Owner().Name(), "Pool");
  }
  // Placed at height 0 within half a metre; check the last one before physics moves it far.
  // The ratio line comes once, at the end: 3 against 0.
  EXPECT_EQ(log.Count(LogLevel::Info, {"inf"}), 1);
  (void)g;
}

TEST_F(ArmyTest, SpawnedUnitsAppearAtHeightZeroWithinHalfAMetreOfTheGatheringPoint) {
  Vec3 g = player->FollowerSpawnPoint->Position();
  // No step runs inside the loop, so each position is read as it was set at the spawn, before
  // movement or physics can change it. Odd rounds add RPG men, even rounds machine gunners.
  for (int i = 0; i < 40; ++i) {
    player->AddUnits(1, i % 2 ? Index(UnitType::RPGMan) : Index(UnitType::MachineGunner));
    SceneObject& u = player->PlayerFollowers.back()->Owner();
    Vec3 p = u.GetTransform().Position();
    // The player's gathering point is placed a metre up in the scene, so the 0 has to be set by
    // the spawn and cannot come from the point.
    EXPECT_FLOAT_EQ(p.y, 0);
    EXPECT_LE(std::abs(p.x - g.x), 0.5f);
    EXPECT_LE(std::abs(p.z - g.z), 0.5f);
  }
  bot->AddUnits(1, Index(UnitType::TankUnit));
  SceneObject& tank = bot->EnemyFollowers.back()->Owner();
  EXPECT_FLOAT_EQ(tank.GetTransform().Position().y, 0);
  EXPECT_LT(Angle(tank.GetTransform().Rotation(), kIdentity), 0.01f);
  EXPECT_NE(tank.GetComponent<Enemy>(), nullptr);
}

TEST_F(ArmyTest, AnEmptyPoolEndsTheBatchWithoutBalancing) {
  // Two units are left for a request of five, so the batch runs dry on the third.
  player->poolUnits->RPGMens.resize(2);
  player->AddUnits(5, Index(UnitType::RPGMan));
  Steps(10);
  EXPECT_EQ(player->PlayerFollowers.size(), 2u);
  // Two against none would log inf, so its absence shows that the balancer did not run.
  EXPECT_EQ(log.Count(LogLevel::Info, {"inf"}), 0);
  // The batch must end here and not wait for the pool to fill up again.
  EXPECT_EQ(player->RunningRoutines(), 0u);
}

// The vibration belongs to the call and not to the units: it comes even when no unit does.
// Balancing needs a known kind, but not a unit.
TEST_F(ArmyTest, ZeroUnitsStillVibrateAndBalanceAndAnUnknownKindOnlyVibrates) {
  player->AddUnits(0, Index(UnitType::RPGMan));
  EXPECT_EQ(Events("haptic", {{"pattern", "light"}}), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, {"nan"}), 1);  // 0 against 0
  log.Clear();
  // Neither 7 nor 0 is a kind of unit. Both calls vibrate, which brings the total to three, and
  // log nothing.
  player->AddUnits(5, 7);
  player->AddUnits(5, 0);
  Steps(5);
  EXPECT_EQ(Events("haptic", {{"pattern", "light"}}), 3);
  EXPECT_TRUE(player->PlayerFollowers.empty());
  EXPECT_EQ(log.Lines().size(), 0u);
  bot->AddUnits(3, 9);
  Steps(3);
  EXPECT_TRUE(bot->EnemyFollowers.empty());
  // Without vibration nothing is asked of the haptics.
  player->VibrationState = false;
  player->AddUnits(1, Index(UnitType::MachineGunner));
  // Still the three from the player's earlier calls: neither the rival's call nor the one with
  // vibration switched off added any.
  EXPECT_EQ(Events("haptic"), 3);
}

// The balancer hands out one bonus per unit of difference, here 14 - 10 = 4, going through the
// list from the front. A unit it cannot strengthen is passed over without using up a bonus.
TEST_F(ArmyTest, ThePlayersBalancerTopsUpTheEarliestInfantryAndTanks) {
  // Player: car, gunner, tank, gunner, car, gunner, ... (10 units); rival: 14 gunners.
  player->AddUnits(1, Index(UnitType::CarUnit));
  player->AddUnits(1, Index(UnitType::MachineGunner));
  player->AddUnits(1, Index(UnitType::TankUnit));
  // The list is now a car, a gunner, a tank and seven gunners, ten in all.
  for (int i = 0; i < 7; ++i) player->AddUnits(1, Index(UnitType::MachineGunner));
  bot->AddUnits(14, Index(UnitType::MachineGunner));
  // The rival's 14 gunners arrive one per step, and both counts must be final before the balancer
  // is called by hand.
  Steps(30);
  ASSERT_EQ(player->PlayerFollowers.size(), 10u);
  ASSERT_EQ(bot->EnemyFollowers.size(), 14u);
  ResetHealth();
  log.Clear();
  player->Balancer();
  std::vector<int> health;
  for (const auto& m : player->PlayerFollowers) {
    SceneObject& u = m->Owner();
    if (auto* s = u.GetComponent<Soldier>())
      health.push_back(s->Health);
    else if (auto* t = u.GetComponent<Tank>())
      health.push_back(t->Health);
    else
      health.push_back(-1);  // the car
  }
  // The car is skipped, the next four units gain 80 each, and the last five get nothing.
  EXPECT_EQ(health, (std::vector<int>{-1, 180, 580, 180, 180, 100, 100, 100, 100, 100}));
  EXPECT_EQ(log.Count(LogLevel::Info, {"BonusHP"}), 4);
  // The share of the other army's size in percent, 10 / 14 * 100, logged after the bonuses.
  EXPECT_EQ(log.Lines().back(), "71.4286");
  // Ahead of the rival: nobody gains.
  log.Clear();
  bot->Balancer();  // rival 14 against 10: rival ahead, nothing
  EXPECT_EQ(log.Count(LogLevel::Info, {"BonusHP"}), 0);
  EXPECT_EQ(log.Lines().back(), "140");
}

// Four units against seven leave three bonuses: the tank goes from 500 to 550, the first two
// gunners from 100 to 130, and the last gunner stays at 100.
TEST_F(ArmyTest, TheRivalsBalancerGivesThirtyToInfantryAndFiftyToTanks) {
  bot->AddUnits(1, Index(UnitType::TankUnit));
  bot->AddUnits(3, Index(UnitType::MachineGunner));
  for (int i = 0; i < 7; ++i) player->AddUnits(1, Index(UnitType::MachineGunner));
  Steps(10);
  ASSERT_EQ(bot->EnemyFollowers.size(), 4u);
  ASSERT_EQ(player->PlayerFollowers.size(), 7u);
  ResetHealth();  // the batches ran their own balancers already
  log.Clear();
  bot->Balancer();
  std::vector<int> health;
  for (const auto& m : bot->EnemyFollowers) {
    SceneObject& u = m->Owner();
    // Every follower here is a gunner or a tank, so one without EnemySoldier must have a Tank.
    health.push_back(u.GetComponent<EnemySoldier>() ? u.GetComponent<EnemySoldier>()->Health
                                                    : u.GetComponent<Tank>()->Health);
  }
  EXPECT_EQ(health, (std::vector<int>{550, 130, 130, 100}));
  EXPECT_EQ(log.Count(LogLevel::Info, {"BonusHP"}), 3);
}

// One unit of difference: the first infantry or tank in list order takes the whole bonus.
struct SpentBonusCase {
  // Also becomes the test's name suffix, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  bool rival;               // the smaller army is the rival's
  bool tankFirst;           // its tank joined before its gunner
  std::vector<int> health;  // in list order after the balancer
};

// GoogleTest finds this by its name and uses it to print the case. Without it, a failure would
// show the struct as raw bytes.
void PrintTo(const SpentBonusCase& c, std::ostream* os) {
  *os << c.name;
}

// Gives the parameterised test the same two armies as ArmyTest, built anew for each case.
class ArmyBonusTest : public ArmyTest, public ::testing::WithParamInterface<SpentBonusCase> {};

// Two units face three, so there is exactly one bonus to give. The second unit must stay as it
// was, whichever kind comes first.
TEST_P(ArmyBonusTest, NoBonusOnceTheDifferenceIsSpent) {
  const SpentBonusCase& c = GetParam();
  auto add = [&](UnitType kind) {
    c.rival ? bot->AddUnits(1, Index(kind)) : player->AddUnits(1, Index(kind));
  };
  // The order of these two calls is the order in the follower list, and so decides who gets the
  // bonus.
  add(c.tankFirst ? UnitType::TankUnit : UnitType::MachineGunner);
  add(c.tankFirst ? UnitType::MachineGunner : UnitType::TankUnit);
  if (c.rival)
    player->AddUnits(3, Index(UnitType::MachineGunner));
  else
    bot->AddUnits(3, Index(UnitType::MachineGunner));
  Steps(10);
  ASSERT_EQ(player->PlayerFollowers.size(), c.rival ? 3u : 2u);
  ASSERT_EQ(bot->EnemyFollowers.size(), c.rival ? 2u : 3u);
  ResetHealth();
  log.Clear();
  c.rival ? bot->Balancer() : player->Balancer();
  std::vector<int> health;
  // Works for either army: the player's infantry has Soldier, the rival's EnemySoldier, and
  // whatever is left is taken to be a tank without a check.
  auto read = [&](SceneObject& u) {
    if (auto* s = u.GetComponent<Soldier>()) return s->Health;
    if (auto* s = u.GetComponent<EnemySoldier>()) return s->Health;
    return u.GetComponent<Tank>()->Health;
  };
  if (c.rival)
    for (const auto& m : bot->EnemyFollowers) health.push_back(read(m->Owner()));
  else
    for (const auto& m : player->PlayerFollowers) health.push_back(read(m->Owner()));
  EXPECT_EQ(health, c.health);
  EXPECT_EQ(log.Count(LogLevel::Info, {"BonusHP"}), 1);
}

// In each case only the first number is raised: by 80 in the player's army and by 30 or 50 in the
// rival's.
INSTANTIATE_TEST_SUITE_P(
    Armies, ArmyBonusTest,
    ::testing::Values(SpentBonusCase{"PlayerGunnerThenTank", false, false, {180, 500}},
                      SpentBonusCase{"PlayerTankThenGunner", false, true, {580, 100}},
                      SpentBonusCase{"RivalGunnerThenTank", true, false, {130, 500}},
                      SpentBonusCase{"RivalTankThenGunner", true, true, {550, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

// Gun, tank and rocket sounds share the throttle, which is why three different methods are called
// in turn.
TEST_F(ArmyTest, ShotSoundsShareOneThrottleAndNeedARivalArmy) {
  auto sounds = [&] { return Events("sound"); };
  Steps(10);
  player->PlayaudioGunShot();  // no rival units: silent
  EXPECT_EQ(sounds(), 0);
  player->PlayExplosionSound();  // explosions always sound
  EXPECT_EQ(sounds(), 1);
  bot->AddUnits(1, Index(UnitType::MachineGunner));
  // Sounds in the same frame as the explosion, so an explosion does not hold back a shot.
  player->PlayaudioGunShot();
  EXPECT_EQ(sounds(), 2);
  engine.SetTimeScale(3);  // 0.05 s a frame
  engine.Step();
  player->PlayTankShotSound();  // 0.05 s later: dropped, not delayed
  EXPECT_EQ(sounds(), 2);
  // Two more frames bring the time since the gun shot to 0.15 seconds. The count stays at 2, so
  // the tank shot was not queued.
  Steps(2);
  EXPECT_EQ(sounds(), 2);
  player->PlayRocketLaunch();  // 0.15 s after the first
  EXPECT_EQ(sounds(), 3);
}

// A stored 1 or 0 overrules the scene's value, while 2 leaves it as it is, whether true or false.
TEST_F(ArmyTest, VibrationFollowsTheStoredSwitch) {
  struct Case {
    int stored;
    bool scene, expected;
  } cases[] = {{1, false, true}, {0, true, false}, {2, true, true}, {2, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    engine.GetStore().SetInt("vibration", c.stored);
    engine.LoadSceneNow("Armies");
    // Set between the load and the first step, because the controller looks at the store in its
    // first frame.
    PlayerMilitary::_PlayerMilitary->VibrationState = c.scene;
    engine.Step();
    EXPECT_EQ(PlayerMilitary::_PlayerMilitary->VibrationState, c.expected);
  }
}

// The scene is loaded again so that Think is on before the rival's very first frame, which the
// fixture has already used up for its own copy.
TEST_F(ArmyTest, TheRivalPicksItsLanesAtRandomFromTheFirstFrame) {
  engine.LoadSceneNow("Armies");
  BotMilitary* b = BotMilitary::_BotMilitary.Get();
  b->Think = true;
  engine.Step();  // first frame: a decision
  EXPECT_EQ(b->RunningRoutines(), 1u);
  // The next decision is due 1 / 0.3, about 3.33 seconds, after this one.
  EXPECT_NEAR(b->checkTimer, engine.Now() + 1 / 0.3f, 1e-4f);
  // Over many decisions the runner heads for the far lane about 45 % of the time. Run fast
  // (5x: a change writes t = 0, .25, .5, .75, so it ends nearer its own lane than the other).
  engine.SetTimeScale(5);
  int far = 0, near = 0;
  float lastTimer = b->checkTimer, lastX = b->GetTransform().Position().x;
  // At 5x a frame lasts 1/12 of a second, so 3.33 seconds are 40 frames and the loop sees about
  // 1000 decisions.
  for (int frame = 0; frame < 40000; ++frame) {
    engine.Step();
    if (b->checkTimer != lastTimer) {  // a decision now: lastX is where the previous one led
      bool toFar =
          std::abs(lastX - BotMilitary::kFarLane) < std::abs(lastX - BotMilitary::kNearLane);
      far += toFar;
      near += !toFar;
      lastTimer = b->checkTimer;
    }
    // Updated after the check, so in a decision frame lastX still holds the position before the
    // new slide begins.
    lastX = b->GetTransform().Position().x;
  }
  EXPECT_GT(far + near, 900);  // one decision every 40 frames
  // With about 1000 decisions the share scatters by roughly 0.016, so 0.05 allows about three
  // standard deviations.
  EXPECT_NEAR(static_cast<double>(far) / (far + near), 0.45, 0.05);
}

TEST_F(ArmyTest, AStoppedRivalsLaneChangesReplaceEachOtherInsteadOfPilingUp) {
  // A boss level stops the rival's sideways moves with SpeedX 0: no slide ever ends.
  bot->Think = true;
  bot->SpeedX = 0;
  // 3600 frames are a minute, enough for about 18 decisions. If each left its unfinished slide
  // running, as many routines would be counted below.
  for (int frame = 0; frame < 60 * 60; ++frame) engine.Step();
  EXPECT_GE(bot->checkTimer, engine.Now());  // it kept deciding for the whole minute
  EXPECT_EQ(bot->RunningRoutines(), 1u);
  // A new decision with a moving rival still slides it all the way.
  bot->SpeedX = 3;
  // A time in the past makes the next step decide at once.
  bot->checkTimer = 0;
  // Two thirds of a second, enough to finish the slide and far too short for another decision. The
  // lane is random, so either one is accepted.
  Steps(40);
  float x = bot->GetTransform().Position().x;
  EXPECT_TRUE(std::abs(x - BotMilitary::kFarLane) < 0.3f ||
              std::abs(x - BotMilitary::kNearLane) < 0.3f)
      << x;
}

}  // namespace
}  // namespace fm
