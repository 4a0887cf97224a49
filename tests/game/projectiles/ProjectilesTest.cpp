// Bullets, rockets, missiles, grenades, air bombs and mines, from the game's real templates.
#include <gtest/gtest.h>

#include <cmath>

#include "crowd/Follower.h"
#include "crowd/Rock.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Flash.h"
#include "projectiles/AirBomb.h"
#include "projectiles/Bomb.h"
#include "projectiles/Bullet.h"
#include "projectiles/Grenade.h"
#include "projectiles/Missile.h"
#include "projectiles/RPGrocket.h"
#include "support/BattleFixture.h"
#include "support/EngineFixture.h"
#include "units/EnemySoldier.h"
#include "units/Soldier.h"
#include "units/Tank.h"

namespace fm {
namespace {

using V = test::BattleValues;

class ProjectilesTest : public ::testing::Test {
 protected:
  // A bullet or rocket given what a shooter gives it, before its first step.
  template <class Shot>
  Shot& Fire(const char* name, Vec3 at, Transform* target, bool rival, int from = 1,
             bool onFinish = false) {
    SceneObject& o = b.Make(name, at);
    auto& s = *o.GetComponent<Shot>();
    s.SetShot(from, onFinish);
    o.SetLayer(test::LayerNumber(rival ? "Rock" : "Bullet"));
    s.SetTarget(target);
    return s;
  }
  int HealthOf(SceneObject& o) {
    if (auto* s = o.GetComponent<Soldier>()) return s->Health;
    if (auto* s = o.GetComponent<EnemySoldier>()) return s->Health;
    if (auto* t = o.GetComponent<Tank>()) return t->Health;
    return -1;
  }
  // Stand still and do not fire (the test fires).
  SceneObject& Dummy(const char* unit, Vec3 at, bool rival) {
    SceneObject& u = b.Spawn(unit, at, rival);
    if (auto* s = dynamic_cast<Infantry*>(u.GetComponent<IShootble>()))
      s->FireRate = 0, s->timer = 1e9f;
    if (auto* t = u.GetComponent<Tank>()) t->FireRate = 0, t->timer = 1e9f;
    return u;
  }
  // The blasts heard: the units they hit have their own sounds.
  int Explosions() const { return b.Events("sound", {{"clip", "explosion"}}); }

