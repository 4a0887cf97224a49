// Grenades and air strikes from the stock and from pickups, the air-strike launcher and the
// three track pickups.
#include <gtest/gtest.h>

#include "army/AirStrike.h"
#include "army/BotMilitary.h"
#include "army/RivalAirStrike.h"
#include "army/TriggerAddMoney.h"
#include "army/TriggerAirStrike.h"
#include "army/TriggerTrowGrenade.h"
#include "hud/UI.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Flash.h"
#include "platform/store/SettingsStore.h"
#include "projectiles/AirBomb.h"
#include "projectiles/Grenade.h"
#include "support/BattleFixture.h"
#include "support/EngineFixture.h"
#include "support/GameSceneFixture.h"

namespace fm {
namespace {

// A small battle field for the ability tests: test::Battle supplies the engine, the player and the
// bot, and the constructor gives the player a HUD, a grenade template, reload times and an
// animator for air strikes. Each test fills the stock through the store keys, calls the player's
// ability methods directly, and reads back the keys, the reload timers and the objects in the
// scene. A step is a sixtieth of a second, so the reloads of 2 and 3 seconds take 120 and 180
// steps.
struct AbilityField : test::Battle {
  AbilityField() {
    hud = &CreateObject("Hud").AddComponent<UI>();
    player->ui = hud;
    player->Grenade = Load("projectiles/Grenade");
    player->GrenadeReloading = 2;
    player->AirStrikeReloading = 3;
    auto& flyover = CreateObject("Flyover");
    strikes = &flyover.AddComponent<Animator>();
    player->AirStrikeAnimator = strikes;
    // One frame, so that the components added above have started before a test uses them.
    Steps(1);
  }
  // A key that was never written reads 0, so a test that stores nothing begins with an empty
  // stock.
  int Key(const char* k) { return engine->GetStore().GetInt(k, 0); }
  int Grenades() { return Count<Grenade>(); }
  // Grenades made so far (each removes itself later).
  std::vector<Grenade*> Thrown() {
    // The pointers are plain ones and hold only while the grenades exist, so use them before
    // stepping on for long.
    std::vector<Grenade*> out;
    engine->GetScene().ForEachObject([&](SceneObject& o) {
      if (auto* g = o.GetComponent<Grenade>()) out.push_back(g);
    });
    return out;
  }
  UI* hud = nullptr;
  Animator* strikes = nullptr;
};

// The stock goes 2, 1, 1, 0: the refused throw in the middle must cost nothing. The rival gunner
// is needed because a throw without a rival army is refused.
TEST(AbilitiesTest, AThrowFromTheStockSpendsOneAndTheReloadBlocksTheNext) {
  AbilityField f;
  f.Spawn("units/EnemyGunner", Vec3(-8, 0, 10), true);
  f.engine->GetStore().SetInt("grenade", 2);
  f.player->GrenadeDamage = 35;
  f.player->ThrowGrenade(false);
  EXPECT_EQ(f.Key("grenade"), 1);
  ASSERT_EQ(f.Grenades(), 1);
  Grenade* g = f.Thrown()[0];
  EXPECT_EQ(g->Damage, 35);
  EXPECT_EQ(g->Owner().Layer(), test::LayerNumber("Bullet"));
  EXPECT_EQ(f.Events("haptic", {{"pattern", "light"}}), 1);
  // Exactly 2, because no step has run since the throw.
  EXPECT_EQ(f.player->GrenadeTimer, 2);
  f.Steps(30);  // half a second of the two-second reload
  f.player->ThrowGrenade(false);
  EXPECT_EQ(f.Key("grenade"), 1);
  EXPECT_EQ(f.Grenades(), 1);
  // With the 30 steps before, 130 steps have passed, about 2.17 seconds, so the 2-second reload is
  // over.
  f.Steps(100);
  EXPECT_LE(f.player->GrenadeTimer, 0);
  f.player->ThrowGrenade(false);
  EXPECT_EQ(f.Key("grenade"), 0);
}

// The argument true marks a pickup. It skips both the stock check and the reload check, but still
// sets the timer back to the full reload.
TEST(AbilitiesTest, WithoutStockOnlyAPickupThrowsAlsoDuringTheReloadWhichItRestarts) {
  AbilityField f;
  f.Spawn("units/EnemyGunner", Vec3(-8, 0, 10), true);
  f.player->ThrowGrenade(false);
  EXPECT_EQ(f.Grenades(), 0);
  // The refused throw must not take the stock below zero.
  EXPECT_EQ(f.Key("grenade"), 0);
  f.player->ThrowGrenade(true);
  EXPECT_EQ(f.Grenades(), 1);
  f.Steps(30);
  // About 1.5 seconds are left here, so the 2 read after the next throw can only come from a
  // restart.
  const float left = f.player->GrenadeTimer;
  EXPECT_LT(left, 2);
  f.player->ThrowGrenade(true);  // inside the reload
  EXPECT_EQ(f.Grenades(), 2);
  EXPECT_EQ(f.player->GrenadeTimer, 2);
  EXPECT_EQ(f.Key("grenade"), 0);
}

// The stock stays at 3, so a throw that finds no rival must give up before it spends anything.
TEST(AbilitiesTest, AThrowNeedsARivalArmyEvenFromAPickup) {
  AbilityField f;
  f.engine->GetStore().SetInt("grenade", 3);
  f.player->ThrowGrenade(false);
  f.player->ThrowGrenade(true);
  EXPECT_EQ(f.Grenades(), 0);
  EXPECT_EQ(f.Key("grenade"), 3);
}

TEST(AbilitiesTest, AGrenadeTargetsTheOnlyRivalOrAlwaysTheFirstOfTwo) {
  for (int rivals : {1, 2}) {
    SCOPED_TRACE(rivals);
    AbilityField f;
    SceneObject& first = f.Spawn("units/EnemyGunner", Vec3(-8, 0, 10), true);
    if (rivals == 2) f.Spawn("units/EnemyGunner", Vec3(-9, 0, 10), true);
    // Pickup throws need no stock and no waiting, so all 15 happen in one frame. If the target
    // were drawn evenly from two rivals, 15 hits on the first would come up once in 32768 runs.
    for (int i = 0; i < 15; ++i) f.player->ThrowGrenade(true);
    auto thrown = f.Thrown();
    ASSERT_EQ(thrown.size(), 15u);
    for (Grenade* g : thrown) EXPECT_EQ(g->Target.Get(), &first.GetTransform());
  }
}

// The stock goes 3, 2, 2, 2, 1: only the first and last calls spend a strike. No rival is spawned
// in this test.
TEST(AbilitiesTest, AirStrikesFromTheStockWaitForTheReloadAndPickupsDoNot) {
  AbilityField f;
  f.engine->GetStore().SetInt("airstrike", 3);
  f.player->CallAirStrike(false);
  EXPECT_EQ(f.Key("airstrike"), 2);
  EXPECT_EQ(f.player->AirStrikeTimer, 3);
  f.Steps(60 * 2);  // two of the three seconds
  f.player->CallAirStrike(false);
  EXPECT_EQ(f.Key("airstrike"), 2);
  f.player->CallAirStrike(true);  // a pickup: no wait, nothing spent, the reload restarts
  EXPECT_EQ(f.Key("airstrike"), 2);
  EXPECT_EQ(f.player->AirStrikeTimer, 3);
  // Counted from the pickup's restart: 182 steps are just over the 3 seconds, with two steps to
  // spare for rounding.
  f.Steps(60 * 3 + 2);
  f.player->CallAirStrike(false);
  EXPECT_EQ(f.Key("airstrike"), 1);
  // An empty rival field is no reason to hold a strike back.
  EXPECT_TRUE(f.bot->EnemyFollowers.empty());
}

// Runs once for each side. The side decides the bomb's isEnemy flag and its layer: Rock for the
// rival, Bullet for the player.
TEST(AbilitiesTest, ALauncherDropsOneBombUnderEachPlaneForTheSideItIsToldOf) {
  for (int isEnemy : {0, 1}) {
    SCOPED_TRACE(isEnemy);
    AbilityField f;
    auto& launcher = CreateObject("Launcher").AddComponent<AirStrike>();
    launcher.AirBomb = f.Load("projectiles/AirBomb");
    launcher.Damage = 7;
    for (int i = 0; i < 3; ++i) {
      auto& plane = CreateObject("Plane" + std::to_string(i), &launcher.GetTransform());
      // The planes stand at x = 0, 2 and 4, so each bomb can be matched to its own plane.
      plane.GetTransform().SetPosition(Vec3(i * 2.0f, 12, 30));
      launcher.airplanes.push_back(&plane.GetTransform());
    }
    launcher.ExplodeAirStrike(isEnemy);
    // The bombs are collected before any step, while they are still exactly where they were
    // dropped.
    std::vector<AirBomb*> bombs;
    f.engine->GetScene().ForEachObject([&](SceneObject& o) {
      if (auto* b = o.GetComponent<AirBomb>()) bombs.push_back(b);
    });
    ASSERT_EQ(bombs.size(), 3u);
    // Comparing by index relies on the scene visiting the bombs in the order they were made, which
    // must be the order of the airplanes list.
    for (std::size_t i = 0; i < bombs.size(); ++i) {
      EXPECT_EQ(bombs[i]->Damage, 7);
      EXPECT_EQ(bombs[i]->isEnemy, isEnemy == 1);
      EXPECT_NEAR(Distance(bombs[i]->GetTransform().Position(), Vec3(i * 2.0f, 12, 30)), 0, 1e-4f);
      // Pointing down.
      EXPECT_NEAR(glm::dot(bombs[i]->GetTransform().Rotation() * Vec3(0, 0, 1), Vec3(0, -1, 0)), 1,
                  1e-4f);
    }
    // The layer is read only after two steps, unlike damage, side and position, which must be
    // right at once.
    f.Steps(2);
    for (AirBomb* b : bombs)
      EXPECT_EQ(b->Owner().Layer(), test::LayerNumber(isEnemy == 1 ? "Rock" : "Bullet"));
  }
}

// The trigger handlers are called by hand, so the test does not depend on physics overlaps. The
// rival gunner is there because the grenade pickup, too, throws only against a rival army.
TEST(AbilitiesTest, PickupsActForTheArmyThatTakesThemAndThenAreGone) {
  AbilityField f;
  f.Spawn("units/EnemyGunner", Vec3(-8, 0, 10), true);
  f.engine->GetStore().SetInt("money", 10);
  auto& money = CreateObject("Money").AddComponent<TriggerAddMoney>();
  money.MoneyToAdd = 40;
  money.PickUoEffect = f.Load("effects/RocketExplosion");
  auto& strike = CreateObject("Strike").AddComponent<TriggerAirStrike>();
  auto& grenade = CreateObject("GrenadePickup").AddComponent<TriggerTrowGrenade>();
  money.GetTransform().SetPosition(Vec3(0, 0, 5));
  f.Steps(1);
  // The colliders go on the objects that hold the army controllers, since the pickup has to find
  // the army from the collider it is handed.
  Collider& playerRunner = f.player->Owner().AddComponent<BoxCollider>();
  Collider& rivalRunner = f.bot->Owner().AddComponent<BoxCollider>();
  Collider& aSoldier = CreateObject("Bystander").AddComponent<BoxCollider>();
  // A collider without an army controller takes nothing.
  money.OnTriggerEnter(aSoldier);
  EXPECT_TRUE(money.Owner().ActiveSelf());
  EXPECT_EQ(f.Count<Flash>(), 0);
  // The rival's runner takes the money: nothing credited, the pickup is gone all the same.
  money.OnTriggerEnter(rivalRunner);
  EXPECT_EQ(f.Key("money"), 10);
  EXPECT_GT(f.Count<Flash>(), 0);  // its effect
  EXPECT_FALSE(money.Owner().ActiveSelf());
  // The first pickup is inactive by now, so the player needs a fresh one: 10 + 40 = 50.
  auto& money2 = CreateObject("Money2").AddComponent<TriggerAddMoney>();
  money2.MoneyToAdd = 40;
  f.Steps(1);
  money2.OnTriggerEnter(playerRunner);
  EXPECT_EQ(f.Key("money"), 50);
  // Free weapons for the player.
  grenade.OnTriggerEnter(playerRunner);
  EXPECT_EQ(f.Grenades(), 1);
  EXPECT_FALSE(grenade.Owner().ActiveSelf());
  strike.OnTriggerEnter(playerRunner);
  // The stock was never filled, so a full timer shows that the strike was accepted as a free one.
  EXPECT_EQ(f.player->AirStrikeTimer, 3);
  EXPECT_FALSE(strike.Owner().ActiveSelf());
}

TEST(AbilitiesTest, APickupShowsTheLookOfItsLane) {
  AbilityField f;
  for (bool enemy : {false, true}) {
    auto& p = CreateObject("P").AddComponent<TriggerTrowGrenade>();
    // The side and the three looks are set before the step, because the pickup chooses its look
    // when it starts.
    p.IsEnemy = enemy;
    p.PlayerGrenade = &CreateObject("player", &p.GetTransform());
    p.EnemyGrenade = &CreateObject("enemy", &p.GetTransform());
    p.EnemyGrenadeRed = &CreateObject("red", &p.GetTransform());
    f.Steps(1);
    EXPECT_EQ(p.PlayerGrenade->ActiveSelf(), !enemy);
    EXPECT_EQ(p.EnemyGrenade->ActiveSelf(), enemy);
    // The red look is off for both sides.
    EXPECT_FALSE(p.EnemyGrenadeRed->ActiveSelf());
  }
}

}  // namespace
}  // namespace fm

