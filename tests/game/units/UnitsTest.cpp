// Infantry and vehicles of both armies: damage, death, targets, fire rates, wrecks.
#include <gtest/gtest.h>

#include <set>

#include "camera/RotateObject.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/render/Flash.h"
#include "projectiles/Bomb.h"
#include "projectiles/Bullet.h"
#include "projectiles/Grenade.h"
#include "projectiles/RPGrocket.h"
#include "support/BattleFixture.h"
#include "support/EngineFixture.h"
#include "units/Car.h"
#include "units/EnemySoldier.h"
#include "units/Helicopter.h"
#include "units/Soldier.h"
#include "units/Tank.h"

namespace fm {
namespace {

using V = test::BattleValues;

// Exercises the infantry and vehicles of both armies in a small simulated battle: how hits cost
// health, what a death changes at once and later, how targets are drawn and how firing is timed.
// Tests spawn units, call Damage, Fire or OnFinish on them directly, and advance the battle in
// frames of 1/60 s with Steps. They then look at components, at the armies' follower lists and at
// counts of traced events. Delays are checked in frames, so 120 steps stand for two seconds. Many
// tests run one table of cases over both sides, using IsRival to choose the army from the
// template's name.
class UnitsTest : public ::testing::Test {
 protected:
  test::Battle b;
  // Bound to the battle's engine, so it must stay declared after `b`: members are initialised in
  // the order of declaration.
  Engine& engine = *b.engine;
};

// Three kinds for each army, so that a rule checked over this list is checked on both sides'
// vehicles.
const char* kVehicles[] = {"units/PlayerCar", "units/PlayerTank", "units/PlayerHelicopter",
                           "units/EnemyCar",  "units/EnemyTank",  "units/EnemyHelicopter"};

// Health lives in a separate field of each unit class, so the classes are tried in turn. The
// result is -1 when none is found, which is also what a dead unit gives, as its unit component is
// gone.
int HealthOf(SceneObject& o) {
  if (auto* c = o.GetComponent<Car>()) return c->Health;
  if (auto* t = o.GetComponent<Tank>()) return t->Health;
  if (auto* h = o.GetComponent<Helicopter>()) return h->Health;
  if (auto* s = o.GetComponent<Soldier>()) return s->Health;
  if (auto* s = o.GetComponent<EnemySoldier>()) return s->Health;
  return -1;
}

// The side is read from the template's name alone, so a rival template must have "Enemy" in it.
bool IsRival(const std::string& t) {
  return t.find("Enemy") != std::string::npos;
}

// The values these tests work from are the fixture's: an edit to it shows here first.
TEST_F(UnitsTest, TheFixtureHoldsTheValuesTheTestsWorkFrom) {
  // No frame runs in this test, so what is read is the value each object was made with, before
  // play can change it.
  for (const char* t : kVehicles) {
    SCOPED_TRACE(t);
    EXPECT_EQ(HealthOf(b.Make(t, Vec3(0, 0, 20))), V::VehicleHealth);
  }
  for (const char* t :
       {"units/PlayerGunner", "units/PlayerRPG", "units/EnemyGunner", "units/EnemyRPG"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(HealthOf(b.Make(t, Vec3(0, 0, 20))), V::InfantryHealth);
  }
  EXPECT_EQ(b.Make("projectiles/Bullet", Vec3(0, 5, 0)).GetComponent<Bullet>()->Damage,
            V::BulletDamage);
  EXPECT_EQ(b.Make("projectiles/RPGRocket", Vec3(0, 5, 0)).GetComponent<RPGrocket>()->Damage,
            V::RocketDamage);
  EXPECT_EQ(b.Make("projectiles/Grenade", Vec3(0, 5, 0)).GetComponent<Grenade>()->Damage,
            V::GrenadeDamage);
  EXPECT_EQ(b.Make("projectiles/Mine", Vec3(0, 5, 0)).GetComponent<Bomb>()->Damage, V::MineDamage);
}

// A vehicle loses the damage plus an amount set by the weapon class: 5 less for class 1, 10 more
// for class 2, 50 more for class 3, and nothing at all for other classes. So 20 from class 1 costs
// 15, and 10 from class 3 costs 60. The loss is never negative: 3 from class 1 would come to -2
// and costs 0.
TEST_F(UnitsTest, VehiclesScaleEveryHitByItsWeaponClassAndNoHitHeals) {
  struct Case {
    // The raw damage, the weapon class passed with it, and the health the vehicle should lose.
    int damage, from, loss;
  } cases[] = {
      {20, 1, 15},              // infantry bullet: 5 less
      {10, 2, 20},              // infantry rocket: 10 more
      {10, 3, 60},              // vehicle or boss weapon: 50 more
      {20, 3, 70}, {20, 0, 0},  // no weapon class: untouched
      {20, 7, 0},  {3, 1, 0},   // a bullet under 5 would heal: it takes nothing
      {5, 1, 0},   {6, 1, 1},
  };
  for (const char* t : kVehicles)
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << t << " Damage(" << c.damage << ", " << c.from << ")");
      // A new vehicle for every row, so losses do not add up. Health is read straight after the
      // hit with no frame between, which keeps the other vehicles standing on the same spot out of
      // the result.
      SceneObject& v = b.Spawn(t, Vec3(0, 0, 20), IsRival(t));
      auto* target = v.GetComponent<IDamageble>();
      target->Damage(c.damage, c.from);
      EXPECT_EQ(HealthOf(v), V::VehicleHealth - c.loss);
    }
}

// A hit of 10 from class 3 costs 60, so eight of them take 480 of the 500 points and leave 20, and
// the ninth is more than what is left.
TEST_F(UnitsTest, AFiveHundredPointVehicleSurvivesEightHeavyHitsAndDiesOnTheNinth) {
  for (const char* t : kVehicles) {
    SCOPED_TRACE(t);
    SceneObject& v = b.Spawn(t, Vec3(0, 0, 20), IsRival(t));
    b.Steps(1);  // started, as anything a shot or blast reaches is
    auto* target = v.GetComponent<IDamageble>();
    // Both lists are added together, so the same check serves a vehicle of either army.
    const std::size_t before = b.player->PlayerFollowers.size() + b.bot->EnemyFollowers.size();
    for (int i = 0; i < 8; ++i) target->Damage(10, 3);
    EXPECT_EQ(HealthOf(v), V::VehicleHealth - 8 * 60);
    EXPECT_EQ(b.player->PlayerFollowers.size() + b.bot->EnemyFollowers.size(), before);
    target->Damage(10, 3);
    // The list is shorter as soon as Damage returns, with no frame in between.
    EXPECT_EQ(b.player->PlayerFollowers.size() + b.bot->EnemyFollowers.size(), before - 1);
    EXPECT_EQ(v.GetComponent<IDamageble>(), nullptr);  // the unit component is gone
  }
  // A vehicle already at 0 dies on a hit of no weapon class.
  SceneObject& v = b.Spawn("units/EnemyCar", Vec3(0, 0, 20), true);
  b.Steps(1);
  // A class 0 hit costs a vehicle nothing, so health is set to 0 by hand. The hit that follows
  // must still kill, which means death depends on the health left and not on the size of the loss.
  v.GetComponent<Car>()->Health = 0;
  v.GetComponent<Car>()->Damage(10, 0);
  EXPECT_EQ(v.GetComponent<Car>(), nullptr);
}

// Infantry takes the damage as given. Its full health from class 0 kills it, though a vehicle
// would lose nothing, and one point less from class 3 leaves it with 1, though a vehicle would
// lose 50 more.
TEST_F(UnitsTest, InfantryDiesAtZeroHealthWhateverTheWeaponClass) {
  for (const char* t : {"units/PlayerGunner", "units/EnemyRPG"}) {
    SCOPED_TRACE(t);
    SceneObject& dies = b.Spawn(t, Vec3(0, 0, 20), IsRival(t));
    SceneObject& lives = b.Spawn(t, Vec3(2, 0, 20), IsRival(t));
    b.Steps(1);  // started, as anything a shot or blast reaches is
    dies.GetComponent<IDamageble>()->Damage(V::InfantryHealth, 0);
    lives.GetComponent<IDamageble>()->Damage(V::InfantryHealth - 1, 3);
    EXPECT_EQ(dies.GetComponent<IDamageble>(), nullptr);
    EXPECT_EQ(HealthOf(lives), 1);
  }
}

TEST_F(UnitsTest, ADeadUnitLeavesItsListAtOnceTakesNoMoreHitsAndGoesAfterItsDelay) {
  struct Case {
    const char* unit;
    // The number of frames from the death to the removal of the object: 120 is two seconds, 180 is
    // three.
    int framesToGo;  // 60 frames a second
    // False for the helicopter, whose wreck needs its collider to land on the ground.
    bool colliderOff;
  } cases[] = {
      {"units/PlayerGunner", 120, true},      {"units/EnemyRPG", 120, true},
      {"units/PlayerCar", 180, true},         {"units/EnemyTank", 180, true},
      {"units/PlayerHelicopter", 180, false},
  };
  float x = -20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    const bool rival = IsRival(c.unit);
    // Spawned before `dead`, so it is the last entry of its list once `dead` has been taken out;
    // the check on back() relies on this order.
    SceneObject& keep = b.Spawn(c.unit, Vec3(x += 6, 0, 40), rival);
    SceneObject& dead = b.Spawn(c.unit, Vec3(x += 6, 0, 40), rival);
    // The Ref turns empty when the object is destroyed, whereas the plain reference would dangle.
    // Hence only `ref` is used once frames start to run down the delay.
    Ref<SceneObject> ref(&dead);
    b.Steps(2);
    // Reads the list of whichever army the unit belongs to, afresh on each call.
    auto count = [&] {
      return rival ? b.bot->EnemyFollowers.size() : b.player->PlayerFollowers.size();
    };
    const std::size_t before = count();
    // Enough to kill any unit here in one hit, whatever its class makes of the damage.
    dead.GetComponent<IDamageble>()->Damage(5000, 3);
    EXPECT_EQ(count(), before - 1);
    if (rival)
      EXPECT_EQ(&b.bot->EnemyFollowers.back()->Owner(), &keep);
    else
      EXPECT_EQ(&b.player->PlayerFollowers.back()->Owner(), &keep);
    EXPECT_EQ(dead.GetComponent<IDamageble>(), nullptr);
    // Switched off, or left on for the helicopter, in the same call that kills the unit.
    EXPECT_EQ(dead.GetComponent<Collider>()->Enabled(), !c.colliderOff);
    // Stops one frame short of the removal, where the object must still exist; the single step
    // after it must remove it. For infantry that is frame 119 and frame 120.
    b.Steps(c.framesToGo - 1);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->GetComponent<IDamageble>(), nullptr);
    b.Steps(1);
    EXPECT_FALSE(ref);
  }
  // The trace saw the counts fall.
  EXPECT_GE(b.Events("armies"), 5);
  EXPECT_EQ(b.Errors(), 0);
}

