// The crowd ruleset: the leaders' arithmetic through the gates, the members' fire, rocks,
// deaths and the cap on a crowd's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "crowd/EnemyFollower.h"
#include "crowd/Follower.h"
#include "crowd/Rock.h"
#include "game/crowd/CrowdFixture.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/RigidBody.h"
#include "platform/ui/Label.h"
#include "projectiles/Bullet.h"
#include "units/IDamageble.h"

namespace fm {
namespace {

// Counts how many objects of its template were made.
class MadeCounter : public Component {
 public:
  // Shared by all instances and by every test in the process, so a test sets it to 0 just before
  // the stretch it measures.
  static inline int made = 0;
  static void Describe(Schema<MadeCounter>&) {}
  void OnCreate() override { ++made; }
};
FM_COMPONENT(MadeCounter);

// Something a rock can hurt that keeps every hit.
class HitLog : public Component, public IDamageble {
 public:
  // Each hit as amount, then from, in order of arrival.
  std::vector<std::pair<int, int>> hits;
  static void Describe(Schema<HitLog>&) {}
  void Damage(int amount, int from) override { hits.emplace_back(amount, from); }
};
FM_COMPONENT(HitLog);

class CrowdTest : public test::CrowdTrack {
 protected:
  // Adds n to whoever is already there, so a test that needs an exact size empties the crowd
  // first.
  void Grow(bool bot, int n) {
    Leader(bot).SpawnFollower(n);
    engine.Step();  // members started, sizes counted
  }
};

// Multiplying by n is expected to double the crowd n times: 4 by 3 goes 8, 16, 32, and by 0 stays
// 4. Dividing takes away the whole part of size / n: 9 by 2 loses 4 and keeps 5, while 3 by 4
// loses 0. Zero or negative numbers change nothing, and a subtraction larger than the crowd stops
// at 0. When two flags are set only one acts: plus goes before divide, minus before multiply.
TEST_F(CrowdTest, GatesDoTheirArithmeticOnEitherLeader) {
  struct Case {
    const char* what;
    int start;
    std::string ops;
    int number;
    int expected;
  } cases[] = {
      {"15 from 10 removes the 10 there are", 10, "-", 15, 0},
      {"4 multiplied by 3", 4, "x", 3, 32},
      {"5 multiplied by 2", 5, "x", 2, 20},
      {"5 multiplied by 1", 5, "x", 1, 10},
      {"multiplying nobody", 0, "x", 3, 0},
      {"multiplying by 0", 4, "x", 0, 4},
      {"3 divided by 4 removes nothing", 3, "/", 4, 3},
      {"divided by 0 removes nothing", 3, "/", 0, 3},
      {"divided by -2 removes nothing", 6, "/", -2, 6},
      {"9 divided by 2 keeps 5", 9, "/", 2, 5},
      {"9 divided by 3 keeps 6", 9, "/", 3, 6},
      {"plus and divide both set adds", 3, "+/", 4, 7},
      {"minus wins over multiply", 6, "-x", 2, 4},
      {"adding 0", 2, "+", 0, 2},
      {"adding -3", 2, "+", -3, 2},
      {"subtracting -3", 2, "-", -3, 2},
      {"no operation", 5, "", 7, 5},
  };
  for (bool bot : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (bot ? " (bot)" : " (player)"));
      Leader(bot).DestroyFollower(1000);
      Grow(bot, c.start);
      ASSERT_EQ(Crowd(bot), c.start);
      Gate& g = MakeGate("Gate", Vec3(bot ? -8 : 0, 0, 20), c.number, c.ops, bot);
      // One step lets the gate start with its fields already set. Enter then calls its trigger
      // handler directly, so neither leader has to move.
      engine.Step();
      Enter(g, bot);
      EXPECT_EQ(Crowd(bot), c.expected);
      engine.Step();
      // The list has its new size right after the entry; the leader's own size field is compared
      // only after a step.
      EXPECT_EQ(bot ? brain->BotFollowers : player->NumberOfFollowers, c.expected);
      Destroy(&g.Owner());
      engine.Step();
    }
}

// A gate is not used up by its first visitor: two entries add 2 each, 0 + 2 + 2 = 4. The log line
// is the name of the object whose collider entered.
TEST_F(CrowdTest, AGateActsOnEveryEntryAndLogsWhoEntered) {
  Gate& g = MakeGate("Plus2", Vec3(0, 0, 20), 2, "+", false);
  engine.Step();
  Enter(g, false);
  Enter(g, false);
  EXPECT_EQ(Crowd(false), 4);
  EXPECT_EQ(log.Exactly(LogLevel::Info, "Leader"), 2);
  // Anything without a leader is logged and left alone.
  auto& stranger = CreateObject("Stranger").AddComponent<BoxCollider>();
  g.OnTriggerEnter(stranger);
  EXPECT_EQ(log.Exactly(LogLevel::Info, "Stranger"), 1);
  EXPECT_EQ(Crowd(false), 4);
}

// Both leaders enter the very same gate object, so whether a sound is played depends on who enters
// and not on the gate. Each of the player's two entries must add one sound event with the clip
// that belongs to the gate's direction.
TEST_F(CrowdTest, ThePlayersLeaderHearsEveryGateItEntersAndTheBotsGatesAreSilent) {
  struct Case {
    const char* gate;
    const char* ops;
    const char* clip;
  } cases[] = {{"crowd/GrowGate", "+", "gate"}, {"crowd/ShrinkGate", "-", "gate_down"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gate);
    const Value::Object sound = {{"clip", c.clip}};
    const int before = Events("sound", sound);
    // The bot needs members before it enters: with an empty crowd the shrinking gate would have
    // nobody to remove, and the check that its size changed would fail.
    Grow(true, 3);
    SceneObject* o = Instantiate(Load(c.gate), Vec3(0, 0, 20), kIdentity);
    auto* g = o->GetComponent<Gate>();
    g->Number = 1;
    g->isPlus = c.ops[0] == '+';
    g->isMinus = c.ops[0] == '-';
    engine.Step();
    Enter(*g, false);
    Enter(*g, false);
    EXPECT_EQ(Events("sound", sound), before + 2);
    const int rival = Crowd(true);
    Enter(*g, true);
    EXPECT_NE(Crowd(true), rival);  // the gate acted for the bot, in silence
    EXPECT_EQ(Events("sound", sound), before + 2);
    Destroy(o);
    engine.Step();
  }
}

// With "+/" the label shows the plus, the same flag that wins in the arithmetic. A gate with no
// flag leaves the text alone, which shows because MakeGate wrote "kept" there beforehand.
TEST_F(CrowdTest, GateLabels) {
  struct Case {
    std::string ops;
    int number;
    const char* label;
  } cases[] = {{"+", 3, "+ 3"}, {"-", 12, "- 12"}, {"x", 2, "X 2"},
               {"/", 2, "/ 2"}, {"+/", 4, "+ 4"},  {"", 9, "kept"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Gate& g = MakeGate("G", Vec3(0), c.number, c.ops, false);
    engine.Step();
    EXPECT_EQ(g.GateCanvas->Text, c.label);
  }
}

TEST_F(CrowdTest, TheNewestLeaveFirst) {
  Grow(false, 5);
  // A copy of the list as it was. Its refs turn false once their objects are destroyed, which is
  // how the test tells members merely off the list from members really gone.
  std::vector<Ref<Follower>> before = player->followers;
  player->DestroyFollower(2);
  ASSERT_EQ(Crowd(false), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(player->followers[i].Get(), before[i].Get()) << i;
  Steps(6);  // 0.1 s: the removed ones are still there
  EXPECT_TRUE(before[4]);
  Steps(12);  // past 0.2 s they are gone, the others stay
  EXPECT_FALSE(before[3]);
  EXPECT_FALSE(before[4]);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(before[i]) << i;

  Grow(true, 4);
  std::vector<Ref<EnemyFollower>> rivals = brain->EnemyFollowers;
  // Half of 4 is 2, so the two newest rivals go and the two oldest keep their places.
  brain->DivideFollower(2);
  ASSERT_EQ(Crowd(true), 2);
  EXPECT_EQ(brain->EnemyFollowers[0].Get(), rivals[0].Get());
  EXPECT_EQ(brain->EnemyFollowers[1].Get(), rivals[1].Get());
}

TEST_F(CrowdTest, SpawnsLandWithinHalfAMetreAndFollowTheSpawnPoint) {
  for (bool bot : {false, true}) {
    SCOPED_TRACE(bot ? "bot" : "player");
    Transform& spawn = bot ? *botSpawn : *playerSpawn;
    const Vec3 at = spawn.Position();
    Leader(bot).SpawnFollower(300);
    float maxX = 0, maxZ = 0;
    auto check = [&](Component& m, const Ref<Transform>& follows) {
      Vec3 d = m.GetTransform().Position() - at;
      EXPECT_LE(std::abs(d.x), 0.5f);
      EXPECT_LE(std::abs(d.z), 0.5f);
      EXPECT_FLOAT_EQ(d.y, 0);
      EXPECT_EQ(follows.Get(), &spawn);
      maxX = std::max(maxX, std::abs(d.x));
      maxZ = std::max(maxZ, std::abs(d.z));
    };
    if (bot)
      for (auto& m : brain->EnemyFollowers) check(*m, m->TargetToFollow);
    else
      for (auto& m : player->followers) check(*m, m->TargetToFollow);
    // The spread is used, not a single point.
    EXPECT_GT(maxX, 0.4f);
    EXPECT_GT(maxZ, 0.4f);
  }
}

// The cap cuts growth short wherever it is reached: 50 doubled ten times would be 51200 but stops
// at 100, and 90 + 30 stops there too. Shrinking works as usual at the cap, 100 - 100 / 4 = 75,
// and a cap of 0 means no limit.
TEST_F(CrowdTest, TheCapStopsSpawningAndNothingElse) {
  struct Case {
    const char* what;
    int cap, start;
    std::string ops;
    int number, expected;
  } cases[] = {
      {"one gate of 10 on 50", 100, 50, "x", 10, 100},
      {"adding past the cap", 100, 90, "+", 30, 100},
      {"below the cap", 100, 10, "x", 2, 40},
      {"subtracting at the cap", 100, 100, "-", 15, 85},
      {"dividing at the cap", 100, 100, "/", 4, 75},
      {"no cap", 0, 50, "x", 2, 200},
  };
  for (bool bot : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (bot ? " (bot)" : " (player)"));
      Leader(bot).DestroyFollower(100000);
      // Set before the crowd grows, since the starting members are spawned under the same cap. No
      // start is above its own cap, so each case begins at the size it names.
      player->MaxFollowers = brain->MaxFollowers = c.cap;
      Grow(bot, c.start);
      Gate& g = MakeGate("Gate", Vec3(0, 0, 20), c.number, c.ops, bot);
      engine.Step();
      Enter(g, bot);
      EXPECT_EQ(Crowd(bot), c.expected);
      Destroy(&g.Owner());
      // 15 steps are 0.25 s, longer than the 0.2 s for which removed members linger, so one case's
      // leavers are gone before the next begins.
      Steps(15);
    }
}

// The trace records a pair of sizes when a step finds either one changed. Both sizes are in each
// event, so growing the rival to 2 must repeat the player's 3.
TEST_F(CrowdTest, CrowdSizesAreTracedWhenEitherChanges) {
  engine.Step();
  EXPECT_EQ(Events("crowds", {{"player", 0}, {"rival", 0}}), 1);
  Grow(false, 3);
  EXPECT_EQ(Events("crowds", {{"player", 3}, {"rival", 0}}), 1);
  Grow(true, 2);
  EXPECT_EQ(Events("crowds", {{"player", 3}, {"rival", 2}}), 1);
  Steps(5);                        // no change, no new line
  EXPECT_EQ(Events("crowds"), 3);  // 0/0 at the first frame, then the two changes
}

// The timer holds the game time of the next shot, so what is left of it after a shot is the pause
// just drawn. The limits are 1 / 2 = 0.5 s and 1 / 1.5, about 0.667 s. The small tolerance covers
// float rounding when the clock is subtracted.
TEST_F(CrowdTest, RivalFollowersPauseBetweenHalfASecondAndTwoThirds) {
  Grow(false, 1);  // something to throw at
  Grow(true, 1);
  EnemyFollower& e = *brain->EnemyFollowers[0];
  e.ReloadTime = 2;
  // Starting values outside the expected range on the wrong side, so the first pause replaces
  // both.
  float lo = 10, hi = 0;
  for (int i = 0; i < 400; ++i) {
    // Forcing the timer into the past gives one draw a step instead of one every half second or
    // so.
    e.timer = -1;  // due now
    engine.Step();
    float pause = e.timer - static_cast<float>(Time::Now());
    lo = std::min(lo, pause);
    hi = std::max(hi, pause);
  }
  EXPECT_GE(lo, 0.5f - 1e-4f);
  EXPECT_LE(hi, 1 / 1.5f + 1e-4f);
  EXPECT_LT(lo, 0.52f);  // the whole range is drawn
  EXPECT_GT(hi, 0.64f);
}

TEST_F(CrowdTest, AboutThreePercentOfShotsComeWithAGrenade) {
  Grow(true, 1);  // something to shoot at
  Grow(false, 1);
  Follower& f = *player->followers[0];
  // The grenade is swapped for a bare object that only counts itself, so thousands can be made
  // without blasts reaching either crowd.
  f.Grenade = test::CompileTemplateText(
      engine, R"({"name": "CountedGrenade", "components": [{"type": "MadeCounter"}]})");
  MadeCounter::made = 0;
  // The standard deviation is the root of 6000 x 0.03 x 0.97, about 13.2. Four of them are about
  // 52, which gives the limits 180 - 52 = 128 and 180 + 52 = 232. Changing the number of shots
  // means working out both limits again.
  const int shots = 6000;
  for (int i = 0; i < shots; ++i) {
    f.timer = -1;
    engine.Step();
  }
  // 3 % of 6000 is 180; four standard deviations either side.
  EXPECT_GT(MadeCounter::made, 128);
  EXPECT_LT(MadeCounter::made, 232);
}

// The same follower is kept due in both halves, so the only difference is whether a rival exists.
// The first half must make no bullet at all.
TEST_F(CrowdTest, NoShotsWhileTheOtherCrowdIsAbsent) {
  Grow(false, 1);
  Follower& f = *player->followers[0];
  f.Bullet = test::CompileTemplateText(
      engine, R"({"name": "CountedBullet", "components": [{"type": "MadeCounter"}]})");
  MadeCounter::made = 0;
  for (int i = 0; i < 30; ++i) {
    f.timer = -1;
    engine.Step();
  }
  EXPECT_EQ(MadeCounter::made, 0);
  Grow(true, 1);
  for (int i = 0; i < 30; ++i) {
    f.timer = -1;
    engine.Step();
  }
  // A delay of 0.03 s is just under two frames at 60 a second, so the last two shots may still be
  // on their way: 30 - 2 = 28.
  EXPECT_GE(MadeCounter::made, 28);  // one a frame, 0.03 s after it is due
}

// The template gives no damage amount, yet the hit must be 20, while from is passed on as the
// template sets it, here 3. The rock is destroyed by the step after the hit.
TEST_F(CrowdTest, ARockDealsTwentyWhateverItsTemplateSays) {
  Grow(false, 1);  // a rock needs a player follower to aim at
  auto& target = CreateObject("Target");
  target.GetTransform().SetPosition(Vec3(3, 1, 0));
  auto& hits = target.AddComponent<HitLog>();
  target.AddComponent<BoxCollider>();
  Template rock = test::CompileTemplateText(engine, R"({"name": "HeavyRock", "components": [
      {"type": "RigidBody", "Mass": 1, "UseGravity": false},
      {"type": "SphereCollider", "Radius": 0.1}, {"type": "Rock", "from": 3}]})");
  SceneObject* r = Instantiate(rock, Vec3(3, 1, -1), kIdentity);
  Ref<SceneObject> alive = r;
  r->GetComponent<RigidBody>()->SetVelocity(Vec3(0, 0, 8));
  // Stops at the first hit, and gives up after a second so that a miss fails the next check
  // instead of looping on.
  for (int i = 0; i < 60 && hits.hits.empty(); ++i) engine.Step();
  ASSERT_EQ(hits.hits.size(), 1u);
  EXPECT_EQ(hits.hits[0], std::make_pair(20, 3));
  engine.Step();
  EXPECT_FALSE(alive);
}