namespace fm {
namespace {

// Runs on the game's own scene instead of the small battle field, since the damage under test
// comes from the level content.
class RivalStrikeTest : public test::GameSceneTest {};

// The rival's strike hits as hard as its level says: every bomb it drops carries the damage
// of the level template's RivalAirStrike, and it differs from level to level.
TEST_F(RivalStrikeTest, TheRivalsBombsCarryTheLevelsDamage) {
  std::vector<int> damages;
  for (int level : {1, 9}) {
    SCOPED_TRACE(level);
    Load({{"level", level}, {"levels", level}, {"FirstStart", 1}});
    engine->Step();
    // The expected damage is read from the loaded level, so retuning a level does not break this
    // test as long as level 9 hits harder than level 1.
    const RivalAirStrike* wanted = FindFirst<RivalAirStrike>();
    ASSERT_NE(wanted, nullptr);
    BotMilitary* bot = BotMilitary::_BotMilitary.Get();
    ASSERT_NE(bot, nullptr);
    bot->CallAirStrike(true);
    std::vector<AirBomb*> bombs;
    // The bombs fall only later in the flight, so step until the first ones show up, for at most
    // 600 frames or ten seconds. Only the bombs present in that frame are checked.
    for (int i = 0; i < 600 && bombs.empty(); ++i) {
      engine->Step();
      engine->GetScene().ForEachObject([&](SceneObject& o) {
        if (auto* b = o.GetComponent<AirBomb>()) bombs.push_back(b);
      });
    }
    ASSERT_FALSE(bombs.empty());
    for (AirBomb* b : bombs) {
      EXPECT_EQ(b->Damage, wanted->Damage);
      EXPECT_TRUE(b->isEnemy);
    }
    // The number is copied, so the comparison after the loop does not need a component from an
    // earlier pass. A failed ASSERT leaves the test, so both entries exist by then.
    damages.push_back(wanted->Damage);
  }
  EXPECT_LT(damages[0], damages[1]);
}

}  // namespace
}  // namespace fm