TEST_F(UnitsTest, AUnitKnockedOffTheFieldDiesSoTheFightCanEnd) {
  // A blast can push a unit over the ground's edge; one left alive out there would keep its
  // army in the fight for ever.
  const char* units[] = {"units/PlayerGunner", "units/EnemyRPG", "units/PlayerCar",
                         "units/EnemyTank", "units/EnemyHelicopter"};
  float x = -20;
  for (const char* unit : units) {
    SCOPED_TRACE(unit);
    const bool rival = IsRival(unit);
    // A second unit of the same army, left on the ground, shows that the fall kills only the one
    // that fell.
    SceneObject& stays = b.Spawn(unit, Vec3(x += 6, 0, 40), rival);
    SceneObject& off = b.Spawn(unit, Vec3(x += 6, 0, 40), rival);
    b.Steps(2);
    auto count = [&] {
      return rival ? b.bot->EnemyFollowers.size() : b.player->PlayerFollowers.size();
    };
    const std::size_t before = count();
    // By now `x` is the place of `off`, so the unit is moved only downwards, from the field to 1.5
    // below it. One frame must be enough for it to die.
    off.GetTransform().SetPosition(Vec3(x, -1.5f, 40));
    b.Steps(1);
    EXPECT_EQ(count(), before - 1);
    EXPECT_EQ(off.GetComponent<IDamageble>(), nullptr);
    EXPECT_NE(stays.GetComponent<IDamageble>(), nullptr) << "a unit on the ground fights on";
  }
  EXPECT_EQ(b.Errors(), 0);
}

