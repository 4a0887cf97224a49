// The `kill` trace event: one per death, naming the side, the kind of unit and what killed it.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/RigidBody.h"
#include "projectiles/AirBomb.h"
#include "projectiles/Blast.h"
#include "projectiles/Bomb.h"
#include "projectiles/Bullet.h"
#include "projectiles/Grenade.h"
#include "projectiles/Missile.h"
#include "projectiles/RPGrocket.h"
#include "support/BattleFixture.h"
#include "support/EngineFixture.h"
#include "support/TraceEvents.h"
#include "units/Combat.h"
#include "units/IArmyUnit.h"
#include "units/IDamageble.h"
#include "units/Infantry.h"

namespace fm {
namespace {

// Checks that a death writes exactly one `kill` event to the battle's trace, with the right side,
// unit and cause. Each test sets up victims with Victim, brings the death about by a projectile, a
// blast, a fall or a direct hit, then reads the trace text back through Kills and compares it with
// what it expects. Death is recognised by the victim's IDamageble component no longer being found.
// The trace accumulates over the life of a Battle, so the tests start a fresh one wherever an
// exact count matters.
struct Kill {
  std::string side, unit, by;
  // All three fields are compared, so vectors of kills match only with the same events in the same
  // order.
  bool operator==(const Kill&) const = default;
};

// Lets a failed comparison print the kills in readable form.
std::ostream& operator<<(std::ostream& os, const Kill& k) {
  return os << "{" << k.side << ", " << k.unit << ", " << k.by << "}";
}

std::string FieldOf(const Value::Object& event, const std::string& key) {
  auto it = event.find(key);
  return it != event.end() && it->second.IsString() ? it->second.AsString() : "<none>";
}

// Every kill event of a trace, in order.
std::vector<Kill> Kills(const std::string& trace) {
  // The whole trace is parsed again on each call, so the result covers every kill since the battle
  // began, not just those since the last call.
  std::vector<Kill> kills;
  for (const auto& e : test::ParseTrace(trace))
    if (test::EventMatches(e, "kill", {}))
      kills.push_back({FieldOf(e, "side"), FieldOf(e, "unit"), FieldOf(e, "by")});
  return kills;
}

// A unit that stands and holds its fire, one hit from death (a boss at 0, which the next hit
// kills), settled on the ground or hovering where it was put.
SceneObject& Victim(test::Battle& b, const std::string& unit, Vec3 at, bool rival) {
  // A boss is placed with Make, and `rival` has no effect on it; any other unit is spawned into
  // the army that `rival` picks.
  SceneObject& o = unit.starts_with("bosses/") ? b.Make(unit, at) : b.Spawn(unit, at, rival);
  // The cast gives null for a shooter that is not Infantry, and such a unit skips this step.
  if (auto* infantry = dynamic_cast<Infantry*>(o.GetComponent<IShootble>()))
    infantry->FireRate = 0, infantry->timer = 1e9f;
  o.GetComponent<IArmyUnit>()->SetHP(unit.starts_with("bosses/") ? 0 : 1);
  // A quarter of a second at 60 frames a second. Callers read the victim's position after this, so
  // they aim at where it came to rest.
  b.Steps(15);
  return o;
}

// A bullet or rocket fired at the victim from 8 m beside it, on the victim's opposing side's
// layer, that kills whatever it hits.
void Shoot(test::Battle& b, SceneObject& victim, const char* shot, int from, bool atRival) {
  // Read at the moment of the shot, because settling may have moved the victim from where it was
  // put.
  const Vec3 at = victim.GetTransform().Position();
  // A victim resting at (0, 0, 20) gets its shot at (8, 0.6, 20), turned a quarter circle about
  // the vertical axis.
  SceneObject& o = b.Make(shot, at + Vec3(8, 0.6f, 0), Euler(0, -90, 0));
  // Only the component the template carries is found, so one function serves bullets and rockets.
  // The damage of 1000 is far above the victim's 1 point, and the 5 points a vehicle takes off a
  // class 1 hit cannot save it.
  if (auto* bullet = o.GetComponent<Bullet>()) bullet->Damage = 1000;
  if (auto* rocket = o.GetComponent<RPGrocket>()) rocket->Damage = 1000;
  auto* s = o.GetComponent<IShot>();
  s->SetShot(from, true);
  o.SetLayer(test::LayerNumber(atRival ? "Bullet" : "Rock"));
  s->SetTarget(&victim.GetTransform());
}

// What a projectile's contact with the victim does.
template <class Projectile>
void Collide(Projectile& with, SceneObject& victim) {
  // The contact is built by hand with just the other collider and the point, and given straight to
  // the handler, so the outcome does not depend on the physics step finding an overlap.
  Collision c;
  c.Other = victim.GetComponent<Collider>();
  c.Point = victim.GetTransform().Position();
  with.OnCollisionEnter(c);
}

// One row of the table below: `unit`, `at` and `rival` go to Victim, and `kill` runs once after
// the victim has settled. `what` only labels a failure.
struct Case {
  const char* what;
  const char* unit;
  bool rival;
  Vec3 at;
  std::function<void(test::Battle&, SceneObject&)> kill;
  Kill expected;
};

// Each row differs in the way of dying, and the same loop at the end judges them all. Bullet and
// rocket rows share Shoot; the others set up their own weapon, move the victim or hit it directly.
TEST(KillTest, EveryDeathIsTracedOnceWithItsSideUnitAndCause) {
  const Case cases[] = {
      {"a bullet kills a rival gunner",
       "units/EnemyGunner",
       true,
       {0, 0, 20},
       [](test::Battle& b, SceneObject& v) { Shoot(b, v, "projectiles/Bullet", 1, true); },
       {"rival", "soldier", "bullet"}},
      {"a rocket blast kills a player RPG man",
       "units/PlayerRPG",
       false,
       {0, 0, 20},
       [](test::Battle& b, SceneObject& v) { Shoot(b, v, "projectiles/RPGRocket", 2, false); },
       {"player", "rpg", "rocket"}},
      {"a tank's rocket kills a player helicopter",
       "units/PlayerHelicopter",
       false,
       {0, 3, 20},
       [](test::Battle& b, SceneObject& v) { Shoot(b, v, "projectiles/RPGRocket", 3, false); },
       {"player", "helicopter", "rocket"}},
      {"a car's bullet kills a rival helicopter",
       "units/EnemyHelicopter",
       true,
       {0, 3, 20},
       [](test::Battle& b, SceneObject& v) { Shoot(b, v, "projectiles/Bullet", 3, true); },
       {"rival", "helicopter", "bullet"}},
      {"a grenade kills a rival car",
       "units/EnemyCar",
       true,
       {0, 0, 20},
       [](test::Battle& b, SceneObject& v) {
         // The grenade starts 2.5 above the victim, with its target and layer set by hand because
         // no soldier throws it here.
         SceneObject& g =
             b.Make("projectiles/Grenade", v.GetTransform().Position() + Vec3(0, 2.5f, 0));
         auto* grenade = g.GetComponent<Grenade>();
         grenade->Damage = 1000;
         grenade->OnFinish = true;
         grenade->SetTarget(&v.GetTransform());
         g.SetLayer(test::LayerNumber("Bullet"));
       },
       {"rival", "car", "grenade"}},
      {"a mine kills a player tank",
       "units/PlayerTank",
       false,
       {0, 0.2f, 20},
       [](test::Battle& b, SceneObject& v) {
         // The mine takes the victim's x and z but lies at height 0, directly beneath the tank.
         Vec3 at = v.GetTransform().Position();
         auto* mine = b.Make("projectiles/Mine", Vec3(at.x, 0, at.z)).GetComponent<Bomb>();
         mine->Damage = 1000;
         mine->from = 3;
       },
       {"player", "tank", "mine"}},
      {"an air bomb kills a rival RPG man",
       "units/EnemyRPG",
       true,
       {0, 0, 20},
       [](test::Battle& b, SceneObject& v) {
         // Dropped from 4 above the victim's resting place and pitched 90 degrees about the x
         // axis.
         SceneObject& bomb = b.Make("projectiles/AirBomb",
                                    v.GetTransform().Position() + Vec3(0, 4, 0), Euler(90, 0, 0));
         bomb.GetComponent<AirBomb>()->Damage = 1000;
       },
       {"rival", "rpg", "airbomb"}},
      {"a missile kills a player gunner",
       "units/PlayerGunner",
       false,
       {0, 0, 20},
       [](test::Battle& b, SceneObject& v) {
         SceneObject& m =
             b.Make("projectiles/Missile", v.GetTransform().Position() + Vec3(0, 1.5f, 0));
         m.GetComponent<Missile>()->Damage = 1000;
         // The missile lives through one frame before its contact is delivered by hand.
         b.Steps(1);
         Collide(*m.GetComponent<Missile>(), v);
       },
       {"player", "soldier", "missile"}},
      {"a player car knocked off the field",
       "units/PlayerCar",
       false,
       {0, 0, 20},
       [](test::Battle&, SceneObject& v) { v.GetTransform().SetPosition(Vec3(0, -1.5f, 20)); },
       {"player", "car", "fall"}},
      {"a rival gunner knocked off the field",
       "units/EnemyGunner",
       true,
       {0, 0, 20},
       [](test::Battle&, SceneObject& v) { v.GetTransform().SetPosition(Vec3(0, -1.5f, 20)); },
       {"rival", "soldier", "fall"}},
      {"a hit nobody names kills a rival tank",
       "units/EnemyTank",
       true,
       {0, 0, 20},
       [](test::Battle&, SceneObject& v) { v.GetComponent<IDamageble>()->Damage(1000, 3); },
       {"rival", "tank", "blast"}},
      {"a bullet kills the twin-turret boss",
       "bosses/Boss",
       true,
       {-8, 0, 20},
       [](test::Battle& b, SceneObject& v) { Shoot(b, v, "projectiles/Bullet", 1, true); },
       {"rival", "boss", "bullet"}},
      {"a rocket kills the rocket boss",
       "bosses/Boss2",
       true,
       {-8, 0, 20},
       [](test::Battle& b, SceneObject& v) { Shoot(b, v, "projectiles/RPGRocket", 2, true); },
       {"rival", "boss", "rocket"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new battle for each row, so its trace can hold no kill from the row before.
    test::Battle b;
    SceneObject& victim = Victim(b, c.unit, c.at, c.rival);
    // The setup itself must kill nobody, or the comparison below would count the wrong death.
    ASSERT_TRUE(Kills(b.trace.Text()).empty());
    c.kill(b, victim);
    // Waits up to two seconds for the unit component to go. The victim is not touched after the
    // loop, since its object is removed some time after the death.
    int frames = 0;
    while (victim.GetComponent<IDamageble>() && frames < 120) b.Steps(1), ++frames;
    ASSERT_LT(frames, 120) << "the unit never died";
    b.Steps(30);  // whatever else the death brings
    // Comparing the whole list catches a second event as well as a wrong field.
    EXPECT_EQ(Kills(b.trace.Text()), std::vector<Kill>{c.expected});
    EXPECT_EQ(b.Errors(), 0);
  }
}

TEST(KillTest, HitsAfterADeathWriteNoSecondEvent) {
  // The helicopter keeps its collider so its wreck can land, and a boss takes the hits that
  // come after its death: neither dies twice.
  for (const char* unit :
       {"units/EnemyGunner", "units/PlayerRPG", "units/PlayerCar", "units/EnemyTank",
        "units/PlayerHelicopter", "bosses/Boss", "bosses/Boss2"}) {
    SCOPED_TRACE(unit);
    test::Battle b;
    // A boss's name has no "Enemy" in it, so this is false for bosses; Victim ignores the flag for
    // them.
    const bool rival = std::string(unit).find("Enemy") != std::string::npos;
    SceneObject& victim = Victim(b, unit, Vec3(0, 0.5f, 20), rival);
    // Fetched before the first hit, because a lookup after the death would return null and the
    // second hit could not be made. It is not used once a frame has passed.
    auto* target = victim.GetComponent<IDamageble>();
    target->Damage(1000, 3);
    target->Damage(1000, 3);  // the same frame, as from one blast's second collider
    ASSERT_EQ(Kills(b.trace.Text()).size(), 1u);
    b.Steps(1);
    // A blast on the body afterwards, and the body falling off the field.
    Explode(Blast{.Centre = victim.GetTransform().Position(),
                  .Radius = 2,
                  .Damage = 1000,
                  .From = 3,
                  .Cause = DamageCause::Grenade});
    // Well below the height of -1.5 at which a living unit dies of a fall, so a body still checked
    // for falling would write a second event.
    victim.GetTransform().SetPosition(Vec3(0, -5, 20));
    b.Steps(10);
    EXPECT_EQ(Kills(b.trace.Text()).size(), 1u);
  }
}

TEST(KillTest, TheInnermostCauseNamesTheKillAndTheOuterOneComesBack) {
  test::Battle b;
  SceneObject& inBlast = Victim(b, "units/EnemyGunner", Vec3(0, 0, 20), true);
  SceneObject& hitAfter = Victim(b, "units/EnemyGunner", Vec3(6, 0, 20), true);
  // The victims stand 6 apart and the blast has a radius of 1, so it reaches only the first of
  // them.
  SceneObject& hitOutside = Victim(b, "units/PlayerGunner", Vec3(12, 0, 20), false);
  {
    // Bullet is the cause for the whole block, but the blast's own Grenade takes its place while
    // the blast deals its damage.
    CauseScope outer(DamageCause::Bullet);
    Explode(Blast{.Centre = inBlast.GetTransform().Position() + Vec3(0, 0.5f, 0),
                  .Radius = 1,
                  .Damage = 1000,
                  .From = 1,
                  .Cause = DamageCause::Grenade});
    // Dealt after the blast has finished, so it is named by the outer scope again: "bullet", not
    // "grenade".
    hitAfter.GetComponent<IDamageble>()->Damage(1000, 1);
  }
  // With every scope closed the cause is back to the default, which is traced as "blast".
  hitOutside.GetComponent<IDamageble>()->Damage(1000, 1);
  EXPECT_EQ(Kills(b.trace.Text()), (std::vector<Kill>{{"rival", "soldier", "grenade"},
                                                      {"rival", "soldier", "bullet"},
                                                      {"player", "soldier", "blast"}}));
  // A throw out of a scope restores the cause as well.
  try {
    // Unwinding the stack destroys the scope before the handler runs, and that puts the earlier
    // cause back.
    CauseScope mine(DamageCause::Mine);
    throw std::runtime_error("out");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(CauseScope::Current(), DamageCause::Blast);
}

}  // namespace
}  // namespace fm