  test::Battle b;
};

TEST_F(ProjectilesTest, ABulletOrRocketWithoutATargetIsDestroyedAtOnce) {
  Dummy("units/EnemyGunner", Vec3(-8, 0, 0), true);
  Ref<SceneObject> bullet(
      &Fire<Bullet>("projectiles/Bullet", Vec3(0, 0.5f, 0), nullptr, false).Owner());
  Ref<SceneObject> rocket(
      &Fire<RPGrocket>("projectiles/RPGRocket", Vec3(0, 0.5f, 0), nullptr, false).Owner());
  b.Steps(1);  // starts, and goes at the end of the frame
  EXPECT_FALSE(bullet);
  EXPECT_FALSE(rocket);
  EXPECT_EQ(b.Count<Flash>(), 0);
}

TEST_F(ProjectilesTest, BulletsAimAMetreAheadUnlessAtTheFinishAndThePushGrowsWithDistance) {
  SceneObject& target = Dummy("units/EnemyGunner", Vec3(-8, 0, 0), true);
  b.Steps(2);
  const Vec3 muzzle(0, 0.5f, 0);
  struct Case {
    const char* shot;
    bool onFinish;
    Vec3 aim;  // relative to the target's position
  } cases[] = {{"projectiles/Bullet", false, {0, 0.5f, 1}},
               {"projectiles/Bullet", true, {0, 0.5f, 0}},
               {"projectiles/RPGRocket", false, {0, 0, 1}},
               {"projectiles/RPGRocket", true, {0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shot << (c.onFinish ? " at the finish" : ""));
    for (float far : {1.0f, 2.0f}) {
      target.GetTransform().SetPosition(Vec3(-8 * far, 0, 0));
      b.Steps(1);
      SceneObject& o = b.Make(c.shot, muzzle);
      auto* s = o.GetComponent<IShot>();
      s->SetShot(1, c.onFinish);
      o.SetLayer(test::LayerNumber("Bullet"));
      s->SetTarget(&target.GetTransform());
      b.Steps(2);  // start (the push), then the physics step it acts on
      Vec3 v = o.GetComponent<RigidBody>()->Velocity();
      const Vec3 aim = target.GetTransform().Position() + c.aim - muzzle;
      // 250 x distance for one 0.02 s step on a 1 kg body: 5 m/s per metre.
      EXPECT_NEAR(v.x, 5 * aim.x, 0.05f * far);
      EXPECT_NEAR(v.z, 5 * aim.z, 0.05f);
      EXPECT_NEAR(std::abs(v.x), 40 * far, 0.1f * far);  // twice as far, twice the push
      Destroy(&o);
    }
  }
}

TEST_F(ProjectilesTest, ABulletDamagesWhatItHitsAndARocketBlastHurtsBothSidesButPushesNoTank) {
  SceneObject& rival = Dummy("units/EnemyTank", Vec3(-8, 0, 0), true);
  SceneObject& friendNear = Dummy("units/PlayerGunner", Vec3(-6.9f, 0, 0.45f), false);
  SceneObject& friendFar = Dummy("units/PlayerGunner", Vec3(-6.9f, 0, 1.5f), false);
  b.Steps(5);
  // A player rocket explodes on the rival tank: the firing side's unit beside the tank is
  // inside the blast, the one 1.5 m away is not.
  Fire<RPGrocket>("projectiles/RPGRocket", Vec3(0, 0.45f, 0), &rival.GetTransform(), false, 2,
                  true);
  b.Steps(30);
  EXPECT_EQ(HealthOf(rival), V::VehicleHealth - (V::RocketDamage + 10));  // an infantry rocket
  EXPECT_EQ(HealthOf(friendNear), V::InfantryHealth - V::RocketDamage);
  EXPECT_EQ(HealthOf(friendFar), V::InfantryHealth);
  EXPECT_GT(b.Count<Flash>(), 0);  // the explosion
  // The blast itself: a gunner and a tank at the centre; only the gunner is pushed.
  SceneObject& gunner = Dummy("units/EnemyGunner", Vec3(5, 0, 20), true);
  SceneObject& tank = Dummy("units/EnemyTank", Vec3(5, 0, 23), true);
  b.Steps(30);
  for (SceneObject* o : {&gunner, &tank}) {
    SceneObject& r = b.Make("projectiles/RPGRocket", Vec3(0, 20, 0));
    r.GetComponent<RigidBody>()->SetEnabled(false);
    auto* rocket = r.GetComponent<RPGrocket>();
    rocket->SetShot(3, false);
    const Vec3 centre = o->GetComponent<RigidBody>()->WorldCenterOfMass() + Vec3(0.15f, 0, 0);
    rocket->AreaDamageEnemies(centre, 0.5f);
    b.Steps(2);  // a physics step comes every 0.02 s
    // A vehicle or boss weapon: 50 more on a tank.
    EXPECT_EQ(o == &gunner ? HealthOf(gunner) : HealthOf(tank),
              o == &gunner ? V::InfantryHealth - V::RocketDamage
                           : V::VehicleHealth - (V::RocketDamage + 50));
    Vec3 v = o->GetComponent<RigidBody>()->Velocity();
    if (o == &gunner)
      EXPECT_LT(v.x, -1);  // away from the centre, on its +x side
    else
      EXPECT_NEAR(glm::length(v), 0, 0.05f);
  }
  EXPECT_EQ(b.Errors(), 0);
}

TEST_F(ProjectilesTest, AMissileExplodesOnlyOnTheGroundOrAPlayerUnit) {
  SceneObject& rival = Dummy("units/EnemyGunner", Vec3(0, 0, 30), true);
  SceneObject& rivalTank = Dummy("units/EnemyTank", Vec3(1.2f, 0, 31), true);
  SceneObject& ally = Dummy("units/PlayerGunner", Vec3(5, 0, 30), false);
  b.Steps(5);
  auto hit = [&](Missile& m, SceneObject& other, Vec3 point) {
    Collision c;
    c.Other = other.GetComponent<Collider>();
    c.Point = point;
    m.OnCollisionEnter(c);
  };
  SceneObject& mo = b.Make("projectiles/Missile", Vec3(0, 1.5f, 30));
  Ref<SceneObject> missile(&mo);
  const int damage = mo.GetComponent<Missile>()->Damage;
  b.Steps(1);
  hit(*mo.GetComponent<Missile>(), rival, Vec3(0, 0.5f, 30));  // a rival unit: nothing
  b.Steps(1);
  EXPECT_TRUE(missile);
  EXPECT_EQ(HealthOf(rival), V::InfantryHealth);
  hit(*mo.GetComponent<Missile>(), *FindObject("Ground"), Vec3(0, 0, 30));
  b.Steps(1);
  EXPECT_FALSE(missile);
  EXPECT_EQ(HealthOf(rival),
            V::InfantryHealth - damage);  // rival units in the 2 m blast are hurt too
  EXPECT_EQ(HealthOf(rivalTank),
            V::VehicleHealth - damage + 5);      // weapon class 1: a tank takes 5 less
  EXPECT_EQ(HealthOf(ally), V::InfantryHealth);  // 5 m away
  EXPECT_EQ(b.log.Exactly(LogLevel::Info, "Missle Damage"), 1);  // not for the tank
  EXPECT_EQ(Explosions(), 1);
  // On a player unit it explodes as well.
  SceneObject& m2 = b.Make("projectiles/Missile", Vec3(5, 1.5f, 30));
  Ref<SceneObject> second(&m2);
  b.Steps(1);
  hit(*m2.GetComponent<Missile>(), ally, Vec3(5, 0.5f, 30));
  b.Steps(1);
  EXPECT_FALSE(second);
  EXPECT_EQ(HealthOf(ally), V::InfantryHealth - damage);
}

TEST_F(ProjectilesTest, AMissileClimbsAwayThenHomesOnThePlayersGatheringPoint) {
  SceneObject& mo = b.Make("projectiles/Missile", Vec3(0, 5, 60));
  b.Steps(1);
  auto* m = mo.GetComponent<Missile>();
  EXPECT_EQ(m->Target.Get(), b.player->FollowerSpawnPoint.Get());
  EXPECT_EQ(m->PosToMove, Vec3(50, 45, 160));
  EXPECT_FALSE(m->Chase);
  b.Steps(61);
  EXPECT_TRUE(m->Chase);
  EXPECT_EQ(m->PosToMove, b.player->FollowerSpawnPoint->Position() - Vec3(0, 1, 0));
  EXPECT_NEAR(glm::length(m->rb->Velocity()), m->speed, 0.05f * m->speed);
}

// Turning and flying in the physics steps: the same path at 10 to 60 frames a second, and at
// 60 the turn of the template's RotateSpeed degrees each 1/60 s.
TEST(MissilePathTest, TheSamePathAtAnyFrameRate) {
  auto flight = [](double frame, std::vector<Vec3>& at) {
    test::Battle b(test::BattleOptions{.FrameDelta = frame});
    SceneObject& mo = b.Make("projectiles/Missile", Vec3(-8, 2, 40), Euler(0, 180, 0));
    auto* m = mo.GetComponent<Missile>();
    m->speed = 12, m->RotateSpeed = 2, m->Lifetime = 100;
    b.Steps(1);  // started: it flies from the next physics step on
    const int perSecond = static_cast<int>(std::lround(1 / frame));
    for (int half = 1; half <= 8; ++half) {
      b.Steps(perSecond / 2);
      at.push_back(mo.GetTransform().Position());
    }
  };
  std::vector<Vec3> reference;
  flight(1.0 / 60, reference);
  // The climb goes up and away before it turns for the target.
  EXPECT_GT(reference[1].y, 3);
  for (double frame : {1.0 / 10, 1.0 / 20, 1.0 / 30}) {
    std::vector<Vec3> at;
    flight(frame, at);
    for (std::size_t i = 0; i < at.size(); ++i)
      EXPECT_LT(glm::length(at[i] - reference[i]), 0.6f)
          << "at " << 0.5 * static_cast<double>(i + 1) << " s, " << 1 / frame << " fps";
  }
}

TEST(MissilePathTest, OneDegreeAFrameAtSixtyFramesASecond) {
  test::Battle b(test::BattleOptions{.FrameDelta = 1.0 / 60});
  // Facing away from its first way point: it turns as fast as it may for the first second.
  SceneObject& mo = b.Make("projectiles/Missile", Vec3(0, 5, 60), Euler(0, 180, 0));
  mo.GetComponent<Missile>()->RotateSpeed = 1;
  b.Steps(1);
  const Quat start = mo.GetTransform().Rotation();
  Quat before = start;
  for (int i = 0; i < 30; ++i) {
    b.Steps(1);
    const Quat now = mo.GetTransform().Rotation();
    EXPECT_LE(Angle(before, now), 1.2f + 1e-3f);  // one 0.02 s step's turn at most a frame
    before = now;
  }
  EXPECT_NEAR(Angle(start, before), 30, 1.3f);  // half a second: 60 degrees a second
}

// A missile that meets nothing goes at the end of its lifetime, and at once when it sinks
// below the field.
TEST(MissilePathTest, AMissileLeavesWhenItsLifetimeEndsOrItSinksOffTheField) {
  test::Battle b;
  Ref<SceneObject> lost(&b.Make("projectiles/Missile", Vec3(0, 30, 60)));
  lost->GetComponent<Missile>()->Lifetime = 2;
  Ref<SceneObject> sunk(&b.Make("projectiles/Missile", Vec3(150, -3, 60)));  // beside the ground
  b.Steps(2);
  EXPECT_FALSE(sunk);
  ASSERT_TRUE(lost);
  b.Steps(60);
  EXPECT_TRUE(lost);
  b.Steps(62);
  EXPECT_FALSE(lost);
}

class GrenadeLeadTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GrenadeLeadTest, AGrenadeLeadsItsTargetAlongZByTheSamplesLead) {
  const bool design = std::string(GetParam()) == "design";
  test::Battle b(test::BattleOptions{.Samples = GetParam()});
  SceneObject& target = b.Spawn("units/PlayerGunner", Vec3(3, 0, 10), false);
  b.Steps(2);
  SceneObject& g = b.Make("projectiles/Grenade", Vec3(-6, 0.5f, 0));
  g.GetComponent<Grenade>()->SetTarget(&target.GetTransform());
  g.SetLayer(test::LayerNumber("Rock"));
  Vec3 t = target.GetTransform().Position();
  b.Steps(2);
  Vec3 v = g.GetComponent<RigidBody>()->Velocity();
  const float lead = design ? 6.2f : 5;
  // 50 x (aim - position) and 250 up for one 0.02 s step on a 1 kg body.
  EXPECT_NEAR(v.z, (t.z + lead) * 1.0f, 0.05f);
  EXPECT_NEAR(v.x, t.x + 6, 0.05f);
  EXPECT_NEAR(v.y, 5 + (t.y - 0.5f) - 9.81f * 0.02f, 0.25f);  // a step or two of gravity
  EXPECT_EQ(b.log.Exactly(LogLevel::Info, "6.2"), design ? 1 : 0);
}
INSTANTIATE_TEST_SUITE_P(Samples, GrenadeLeadTest, ::testing::Values("none", "design"));

TEST_F(ProjectilesTest, TheRivalThrowsARealGrenadeAtAPlayerUnit) {
  b.bot->ThrowGrenade(false);  // nobody to throw at
  EXPECT_EQ(b.Count<Grenade>(), 0);
  SceneObject& only = Dummy("units/PlayerGunner", Vec3(0, 0, 6), false);
  b.Steps(2);
  b.bot->ThrowGrenade(true);
  SceneObject* thrown = nullptr;
  b.engine->GetScene().ForEachObject([&](SceneObject& o) {
    if (o.GetComponent<Grenade>()) thrown = &o;
  });
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->Layer(), test::LayerNumber("Rock"));
  EXPECT_EQ(thrown->GetComponent<Grenade>()->Target.Get(), &only.GetTransform());
  EXPECT_EQ(thrown->GetComponent<Grenade>()->Damage, V::GrenadeDamage);  // the template's
  EXPECT_EQ(thrown->GetTransform().Position(), b.bot->GetTransform().Position());
}

TEST_F(ProjectilesTest, AGrenadeThatLandsOnTheGroundNeverExplodes) {
  SceneObject& far = Dummy("units/PlayerGunner", Vec3(40, 0, 60), false);
  b.Steps(2);
  SceneObject& g = b.Make("projectiles/Grenade", Vec3(0, 0.5f, 0));
  Ref<SceneObject> ref(&g);
  g.GetComponent<Grenade>()->SetTarget(&far.GetTransform());
  b.Steps(170);  // lands well short, rolls
  EXPECT_TRUE(ref);
  EXPECT_EQ(b.Events("sound"), 0);
  EXPECT_EQ(b.Count<Flash>(), 0);
  b.Steps(15);  // 3 s
  EXPECT_FALSE(ref);
  EXPECT_EQ(HealthOf(far), V::InfantryHealth);
}

TEST_F(ProjectilesTest, AGrenadeOnAUnitShakesBuzzesAndHurtsBothSidesButPushesNoTank) {
  SceneObject& hit = Dummy("units/EnemyGunner", Vec3(0, 0, 10), true);
  SceneObject& mate = Dummy("units/PlayerGunner", Vec3(0.6f, 0, 10), false);
  SceneObject& tank = Dummy("units/EnemyTank", Vec3(-1.4f, 0, 10), true);
  SceneObject& away = Dummy("units/EnemyGunner", Vec3(0, 0, 13), true);
  b.Steps(10);
  // Thrown from straight above at the finish (no lead): it rises a little and drops on it.
  SceneObject& g = b.Make("projectiles/Grenade", Vec3(0, 2.5f, 10));
  auto* grenade = g.GetComponent<Grenade>();
  grenade->SetTarget(&hit.GetTransform());
  grenade->OnFinish = true;
  g.SetLayer(test::LayerNumber("Bullet"));
  Ref<SceneObject> ref(&g);
  int frames = 0;
  while (Explosions() == 0 && frames < 120) b.Steps(1), ++frames;
  ASSERT_LT(frames, 120) << "the grenade never went off";
  EXPECT_EQ(b.Events("haptic", {{"pattern", "light"}}), 1);
  EXPECT_EQ(b.Shakes(4, 2, 0.1f, 0.5f), 1);
  EXPECT_EQ(HealthOf(hit), V::InfantryHealth - V::GrenadeDamage);
  EXPECT_EQ(HealthOf(mate), V::InfantryHealth - V::GrenadeDamage);       // the thrower's side too
  EXPECT_EQ(HealthOf(tank), V::VehicleHealth - (V::GrenadeDamage - 5));  // weapon class 1
  EXPECT_EQ(HealthOf(away), V::InfantryHealth);
  b.Steps(2);
  EXPECT_GT(glm::length(mate.GetComponent<RigidBody>()->Velocity()), 0.5f);
  EXPECT_NEAR(glm::length(tank.GetComponent<RigidBody>()->Velocity()), 0, 0.05f);
  EXPECT_GT(b.Count<Flash>(), 0);
  b.Steps(12);  // 0.2 s
  EXPECT_FALSE(ref);
  EXPECT_EQ(Explosions(), 1);  // once
}

TEST_F(ProjectilesTest, AnAirBombExplodesOnTheGroundAndPushesTanks) {
  SceneObject& tank = Dummy("units/EnemyTank", Vec3(1.5f, 0, 12), true);
  SceneObject& gunner = Dummy("units/PlayerGunner", Vec3(-1.5f, 0, 11), false);
  b.Steps(10);
  SceneObject& bomb = b.Make("projectiles/AirBomb", Vec3(0, 6, 10), Euler(90, 0, 0));
  bomb.GetComponent<AirBomb>()->Damage = 40;
  Ref<SceneObject> ref(&bomb);
  b.Steps(1);
  EXPECT_EQ(bomb.Layer(), test::LayerNumber("Bullet"));
  int frames = 0;
  while (ref && frames < 120) b.Steps(1), ++frames;
  ASSERT_LT(frames, 120) << "the bomb never went off";
  EXPECT_EQ(HealthOf(tank), V::VehicleHealth - (40 - 5));  // weapon class 1
  EXPECT_EQ(HealthOf(gunner), V::InfantryHealth - 40);
  EXPECT_EQ(Explosions(), 1);
  EXPECT_EQ(b.Events("haptic"), 0);
  EXPECT_EQ(b.Events("shake"), 0);
  b.Steps(2);
  EXPECT_GT(tank.GetComponent<RigidBody>()->Velocity().x, 0.2f);  // tanks too, away from it
  EXPECT_LT(gunner.GetComponent<RigidBody>()->Velocity().x, -0.2f);
  // A rival bomb flies on the rival's layer.
  SceneObject& rivalBomb = b.Make("projectiles/AirBomb", Vec3(0, 30, 60), Euler(90, 0, 0));
  rivalBomb.GetComponent<AirBomb>()->isEnemy = true;
  b.Steps(1);
  EXPECT_EQ(rivalBomb.Layer(), test::LayerNumber("Rock"));
}

TEST_F(ProjectilesTest, AMineInThePlayersLanesVibratesAndAMineGoesOffOnlyOnce) {
  struct Case {
    float x;
    int warnings;
  } cases[] = {{-3, 0}, {-2.9f, 1}, {-9.75f, 0}, {0, 1}};
  float z = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    z += 20;
    SceneObject& mine = b.Make("projectiles/Mine", Vec3(c.x, 0, z));
    Ref<SceneObject> mineRef(&mine);
    const int shakes = b.Shakes(4, 4, 0.1f, 0.8f),
              warnings = b.Events("haptic", {{"pattern", "warning"}});
    const int bombs = b.log.Exactly(LogLevel::Info, "Bomb"), sounds = Explosions();
    SceneObject& u = Dummy("units/EnemyGunner", Vec3(c.x, 0.3f, z), true);
    b.Steps(3);
    EXPECT_EQ(b.Shakes(4, 4, 0.1f, 0.8f), shakes + 1);
    EXPECT_EQ(b.Events("haptic", {{"pattern", "warning"}}), warnings + c.warnings);
    EXPECT_EQ(b.log.Exactly(LogLevel::Info, "Bomb"), bombs + c.warnings);
    EXPECT_EQ(Explosions(), sounds + 1);
    EXPECT_EQ(HealthOf(u), V::InfantryHealth - V::MineDamage);  // weapon class 1
    EXPECT_FALSE(mine.ActiveSelf());
    EXPECT_FALSE(mine.GetComponent<Bomb>()->Active);
    // Spent: another unit walking in, or the mine switched on again, sets nothing off.
    mine.SetActive(true);
    Dummy("units/EnemyGunner", Vec3(c.x, 0.3f, z + 0.2f), true);
    b.Steps(3);
    EXPECT_EQ(b.Shakes(4, 4, 0.1f, 0.8f), shakes + 1);
    Destroy(&mine);
  }
}