TEST_F(UnitsTest, AShotScheduledBeforeDeathNeverFires) {
  b.Spawn("units/EnemyGunner", Vec3(-8, 0, 0), true);
  SceneObject& s = b.Spawn("units/PlayerGunner", Vec3(0, 0, 0), false);
  // The gap between shots is one over the rate, here 0.01 s. That is shorter than a frame, so a
  // shot falls due each frame.
  s.GetComponent<Soldier>()->FireRate = 100;  // a shot scheduled every frame
  b.Steps(3);
  // Makes sure a shot is really waiting when the soldier dies; without one the test would pass and
  // prove nothing.
  ASSERT_TRUE(s.GetComponent<Soldier>()->IsInvoking());
  s.GetComponent<Soldier>()->Damage(V::InfantryHealth, 1);
  int shots = 0;
  // 90 frames is less than the 120 the body remains, so the soldier's object is still there for a
  // waiting shot to go off from. Bullets are counted on each frame, so one that soon vanishes is
  // noticed too.
  for (int i = 0; i < 90; ++i) {
    b.Steps(1);
    shots += b.Count<Bullet>();
  }
  EXPECT_EQ(shots, 0);
}

TEST_F(UnitsTest, InfantryFiresOnItsOwnTimerAfterARandomDelay) {
  b.Spawn("units/EnemyGunner", Vec3(-8, 0, 0), true);
  SceneObject& s = b.Spawn("units/PlayerGunner", Vec3(0, 0, 0), false);
  auto* soldier = s.GetComponent<Soldier>();
  soldier->FireRate = 1;
  b.Steps(1);  // starts, then its first frame schedules a shot
  b.Steps(1);
  // The timer holds the moment the next shot is due: now plus one over the rate. The margin of
  // 0.02 s is a little more than one frame.
  EXPECT_NEAR(soldier->timer, engine.Now() + 1, 0.02);
  int scheduled = 0;
  float lastTimer = soldier->timer;
  // Ten seconds at one shot a second. A changed timer marks a new scheduling, and each falls on a
  // whole frame at or after the moment due, so the run holds nine or ten of them.
  for (int i = 0; i < 600; ++i) {
    b.Steps(1);
    if (soldier->timer != lastTimer) {
      ++scheduled;
      EXPECT_NEAR(soldier->timer - lastTimer, 1, 0.02);
      lastTimer = soldier->timer;
    }
  }
  EXPECT_GE(scheduled, 9);
  EXPECT_LE(scheduled, 10);
}