// The three waits add up to 60 + 30 + 95 = 185 steps, about 3.08 s, just past the rock's lifetime.
// The movement check compares two places half a second apart.
TEST_F(CrowdTest, ARockRollsOnAfterTheGroundUntilItsThreeSeconds) {
  Grow(false, 1);
  SceneObject* r = Instantiate(Load("crowd/Rock"), Vec3(20, 0.5f, 0), kIdentity);
  Ref<SceneObject> rock = r;
  Steps(60);  // 1 s: thrown, landed on the ground
  ASSERT_TRUE(rock);
  const Vec3 a = rock->GetTransform().Position();
  Steps(30);
  ASSERT_TRUE(rock);  // the ground is not damageable: the rock stays and moves on
  EXPECT_GT(Distance(a, rock->GetTransform().Position()), 0.05f);
  Steps(95);  // past 3 s
  EXPECT_FALSE(rock);
}

// The rock starts 4 to the side of its target and 1 above. Running, the aim is 5 further along z,
// so z over x should be 5 / 4 = 1.25; on the finish it is 0 / 4 = 0. Taking the ratio cancels the
// strength of the push. Height is left out of it because of the extra upward push, and only its
// sign is checked.
TEST_F(CrowdTest, ARockIsAimedFiveMetresBeyondItsTargetWhileRunning) {
  struct Case {
    bool onFinish;
    float aimZ;
  } cases[] = {{false, 5}, {true, 0}};
  Grow(false, 1);
  Transform& target = player->followers[0]->GetTransform();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onFinish ? "finish" : "running");
    const Vec3 from = target.Position() + Vec3(-4, 1, 0);
    SceneObject* r = Instantiate(Load("crowd/Rock"), from, kIdentity);
    // Has to be set before the first step, because the rock is pushed once, when it starts.
    r->GetComponent<Rock>()->OnFinish = c.onFinish;
    auto* body = r->GetComponent<RigidBody>();
    engine.Step();  // started: pushed once
    engine.Step();
    Vec3 v = body->Velocity();
    // The push is 50 x (aim - position) for one step, plus 250 up: compare directions.
    Vec3 aim = target.Position() + Vec3(0, 0, c.aimZ) - from;
    EXPECT_NEAR(v.z / v.x, aim.z / aim.x, 0.15f);
    EXPECT_GT(v.y, 0);
    Destroy(r);
    engine.Step();
  }
}