TEST_F(ProjectilesTest, AMineOfWeaponClassZeroLeavesVehiclesUntouched) {
  SceneObject& mine = b.Make("projectiles/Mine", Vec3(0, 0, 20));
  mine.GetComponent<Bomb>()->from = 0;
  SceneObject& tank = Dummy("units/PlayerTank", Vec3(0, 0.2f, 20), false);
  SceneObject& gunner = Dummy("units/PlayerGunner", Vec3(1.5f, 0.2f, 20), false);
  b.Steps(5);
  EXPECT_FALSE(mine.GetComponent<Bomb>()->Active);
  EXPECT_EQ(HealthOf(tank), V::VehicleHealth);
  EXPECT_EQ(HealthOf(gunner), V::InfantryHealth - V::MineDamage);
}

// The launch makes bullets and rockets fast: at any distance the flight takes the same
// 0.2 s, so a far target means a fast shot. Fired at units 3 m to 40 m away from several
// directions, at 30 and 60 frames a second, every one hits.
class ShotsHitTest : public ::testing::TestWithParam<double> {};

TEST_P(ShotsHitTest, BulletsAndRocketsHitUnitsFromThreeToFortyMetres) {
  test::Battle b(test::BattleOptions{.FrameDelta = GetParam()});
  int fired = 0, hits = 0;
  std::string missed;
  for (const char* shot : {"projectiles/Bullet", "projectiles/RPGRocket"})
    for (const char* unit : {"units/EnemyGunner", "units/EnemyTank"})
      for (float d : {3.0f, 8.0f, 15.0f, 25.0f, 40.0f})
        for (float angle : {0.0f, 35.0f, 90.0f, 150.0f, 215.0f, 300.0f}) {
          const Vec3 centre(0, 0, 150);
          const Vec3 dir = Euler(0, angle, 0) * Vec3(0, 0, 1);
          SceneObject& target = b.Spawn(unit, centre + dir * d, true);
          if (auto* s = target.GetComponent<EnemySoldier>()) s->FireRate = 0, s->timer = 1e9f;
          if (auto* t = target.GetComponent<Tank>()) t->FireRate = 0, t->timer = 1e9f;
          b.Steps(15);  // settled on the ground
          const int before = target.GetComponent<EnemySoldier>()
                                 ? target.GetComponent<EnemySoldier>()->Health
                                 : target.GetComponent<Tank>()->Health;
          SceneObject& o = b.Make(shot, centre + Vec3(0, 0.6f, 0), Euler(0, angle, 0));
          auto* s = o.GetComponent<IShot>();
          s->SetShot(1, true);
          o.SetLayer(test::LayerNumber("Bullet"));
          s->SetTarget(&target.GetTransform());
          b.Steps(static_cast<int>(std::ceil(1.2 / GetParam())));
          ++fired;
          const int after = target.GetComponent<EnemySoldier>()
                                ? target.GetComponent<EnemySoldier>()->Health
                                : target.GetComponent<Tank>()->Health;
          if (after < before)
            ++hits;
          else
            missed += std::string(" ") + shot + "/" + unit + "@" + std::to_string(int(d)) + "m," +
                      std::to_string(int(angle)) + "deg";
          Destroy(&target);
          b.bot->EnemyFollowers.clear();
          b.Steps(1);
        }
  EXPECT_EQ(hits, fired) << "missed:" << missed;
}
INSTANTIATE_TEST_SUITE_P(FrameSteps, ShotsHitTest, ::testing::Values(1.0 / 30, 1.0 / 60));

}  // namespace
}  // namespace fm