// Fires every shooter of one side many times and records which rival units its projectiles
// were given.
template <class Shot>
std::set<SceneObject*> TargetsOf(test::Battle& b, IShootble& shooter, int shots) {
  // Collected as a set, so the result tells which units were ever aimed at and not how often.
  std::set<SceneObject*> seen;
  // Visits the projectiles of one kind, passing over those already marked for destruction. Without
  // that test the ones cleared just before Fire would be visited again after it, and other units'
  // targets would be counted as this shooter's.
  auto each = [&](auto f) {
    b.engine->GetScene().ForEachObject([&](SceneObject& o) {
      if (auto* p = o.GetComponent<Shot>(); p && !o.IsDestroyScheduled()) f(o, *p);
    });
  };
  for (int i = 0; i < shots; ++i) {
    // Other units fire on their own timers: only what this shot made counts.
    each([](SceneObject& o, Shot&) { Destroy(&o); });
    // Called directly rather than through the unit's timer, and the projectile is looked for at
    // once, before any frame can move it or let it hit.
    shooter.Fire();
    each([&](SceneObject& o, Shot& p) {
      // A shot with no target is left out of the set.
      if (p.Target) seen.insert(&p.Target->Owner());
      Destroy(&o);
    });
    // One frame passes between shots, so the destroyed projectiles do not pile up over hundreds of
    // rounds.
    b.Steps(1);
  }
  return seen;
}

// Every unit fires at most once on its own timer (a rate of 0: the next shot never comes).
void Quiet(test::Battle& b) {
  // Works on the units in the scene at this moment. One spawned later keeps its own rate, so this
  // has to be called again after adding a unit.
  b.engine->GetScene().ForEachObject([](SceneObject& o) {
    if (auto* s = dynamic_cast<Infantry*>(o.GetComponent<IShootble>())) s->FireRate = 0;
    if (auto* c = o.GetComponent<Car>()) c->FireRate = 0;
    if (auto* t = o.GetComponent<Tank>()) t->FireRate = 0;
    if (auto* h = o.GetComponent<Helicopter>()) h->FireRate = 0;
  });
}