// The player's crowd is empty in a fresh fixture, so the rock finds no follower and is gone within
// two steps instead of living out its three seconds.
TEST_F(CrowdTest, AThrowableWithNobodyToAimAtGoesAtOnce) {
  Ref<SceneObject> rock = Instantiate(Load("crowd/Rock"), Vec3(0, 1, 0), kIdentity);
  Steps(2);
  EXPECT_FALSE(rock);
}

// A member one point short of death still counts; the last point takes it off the list within the
// Damage call, before any step. What remains is an object with its collider off and its body
// kinematic. Three seconds later that object still exists but has lost its follower component.
TEST_F(CrowdTest, ADyingMemberLeavesTheCountAtOnceAndItsBodyStays) {
  for (bool bot : {false, true}) {
    SCOPED_TRACE(bot ? "rival" : "player");
    Grow(bot, 3);
    // The middle one of three, so the removal is not simply the last entry dropping off the list.
    Component* m =
        bot ? static_cast<Component*>(brain->EnemyFollowers[1].Get()) : player->followers[1].Get();
    Ref<SceneObject> body = &m->Owner();
    auto* damageable = dynamic_cast<IDamageble*>(m);
    const int health = bot ? brain->EnemyFollowers[1]->Health : player->followers[1]->Health;
    damageable->Damage(health - 1, 1);
    EXPECT_EQ(Crowd(bot), 3);  // 1 left
    damageable->Damage(1, 1);
    EXPECT_EQ(Crowd(bot), 2);
    EXPECT_FALSE(body->GetComponent<Collider>()->Enabled());
    EXPECT_TRUE(body->GetComponent<RigidBody>()->IsKinematic);
    Steps(180);
    ASSERT_TRUE(body);
    EXPECT_EQ(bot ? static_cast<Component*>(body->GetComponent<EnemyFollower>())
                  : body->GetComponent<Follower>(),
              nullptr);
    Leader(bot).DestroyFollower(10);
    engine.Step();
  }
}

