// The two bosses: joining the rival army, running and firing only after the start tap, the
// label that never shows below zero and goes at the death, their salvos and their deaths.
#include <gtest/gtest.h>

#include "hud/UI.h"
#include "levelflow/Finish.h"
#include "platform/physics/BoxCollider.h"
#include "projectiles/Missile.h"
#include "projectiles/RPGrocket.h"
#include "support/BattleFixture.h"
#include "support/EngineFixture.h"
#include "units/Boss.h"
#include "units/Boss2.h"
#include "units/SideMarker.h"

namespace fm {
namespace {

// A battlefield with a HUD whose start tap the test gives by setting GameStarted.
struct BossField : test::Battle {
  // The HUD is created and stepped once before any boss is made. GameStarted stays as the HUD
  // leaves it until a test sets it. The samples name selects the tuning: the run test below
  // expects a speed of 5 with "none" and 7 with "design".
  explicit BossField(std::string samples = "none")
      : test::Battle(test::BattleOptions{.Samples = std::move(samples)}) {
    hud = &CreateObject("Hud").AddComponent<UI>();
    Steps(1);
  }
  // The one frame run here lets the boss finish its start-up, so on return it already stands in
  // bot->EnemyFollowers and its label shows its HP.
  Boss& MakeBoss(Vec3 at = Vec3(-8, 0, 20)) {
    Boss& b = *Make("bosses/Boss", at).GetComponent<Boss>();
    Steps(1);
    return b;
  }
  Boss2& MakeBoss2(Vec3 at = Vec3(-8, 0, 20)) {
    Boss2& b = *Make("bosses/Boss2", at).GetComponent<Boss2>();
    Steps(1);
    return b;
  }
  // Walks the whole scene and adds 0 or 1 per object, so the count covers what is alive now, not
  // what was ever fired. A type other than "rocket" or "missile" gives 0.
  int Live(const char* type) {
    int n = 0;
    engine->GetScene().ForEachObject([&](SceneObject& o) {
      if (std::string_view(type) == "rocket") n += o.GetComponent<RPGrocket>() != nullptr;
      if (std::string_view(type) == "missile") n += o.GetComponent<Missile>() != nullptr;
    });
    return n;
  }
  UI* hud = nullptr;
};

// The branch is chosen at compile time, which is needed because the two makers return unrelated
// references and only one fits B.
template <class B>
B& MakeKind(BossField& f) {
  if constexpr (std::is_same_v<B, Boss>)
    return f.MakeBoss();
  else
    return f.MakeBoss2();
}

template <class B>
class BothBosses : public ::testing::Test {};
using BossKinds = ::testing::Types<Boss, Boss2>;
TYPED_TEST_SUITE(BothBosses, BossKinds);

TYPED_TEST(BothBosses, JoinsTheRivalListAndStopsAndHidesTheRivalArmy) {
  BossField f;
  TypeParam& boss = MakeKind<TypeParam>(f);
  // A size of exactly 1 shows both that the boss joined and that it joined once.
  ASSERT_EQ(f.bot->EnemyFollowers.size(), 1u);
  EXPECT_EQ(f.bot->EnemyFollowers[0].Get(), boss.template GetComponent<Enemy>());
  EXPECT_EQ(f.bot->SpeedZ, 0);
  EXPECT_FALSE(f.bot->FollowerSpawnPoint->Owner().ActiveSelf());
  EXPECT_EQ(boss.HPCanvas->Text, std::to_string(boss.HP));
  EXPECT_EQ(f.Errors(), 0) << f.log.Lines().front();
}

TYPED_TEST(BothBosses, AHitToZeroShowsZeroAndTheNextKills) {
  BossField f;
  TypeParam& boss = MakeKind<TypeParam>(f);
  SceneObject& o = boss.Owner();
  // The label and its canvas are fetched while the boss is alive, because the checks below still
  // read them once it is dying.
  auto label = boss.HPCanvas;
  SceneObject& canvas = label->GetTransform().Parent()->Owner();  // "HP", the label's canvas
  // The HP runs 100 - 60 = 40, then 40 - 100 = -60. Death depends on the HP a hit finds, not the
  // HP it leaves: the hit that crosses zero spares the boss, and the next one, finding -60, kills
  // it.
  boss.HP = 100;
  boss.Damage(60, 3);
  EXPECT_EQ(label->Text, "40");
  boss.Damage(100, 3);  // past 0: the boss lives on, the label shows 0
  EXPECT_EQ(boss.HP, -60);
  EXPECT_EQ(label->Text, "0");
  EXPECT_TRUE(canvas.ActiveInHierarchy());
  EXPECT_EQ(f.bot->EnemyFollowers.size(), 1u);
  EXPECT_FALSE(boss.IsDestroying());
  boss.Damage(10, 0);  // the weapon class does not matter
  EXPECT_EQ(boss.HP, -70);
  EXPECT_EQ(label->Text, "0");
  EXPECT_FALSE(canvas.ActiveInHierarchy()) << "the label stays over the wreck";
  EXPECT_TRUE(o.ActiveSelf());                 // the wreck itself stays
  EXPECT_TRUE(f.bot->EnemyFollowers.empty());  // out of the list at once
  EXPECT_TRUE(boss.IsDestroying());
  EXPECT_FALSE(o.GetComponent<Collider>()->Enabled());
  EXPECT_EQ(f.Shakes(4, 4, 0.1f, 0.8f), 1);
  // A hit arriving later in the same frame only lowers the count: it dies once.
  boss.Damage(5, 1);
  EXPECT_EQ(boss.HP, -75);
  EXPECT_EQ(label->Text, "0");
  EXPECT_FALSE(canvas.ActiveInHierarchy());
  EXPECT_EQ(f.Shakes(4, 4, 0.1f, 0.8f), 1);
  // The Ref turns false once the object is destroyed, so it can be tested at the end, when the
  // plain reference o may no longer be used.
  Ref<SceneObject> gone(&o);
  f.Steps(1);
  EXPECT_EQ(o.GetComponent<TypeParam>(), nullptr);  // the boss component goes at once
  EXPECT_FALSE(canvas.ActiveInHierarchy());
  // With the frame above this makes 171 frames since the death, short of the 180 that 3 s take at
  // 60 frames per second. The next 20 bring it to 191, well past them.
  f.Steps(60 * 3 - 10);
  EXPECT_TRUE(gone);
  f.Steps(20);
  EXPECT_FALSE(gone);  // the object 3 s after the death
}

TYPED_TEST(BothBosses, NeitherMovesNorFiresBeforeTheStartThenRunsAtThePlayersSpeed) {
  for (const char* samples : {"none", "design"}) {
    SCOPED_TRACE(samples);
    BossField f(samples);
    f.Spawn("units/PlayerGunner", Vec3(0, 0, 0), false);
    TypeParam& boss = MakeKind<TypeParam>(f);
    const float z0 = boss.GetTransform().Position().z;
    // Two seconds with a player unit present and the start not given, so only the missing tap can
    // hold the boss back.
    f.Steps(120);
    EXPECT_EQ(boss.GetTransform().Position().z, z0);
    EXPECT_EQ(f.Live("rocket") + f.Live("missile"), 0);
    f.hud->GameStarted = true;
    // The time is read with no frame between it and the tap, so distance and time cover the same
    // 60 frames.
    const double t0 = f.engine->Now();
    f.Steps(60);
    const float speed = std::string(samples) == "design" ? 7 : 5;
    // About 5 or 7 units are expected after one second. The tolerance of 0.15 is a little more
    // than one frame of running at 7, which is 7 / 60 = 0.117.
    EXPECT_NEAR(boss.GetTransform().Position().z - z0, speed * (f.engine->Now() - t0), 0.15f);
    // It has fired: the twin turrets' shot or the rocket launch (the gunner's is "shot").
    EXPECT_GT(f.Events("sound", {{"clip", "explosion"}}) + f.Events("sound", {{"clip", "rocket"}}),
              0);
  }
}

TEST(BossTest, WithThePlayersArmyEmptyTheTwinTurretBossHoldsFireAndTheRocketBossDoesNot) {
  BossField f;
  Boss& boss = f.MakeBoss();
  Boss2& launcher = f.MakeBoss2(Vec3(-8, 0, 40));
  // At four volleys a second, the two seconds below leave room for about eight, so finding no
  // rocket is not a matter of waiting too briefly.
  boss.FireRate = 4;
  f.hud->GameStarted = true;
  f.Steps(120);
  EXPECT_EQ(f.Live("rocket"), 0);
  EXPECT_GT(f.Live("missile"), 0);
  (void)launcher;
}

TEST(BossTest, BothRocketsOfAVolleyGoToTheOnlyUnitOrAlwaysTheFirstOfTwo) {
  for (int units : {1, 2}) {
    SCOPED_TRACE(units);
    BossField f;
    SceneObject& first = f.Spawn("units/PlayerGunner", Vec3(-1, 0, 30), false);
    if (units == 2) f.Spawn("units/PlayerGunner", Vec3(1, 0, 30), false);
    Boss& boss = f.MakeBoss();
    // Twenty volleys give forty targets, so a random pick that could reach the second unit would
    // almost surely show itself. Fire is called directly, which needs no start tap.
    for (int volley = 0; volley < 20; ++volley) {
      boss.Fire();
      std::vector<Transform*> targets;
      f.engine->GetScene().ForEachObject([&](SceneObject& o) {
        if (auto* r = o.GetComponent<RPGrocket>()) {
          targets.push_back(r->Target.Get());
          EXPECT_EQ(r->from, 3);
          EXPECT_FALSE(r->OnFinish);
          EXPECT_EQ(o.Layer(), test::LayerNumber("Rock"));
          // Each volley's rockets are removed, and the frame run at the end of the loop completes
          // this, so the next count of 2 sees new rockets only.
          Destroy(&o);
        }
      });
      ASSERT_EQ(targets.size(), 2u);
      EXPECT_EQ(targets[0], &first.GetTransform());
      EXPECT_EQ(targets[1], &first.GetTransform());
      f.Steps(1);
    }
  }
}

TEST(BossTest, AfterTheFinishTheTwinTurretBossFiresTwoVolleysASecond) {
  BossField f;
  f.Spawn("units/PlayerGunner", Vec3(0, 0, 30), false);
  Boss& boss = f.MakeBoss();
  boss.FireRate = 0.5f;
  // A shot before the finish leaves the rate at 0.5. The rate is read again only after both
  // OnFinish and another Fire, so the test fixes the result of the pair, not which call changes
  // it.
  boss.Fire();
  EXPECT_EQ(boss.FireRate, 0.5f);
  boss.OnFinish(true);
  boss.Fire();
  EXPECT_EQ(boss.FireRate, 2);
}

TEST(BossTest, ARocketBossSalvoReleasesThreeMissilesOverOneAndAHalfSeconds) {
  BossField f;
  Boss2& boss = f.MakeBoss2();
  // A rate of 0.1 puts ten seconds between salvos, while only two are watched.
  boss.FireRate = 0.1f;  // one salvo in the time watched
  f.hud->GameStarted = true;
  std::vector<double> released;
  int seen = 0;
  for (int frame = 0; frame < 120; ++frame) {
    f.Steps(1);
    int now = f.Live("missile");
    // Each rise in the live count records the current time once per new missile. This relies on no
    // missile vanishing during the 120 frames, since a falling count would hide a later release.
    for (; seen < now; ++seen) released.push_back(f.engine->Now());
  }
  ASSERT_EQ(released.size(), 3u);
  const double t0 = released[0];
  // The second missile is due 0.2 to 0.5 s after the first and the third 0.5 to 1.5 s after it.
  // The 0.02 of slack covers one frame (1 / 60 = 0.017), because a release is noticed only at the
  // end of a frame.
  EXPECT_GE(released[1] - t0, 0.2 - 1e-3);
  EXPECT_LE(released[1] - t0, 0.5 + 0.02);
  EXPECT_GE(released[2] - t0, 0.5 - 1e-3);
  EXPECT_LE(released[2] - t0, 1.5 + 0.02);
}

TEST(BossTest, ARocketBossKilledMidSalvoReleasesNoMore) {
  BossField f;
  Boss2& boss = f.MakeBoss2();
  boss.FireRate = 0.1f;
  f.hud->GameStarted = true;
  // The first missile leaves in the first frame after the tap, so the kill below falls inside the
  // salvo. The other two would be due within 1.5 s, which the 120 frames that follow outlast.
  f.Steps(1);
  ASSERT_EQ(f.Live("missile"), 1);
  boss.HP = 0;
  boss.Damage(1, 1);
  f.Steps(120);
  EXPECT_EQ(f.Live("missile"), 1);
}

TEST(BossTest, DeadBossesThrowTheirTurretsOrLauncherUpAndSpinning) {
  BossField f;
  Boss& boss = f.MakeBoss();
  Boss2& launcher = f.MakeBoss2(Vec3(-8, 0, 50));
  // The parts are held by plain references because the death empties Tower1 and Tower2, as checked
  // below.
  Transform& t1 = *boss.Tower1;
  Transform& t2 = *boss.Tower2;
  Transform& tubes = launcher.RocketLauncher->GetTransform();
  const float y1 = t1.Position().y, y2 = t2.Position().y, y3 = tubes.Position().y;
  boss.HP = 0;
  boss.Damage(1, 3);
  launcher.HP = 0;
  launcher.Damage(1, 3);
  EXPECT_FALSE(boss.Tower1);
  EXPECT_FALSE(boss.Tower2);
  // A third of a second is enough for each part to have risen more than 0.3 while still in flight.
  f.Steps(20);
  for (Transform* part : {&t1, &t2, &tubes}) {
    ASSERT_NE(part->Owner().GetComponent<RigidBody>(), nullptr);
    EXPECT_NE(part->Owner().GetComponent<BoxCollider>(), nullptr);
    EXPECT_GT(glm::length(part->Owner().GetComponent<RigidBody>()->AngularVelocity()), 0.1f);
  }
  EXPECT_GT(t1.Position().y, y1 + 0.3f);
  EXPECT_GT(t2.Position().y, y2 + 0.3f);
  EXPECT_GT(tubes.Position().y, y3 + 0.3f);
}

TEST(BossTest, ABossKeepsTheLevelUndecidedUntilItDiesAndStopsAtTheFinish) {
  BossField f;
  f.Spawn("units/PlayerGunner", Vec3(0, 0, 0), false);
  SceneObject& line = f.Make("track/Finish", Vec3(0, 0, 30));
  Finish& finish = *line.GetComponent<Finish>();
  // The boss starts 3 units before the line and runs 5 a second, so 60 frames carry it in.
  Boss& boss = f.MakeBoss(Vec3(-8, 0, 27));
  f.hud->GameStarted = true;
  f.Steps(60);  // it runs into the finish trigger
  EXPECT_TRUE(boss.isFinish);
  const Vec3 place = finish.BOSSPos->Position();
  // The glide rests one step short of its place (about a twentieth of the way).
  EXPECT_LT(Distance(boss.GetTransform().Position(), place), 1.0f);
  // The dot product compares the boss's forward axis with +x, so a value near 1 means it has
  // turned to face sideways.
  EXPECT_NEAR(glm::dot(boss.GetTransform().Rotation() * Vec3(0, 0, 1), Vec3(1, 0, 0)), 1, 0.05f);
  const float z = boss.GetTransform().Position().z;
  finish.isFinish = true;  // the player's runner has arrived
  f.Steps(30);
  EXPECT_EQ(boss.GetTransform().Position().z, z);  // it runs no more
  EXPECT_EQ(finish.Decided(), Finish::Outcome::Undecided);
  boss.HP = 0;
  boss.Damage(1, 3);
  // The finish is given one frame after the death before its outcome is read.
  f.Steps(1);
  EXPECT_EQ(finish.Decided(), Finish::Outcome::Won);
}

}  // namespace
}  // namespace fm