TEST_F(UnitsTest, PlayerShootersDrawTargetsBelowTheCrossBound) {
  // 10 player units against 3 rival units: only the first two rival units are ever drawn.
  std::vector<SceneObject*> rivals;
  // The order of spawning sets the order in the list, and that is what makes rivals[0] and
  // rivals[1] the two that can be drawn.
  for (int i = 0; i < 3; ++i)
    rivals.push_back(&b.Spawn("units/EnemyGunner", Vec3(-8, 0, 3.0f * i), true));
  std::vector<SceneObject*> player;
  for (int i = 0; i < 7; ++i)
    player.push_back(&b.Spawn("units/PlayerGunner", Vec3(0, 0, i), false));
  // The vehicles follow seven gunners, so they are at indexes 7, 8 and 9 in `player`, which the
  // calls below use.
  player.push_back(&b.Spawn("units/PlayerCar", Vec3(3, 0, 0), false));
  player.push_back(&b.Spawn("units/PlayerTank", Vec3(3, 0, 5), false));
  player.push_back(&b.Spawn("units/PlayerHelicopter", Vec3(3, 4, 10), false));
  ASSERT_EQ(b.player->PlayerFollowers.size(), 10u);
  Quiet(b);
  b.Steps(1);
  // Equality with this set asks for two things: the third rival is never drawn, and both of the
  // first two are drawn at least once, hence the many shots.
  const std::set<SceneObject*> firstTwo = {rivals[0], rivals[1]};
  EXPECT_EQ(TargetsOf<Bullet>(b, *player[0]->GetComponent<Soldier>(), 200), firstTwo);
  EXPECT_EQ(TargetsOf<Bullet>(b, *player[7]->GetComponent<Car>(), 200), firstTwo);
  EXPECT_EQ(TargetsOf<RPGrocket>(b, *player[8]->GetComponent<Tank>(), 200), firstTwo);
  EXPECT_EQ(TargetsOf<RPGrocket>(b, *player[9]->GetComponent<Helicopter>(), 100), firstTwo);
  // A rival vehicle draws below its list bound: of 10 player units, never the last.
  SceneObject& rivalTank = b.Spawn("units/EnemyTank", Vec3(-8, 0, 20), true);
  // Repeated for the tank that has just been added, which the first call could not reach.
  Quiet(b);
  b.Steps(1);
  // All nine of the possible units must turn up, so more shots are fired than for the two-unit
  // draws above.
  auto drawn = TargetsOf<RPGrocket>(b, *rivalTank.GetComponent<Tank>(), 400);
  EXPECT_EQ(drawn.size(), 9u);
  EXPECT_FALSE(drawn.count(player.back()));
  // With one rival unit left every shot goes to it.
  for (int i = 1; i < 4; ++i)
    b.bot->EnemyFollowers.back()->Owner().GetComponent<IDamageble>()->Damage(5000, 3);
  // The rival list held three gunners and the tank. Three kills from its back leave the first
  // gunner alone.
  ASSERT_EQ(b.bot->EnemyFollowers.size(), 1u);
  EXPECT_EQ(TargetsOf<Bullet>(b, *player[3]->GetComponent<Soldier>(), 50),
            std::set<SceneObject*>{rivals[0]});
}