// The trace keeps growing over the cases, so counts are compared with those taken just before the
// hit. The total must rise by one and so must the count with the expected fields; together they
// show a single event that names the right cause and side.
TEST_F(CrowdTest, AFallenMemberIsTracedOnceAsAKillNamingWhatHitIt) {
  struct Case {
    const char* what;
    bool bot;            // the victim is a rival follower
    const char* hit;     // the projectile's template, or none for a bare Damage call
    Value::Object kill;  // the kill event's fields
  } cases[] = {
      {"a rock on a player follower",
       false,
       "crowd/Rock",
       {{"by", "rock"}, {"side", "player"}, {"unit", "follower"}}},
      {"a bullet on a rival follower",
       true,
       "projectiles/Bullet",
       {{"by", "bullet"}, {"side", "rival"}, {"unit", "follower"}}},
      {"a hit nobody names",
       true,
       nullptr,
       {{"by", "blast"}, {"side", "rival"}, {"unit", "follower"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Grow(c.bot, 1);
    Grow(!c.bot, 1);  // someone for a rock to aim at
    Component* m = c.bot ? static_cast<Component*>(brain->EnemyFollowers[0].Get())
                         : player->followers[0].Get();
    if (c.bot)
      brain->EnemyFollowers[0]->Health = 1;
    else
      player->followers[0]->Health = 1;
    const int kills = Events("kill"), these = Events("kill", c.kill);
    auto* damageable = dynamic_cast<IDamageble*>(m);
    if (c.hit) {
      // The projectile is handed a made-up contact instead of flying, so the hit is certain and
      // happens at once. With Health at 1, the rock's fixed 20 is enough to kill.
      SceneObject* shot = Instantiate(Load(c.hit), m->GetTransform().Position(), kIdentity);
      if (auto* bullet = shot->GetComponent<Bullet>()) bullet->Damage = 1000;
      Collision contact;
      contact.Other = m->GetComponent<Collider>();
      if (auto* rock = shot->GetComponent<Rock>()) rock->OnCollisionEnter(contact);
      if (auto* bullet = shot->GetComponent<Bullet>()) bullet->OnCollisionEnter(contact);
    } else {
      damageable->Damage(1000, 0);
    }
    EXPECT_EQ(Crowd(c.bot), 0);
    // Comes before the next step, so a second death in the same frame would also show up in the
    // total.
    damageable->Damage(1000, 0);  // the body: no second death
    engine.Step();
    EXPECT_EQ(Events("kill"), kills + 1);
    EXPECT_EQ(Events("kill", c.kill), these + 1);
    Leader(false).DestroyFollower(10);
    Leader(true).DestroyFollower(10);
    engine.Step();
  }
}

// The call is made once on an empty crowd, where it must do nothing, and once on four followers,
// where exactly one may throw. No step follows the second call, so the grenade has to be made
// inside it.
TEST_F(CrowdTest, FollowerThrowGrenadeAsksOneFollower) {
  player->FollowerThrowGrenade();  // nobody: nothing
  Grow(true, 1);
  Grow(false, 4);
  auto counted = test::CompileTemplateText(
      engine, R"({"name": "CountedGrenade", "components": [{"type": "MadeCounter"}]})");
  for (auto& f : player->followers) {
    f->Grenade = counted;
    // Pushes their own next shots far beyond the test, since any shot may bring a grenade that
    // would be counted as well.
    f->timer = 1e9f;  // no shots of their own
  }
  MadeCounter::made = 0;
  player->FollowerThrowGrenade();
  EXPECT_EQ(MadeCounter::made, 1);
}

}  // namespace
}  // namespace fm