namespace fm {
namespace {

// One shot, one hit: at every frame rate a projectile that has struck is out of the world in
// that same physics step, however many steps the frame still takes. Shots come from all round
// into a tight knot of units, where a shot left in the world would strike a second one.
struct OneHitCase {
  const char* shot;
  const char* unit;
  bool crowd;  // crowd followers, which a rock picks for itself
};

class OneShotOneHitTest : public ::testing::TestWithParam<double> {};

TEST_P(OneShotOneHitTest, AShotThatHasStruckHitsNothingElse) {
  const OneHitCase cases[] = {
      {"projectiles/Bullet", "units/EnemyGunner", false},
      {"projectiles/RPGRocket", "units/EnemyGunner", false},
      {"crowd/Rock", "crowd/Follower", true},
  };
  for (const OneHitCase& c : cases) {
    SCOPED_TRACE(c.shot);
    test::Battle b(test::BattleOptions{.FrameDelta = GetParam()});
    const Vec3 centre(0, 0, 150);
    std::vector<SceneObject*> knot;
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j) {
        SceneObject& u = c.crowd ? b.Make(c.unit, centre + Vec3(0.5f * i, 0, 0.5f * j))
                                 : b.Spawn(c.unit, centre + Vec3(0.5f * i, 0, 0.5f * j), true);
        if (auto* s = u.GetComponent<EnemySoldier>()) s->FireRate = 0, s->timer = 1e9f;
        if (auto* f = u.GetComponent<Follower>()) f->timer = 1e9f;
        knot.push_back(&u);
      }
    auto health = [](SceneObject& u) {
      if (auto* s = u.GetComponent<EnemySoldier>()) return s->Health;
      if (auto* f = u.GetComponent<Follower>()) return f->Health;
      return 0;
    };
    auto explosions = [&] {
      int n = 0;
      b.engine->GetScene().ForEachObject(
          [&](SceneObject& o) { n += o.Name() == "RocketExplosion" && o.ActiveInHierarchy(); });
      return n;
    };
    b.Steps(static_cast<int>(std::ceil(0.5 / GetParam())));  // settled on the ground
    int shots = 0, struck = 0;
    std::string twice;
    for (float angle = 0; angle < 360; angle += 30)
      for (float height : {0.3f, 0.9f}) {
        for (SceneObject* u : knot) {
          if (auto* s = u->GetComponent<EnemySoldier>()) s->Health = 1000;
          if (auto* f = u->GetComponent<Follower>()) f->Health = 1000;
          u->GetTransform().SetPosition(
              Vec3(u->GetTransform().Position().x, 0, u->GetTransform().Position().z));
        }
        const Vec3 from = centre + Euler(0, angle, 0) * Vec3(0, 0, 10) + Vec3(0, height, 0);
        SceneObject& o = b.Make(c.shot, from, Euler(0, angle + 180, 0));
        if (auto* s = o.GetComponent<IShot>()) {
          s->SetShot(1, true);
          o.SetLayer(test::LayerNumber("Bullet"));
          s->SetTarget(&knot[4]->GetTransform());
        } else {
          o.GetComponent<Rock>()->OnFinish = true;  // aimed at its follower, no lead
          o.SetLayer(test::LayerNumber("Rock"));
        }
        int mostExplosions = 0;
        for (int k = 0; k < static_cast<int>(std::ceil(1.5 / GetParam())); ++k) {
          b.Steps(1);
          mostExplosions = std::max(mostExplosions, explosions());
        }
        ++shots;
        int lost = 0, hurt = 0;
        for (SceneObject* u : knot) {
          lost += 1000 - health(*u);
          hurt += health(*u) < 1000;
        }
        const bool rocket = std::string(c.shot) == "projectiles/RPGRocket";
        if (lost > 0) ++struck;
        // A bullet or rock deals its damage to one unit; a rocket blasts once (its damage to
        // each unit near).
        const int one = c.crowd ? Rock::kDamage : V::BulletDamage;
        const bool once = rocket ? mostExplosions <= 1 : (lost == 0 || (lost == one && hurt == 1));
        if (!once)
          twice += " " + std::to_string(int(angle)) + "deg/" + std::to_string(height) +
                   "m:" + std::to_string(lost) +
                   (rocket ? "(" + std::to_string(mostExplosions) + ")" : "");
        b.Steps(static_cast<int>(std::ceil(1.0 / GetParam())));  // the effects are gone
      }
    EXPECT_EQ(twice, "") << "shots that struck more than once";
    EXPECT_GT(struck, shots * 3 / 4);
    EXPECT_EQ(b.Errors(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, OneShotOneHitTest,
                         ::testing::Values(1.0 / 10, 1.0 / 20, 1.0 / 30, 1.0 / 60),
                         [](const auto& info) {
                           return "Fps" + std::to_string(std::lround(1 / info.param));
                         });

// A bullet's contact gives the unit it strikes no momentum: only blasts push.
TEST(ShotPushTest, AHundredBulletsBarelyMoveAStandingTank) {
  for (double step : {1.0 / 20, 1.0 / 60}) {
    SCOPED_TRACE(step);
    test::Battle b(test::BattleOptions{.FrameDelta = step});
    SceneObject& tank = b.Spawn("units/EnemyTank", Vec3(-8, 0, 40), true);
    auto* t = tank.GetComponent<Tank>();
    t->FireRate = 0, t->timer = 1e9f, t->Health = 100000;
    b.Steps(static_cast<int>(std::ceil(1 / step)));  // settled
    const Vec3 standing = tank.GetTransform().Position();
    for (int i = 0; i < 100; ++i) {
      // From the player's lanes and all round the front, near and far.
      const float angle = -60.0f + 12.0f * static_cast<float>(i % 11);
      const float distance = 4.0f + static_cast<float>(i % 7) * 3;
      const Vec3 from =
          standing + Euler(0, angle + 90, 0) * Vec3(0, 0, distance) + Vec3(0, 0.6f, 0);
      SceneObject& o = b.Make("projectiles/Bullet", from);
      auto* s = o.GetComponent<IShot>();
      s->SetShot(1, i % 2 == 0);
      o.SetLayer(test::LayerNumber("Bullet"));
      s->SetTarget(&tank.GetTransform());
      b.Steps(i % 3 + 1);
    }
    b.Steps(static_cast<int>(std::ceil(1.5 / step)));
    EXPECT_EQ(t->Health, 100000 - 100 * (V::BulletDamage - 5)) << "every bullet hit";  // class 1
    const Vec3 moved = tank.GetTransform().Position() - standing;
    EXPECT_LT(glm::length(Vec3(moved.x, 0, moved.z)), 0.1f);
  }
}

}  // namespace
}  // namespace fm