// OnFinish by itself leaves the rate as it was; the first shot after it sets the finish rate, 2 a
// second for gunners and 1 for RPG men.
TEST_F(UnitsTest, AtTheFinishTheFirstShotSetsTheFinishRates) {
  b.Spawn("units/EnemyGunner", Vec3(-8, 0, 0), true);
  b.Spawn("units/PlayerGunner", Vec3(0, 0, 0), false);
  struct Case {
    const char* unit;
    float rate;
  } cases[] = {{"units/PlayerGunner", 2},
               {"units/PlayerRPG", 1},
               {"units/EnemyGunner", 2},
               {"units/EnemyRPG", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    SceneObject& u = b.Spawn(c.unit, Vec3(IsRival(c.unit) ? -8 : 0, 0, 5), IsRival(c.unit));
    auto* s = dynamic_cast<Infantry*>(u.GetComponent<IShootble>());
    // A value unlike either finish rate, so the change can be seen, and so can its absence before
    // the shot.
    s->FireRate = 0.25f;
    b.Steps(2);
    s->OnFinish(true);
    EXPECT_TRUE(s->isFinish);
    EXPECT_FLOAT_EQ(s->FireRate, 0.25f);  // unchanged until it fires
    s->Fire();
    EXPECT_FLOAT_EQ(s->FireRate, c.rate);
    // The next scheduling uses the finish rate.
    s->timer = 0;
    // With the timer set back to 0 a shot is due at once, and this frame schedules the next one.
    // At a rate of 2 that is half a second from now, at a rate of 1 a full second.
    b.Steps(1);
    EXPECT_NEAR(s->timer, engine.Now() + 1 / c.rate, 0.02);
  }
  // Vehicles: 2 per second and their side's layer at the first finish shot.
  for (const char* t : {"units/PlayerTank", "units/EnemyCar", "units/PlayerHelicopter"}) {
    SCOPED_TRACE(t);
    SceneObject& v = b.Spawn(t, Vec3(IsRival(t) ? -8 : 3, 0, 12), IsRival(t));
    // Cleared first, so that the layer found afterwards can only have been set by the shot. The
    // one frame that runs is far short of the four seconds after which cars and tanks take the
    // layer by themselves.
    v.SetLayer(0);
    b.Steps(1);
    v.GetComponent<IArmyUnit>()->OnFinish(true);
    v.GetComponent<IShootble>()->Fire();
    EXPECT_EQ(v.Layer(), test::LayerNumber(IsRival(t) ? "EnemyFollower" : "Follower"));
    // The rate is a field of each vehicle class, so it is read from whichever of the three the
    // object has.
    float rate = v.GetComponent<Tank>()  ? v.GetComponent<Tank>()->FireRate
                 : v.GetComponent<Car>() ? v.GetComponent<Car>()->FireRate
                                         : v.GetComponent<Helicopter>()->FireRate;
    EXPECT_FLOAT_EQ(rate, 2);
  }
}

TEST_F(UnitsTest, InfantryPlaysFinishAndDeathAndLiesDown) {
  b.Spawn("units/EnemyGunner", Vec3(-8, 0, 0), true);
  SceneObject& u = b.Spawn("units/PlayerGunner", Vec3(0, 0, 0), false);
  b.Steps(2);
  auto* anim = u.GetComponentInChildren<Animator>();
  ASSERT_NE(anim, nullptr);
  u.GetComponent<Soldier>()->OnFinish(true);
  b.Steps(1);
  EXPECT_TRUE(anim->IsInState("Finish"));
  // Half a second later the finish move must be over and the figure back in its aiming state.
  b.Steps(30);
  EXPECT_TRUE(anim->IsInState("Aim"));  // the short finish move, then still
  // Taken while the soldier lives; the figure is still there when it is read, as the body stays
  // for 120 frames and only 60 run.
  Transform& figure = anim->GetTransform();
  u.GetComponent<Soldier>()->Damage(V::InfantryHealth, 1);
  b.Steps(60);
  // The state alone does not show that the figure has fallen, so its up axis is tested as well: a
  // height under 0.2 means it is within about 12 degrees of level.
  EXPECT_TRUE(anim->IsInState("Dead"));
  // Lying down: the figure's up axis is nearly level.
  EXPECT_LT(std::abs(figure.Up().y), 0.2f);
}

// The two rivals are about 11.3 and 8.5 away, on different sides of the soldier, so the direction
// it faces tells which one it chose.
TEST_F(UnitsTest, APlayerSoldierTurnsToTheNearestRivalOnlyAtTheFinish) {
  b.Spawn("units/EnemyGunner", Vec3(-8, 0, 8), true);
  b.Spawn("units/EnemyGunner", Vec3(-6, 0, -6), true);  // nearest
  SceneObject& u = b.Spawn("units/PlayerGunner", Vec3(0, 0, 0), false);
  b.Steps(1);
  auto* s = u.GetComponent<Soldier>();
  const Quat before = u.GetTransform().Rotation();
  // Before the finish a shot must leave the soldier's rotation alone.
  s->Fire();
  EXPECT_LT(Angle(u.GetTransform().Rotation(), before), 0.01f);
  s->OnFinish(true);
  s->Fire();
  Vec3 f = u.GetTransform().Forward();
  // Height is dropped from the forward vector, so only the heading counts. A dot product of 1
  // between unit vectors means the same direction, and the margin allows under 3 degrees.
  EXPECT_NEAR(glm::dot(glm::normalize(Vec3(f.x, 0, f.z)), glm::normalize(Vec3(-6, 0, -6))), 1,
              1e-3);
}

TEST_F(UnitsTest, CarsAndTanksTakeTheirSidesLayerFourSecondsAfterTheyStart) {
  struct Case {
    const char* unit;
    const char* layer;  // after 4 s; nullptr: keeps its own
  } cases[] = {{"units/PlayerCar", "Follower"},
               {"units/EnemyTank", "EnemyFollower"},
               {"units/PlayerHelicopter", nullptr}};
  std::vector<SceneObject*> made;
  float z = 0;
  for (const auto& c : cases) {
    made.push_back(&b.Spawn(c.unit, Vec3(IsRival(c.unit) ? -8 : 3, 0, z += 8), IsRival(c.unit)));
    // Set to 0 so that the later change shows, and so that the helicopter, which makes none, has a
    // known value to keep.
    made.back()->SetLayer(0);
  }
  b.Steps(1);
  // With the first step this makes 239 frames, about 3.98 s. The two that follow pass the
  // four-second mark at 240.
  b.Steps(238);  // just under 4 s after the start
  for (SceneObject* o : made) EXPECT_EQ(o->Layer(), 0);
  b.Steps(2);
  for (std::size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(cases[i].unit);
    // A null layer in the table means the unit must still have the 0 it was given.
    EXPECT_EQ(made[i]->Layer(), cases[i].layer ? test::LayerNumber(cases[i].layer) : 0);
  }
}

TEST_F(UnitsTest, ADeadTankShakesTheCameraAndItsTurretFliesUp) {
  b.Spawn("units/PlayerGunner", Vec3(0, 0, 0), false);
  struct Case {
    const char* unit;
    int warnings;
  } cases[] = {{"units/PlayerTank", 1}, {"units/EnemyTank", 0}, {"units/EnemyCar", 0}};
  float z = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    SceneObject& v = b.Spawn(c.unit, Vec3(IsRival(c.unit) ? -8 : 3, 0, z += 10), IsRival(c.unit));
    b.Steps(30);
    // The part that is thrown off: the tower of a tank, or the gun of a car.
    Transform* part = v.GetComponent<Tank>() ? v.GetComponent<Tank>()->TankTower.Get()
                                             : v.GetComponent<Car>()->Gun.Get();
    ASSERT_NE(part, nullptr);
    const float y0 = part->Position().y;
    // The battle is shared by all three cases, so shakes, warnings and flashes are counted before
    // the death and compared by how much they rise.
    const int shakes = b.Shakes(4, 4, 0.1f, 0.8f);
    const int warnings = b.Events("haptic", {{"pattern", "warning"}});
    const int wrecks = b.Count<Flash>();
    v.GetComponent<IDamageble>()->Damage(5000, 3);
    EXPECT_EQ(b.Shakes(4, 4, 0.1f, 0.8f), shakes + 1);
    // Only the player's own tank adds a warning; the two rival vehicles shake the camera without
    // one.
    EXPECT_EQ(b.Events("haptic", {{"pattern", "warning"}}), warnings + c.warnings);
    EXPECT_GT(b.Count<Flash>(), wrecks);  // the wreck effect
    // The part gets a body and a box of its own, which let it fly free, while the hull it leaves
    // is made kinematic and stays put.
    ASSERT_NE(part->Owner().GetComponent<RigidBody>(), nullptr);
    ASSERT_NE(part->Owner().GetComponent<BoxCollider>(), nullptr);
    EXPECT_TRUE(v.GetComponent<RigidBody>()->IsKinematic);
    // A third of a second, in which the part must climb more than 1 above where it sat.
    b.Steps(20);
    EXPECT_GT(part->Position().y, y0 + 1);
  }
  EXPECT_EQ(b.Errors(), 0);
}

TEST_F(UnitsTest, AHelicopterWreckFallsAndSpins) {
  b.Spawn("units/PlayerGunner", Vec3(0, 0, 0), false);
  SceneObject& h = b.Spawn("units/EnemyHelicopter", Vec3(-8, 5, 10), true);
  b.Steps(10);
  const float y0 = h.GetTransform().Position().y;
  // Guards the fall check below: the helicopter must still be well up in the air when it dies.
  ASSERT_GT(y0, 3);
  h.GetComponent<Helicopter>()->Damage(5000, 3);
  auto* spin = h.GetComponent<RotateObject>();
  ASSERT_NE(spin, nullptr);
  EXPECT_FLOAT_EQ(spin->speed, 90);
  EXPECT_TRUE(spin->SpaceWorld);
  EXPECT_EQ(spin->eulersDirection, Vec3(0, -1, 0));
  EXPECT_TRUE(h.GetComponent<Collider>()->Enabled());
  // Not kinematic, so gravity can bring the wreck down, and with the collider still on it can
  // land.
  EXPECT_FALSE(h.GetComponent<RigidBody>()->IsKinematic);
  // One frame goes by before the starting rotation is taken, so the turn is measured with the spin
  // already running.
  b.Steps(1);
  const Quat r0 = h.GetTransform().Rotation();
  b.Steps(30);  // half a second: a 45 degree turn
  EXPECT_LT(h.GetTransform().Position().y, y0 - 0.5f);
  // At 90 degrees a second, 30 frames give 45 degrees; the margin of 2 covers about one frame's
  // turn of 1.5.
  EXPECT_NEAR(Angle(h.GetTransform().Rotation(), r0), 45, 2);
}

TEST_F(UnitsTest, EntriesWhoseObjectsAreGoneArePassedOverByEveryHelper) {
  // Nearer to the origin than any other rival, so a search that failed to pass over the gone entry
  // would settle on this one.
  SceneObject& goneRival = b.Spawn("units/EnemyGunner", Vec3(-2, 0, 0), true);
  SceneObject& rival = b.Spawn("units/EnemyGunner", Vec3(-8, 0, 0), true);
  SceneObject& gonePlayer = b.Spawn("units/PlayerGunner", Vec3(1, 0, 0), false);
  SceneObject& soldier = b.Spawn("units/PlayerGunner", Vec3(0, 0, 0), false);
  SceneObject& tank = b.Spawn("units/PlayerTank", Vec3(3, 0, 0), false);
  SceneObject& rivalTank = b.Spawn("units/EnemyTank", Vec3(-8, 0, 8), true);
  b.Steps(2);
  // Destroy skips the unit's death, and it is the death that takes an entry off its list. Three
  // entries therefore remain on each side, the first of them pointing to nothing.
  Destroy(&goneRival);  // gone without dying: their entries stay in the lists
  Destroy(&gonePlayer);
  b.Steps(1);
  ASSERT_EQ(b.bot->EnemyFollowers.size(), 3u);
  ASSERT_EQ(b.player->PlayerFollowers.size(), 3u);
  const Vec3 at(0, 0, 0);
  // Of the rivals still there the gunner is 8 from the origin and the tank about 11.3, so both
  // searches must give the gunner.
  EXPECT_EQ(&FindNearest(b.bot->EnemyFollowers, 0, at)->Owner(), &rival);
  EXPECT_EQ(&FindClosestIn(b.bot->EnemyFollowers, at)->Owner(), &rival);
  EXPECT_EQ(PickTarget(b.bot->EnemyFollowers, 0), nullptr);  // index 0 is gone: no target
  std::set<SceneObject*> drawn;
  for (int i = 0; i < 200; ++i) {
    // A bound of 2 draws from the first two entries. The gone one gives null and is not replaced
    // by another draw, so both null and the gunner must turn up over 200 tries.
    Transform* t = PickTarget(b.bot->EnemyFollowers, 2);
    drawn.insert(t ? &t->Owner() : nullptr);
  }
  EXPECT_EQ(drawn, (std::set<SceneObject*>{nullptr, &rival}));
  // Balancers pass them over: the rival's gone first entry takes no bonus.
  b.bot->EnemyFollowers.push_back(b.bot->EnemyFollowers.front());
  // Both balancers run on lists with gone entries, the rival's now having one at the front and
  // another at the back.
  b.player->Balancer();
  b.bot->Balancer();
  // Shooters, their aims and throws go on.
  for (int i = 0; i < 20; ++i) {
    // Fired directly on every frame, so each shooter draws many times from a list whose first
    // entry is gone.
    soldier.GetComponent<Soldier>()->Fire();
    tank.GetComponent<Tank>()->Fire();
    rivalTank.GetComponent<Tank>()->Fire();
    rival.GetComponent<EnemySoldier>()->Fire();
    b.bot->ThrowGrenade(true);
    b.Steps(1);
  }
  EXPECT_EQ(b.Errors(), 0) << (b.log.Lines().empty() ? "" : b.log.Lines().back());
  (void)soldier;
}

}  // namespace
}  // namespace fm
