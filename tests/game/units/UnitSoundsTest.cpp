// The sounds of units being hit and dying: heard for either army's infantry, vehicles and
// bosses, at most one of each kind per sound gap however many land in it, and traced like
// every other clip with the sound off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "army/PlayerMilitary.h"
#include "platform/audio/Audio.h"
#include "projectiles/Blast.h"
#include "support/BattleFixture.h"
#include "units/Boss.h"
#include "units/Car.h"
#include "units/Helicopter.h"
#include "units/IDamageble.h"
#include "units/IShootble.h"
#include "units/Infantry.h"
#include "units/Tank.h"

namespace fm {
namespace {

// Frames of 1/60 s: more than the gap, and less (neither near it).
constexpr int kPastTheGap = 7, kInsideTheGap = 5;
static_assert(kPastTheGap / 60.0f > PlayerMilitary::kShotSoundGap);
static_assert(kInsideTheGap / 60.0f < PlayerMilitary::kShotSoundGap);

struct SoundField : test::Battle {
  SoundField() { Steps(kPastTheGap); }
  ~SoundField() { Audio::SetListenerVolume(1); }
  // A unit that never fires, so the only hits are the test's.
  SceneObject& Unit(const std::string& name, Vec3 at, bool rival) {
    SceneObject& o = name.starts_with("bosses/") ? Make(name, at) : Spawn(name, at, rival);
    if (auto* i = dynamic_cast<Infantry*>(o.GetComponent<IShootble>())) i->timer = 1e9f;
    if (auto* t = o.GetComponent<Tank>()) t->timer = 1e9f;
    if (auto* c = o.GetComponent<Car>()) c->timer = 1e9f;
    if (auto* h = o.GetComponent<Helicopter>()) h->timer = 1e9f;
    units.push_back(&o);
    return o;
  }
  // Both armies' kinds, a boss among them.
  void Muster() {
    const char* kinds[] = {"units/PlayerGunner", "units/EnemyRPG", "units/PlayerTank",
                           "units/EnemyCar", "units/EnemyHelicopter"};
    float x = 0;
    for (std::string k : kinds)
      Unit(k, Vec3(x += 6, k.ends_with("Helicopter") ? 3 : 0, 20), k.starts_with("units/Enemy"));
    Unit("bosses/Boss", Vec3(-8, 0, 30), true);
    Steps(1);
  }
  // One light hit on every live unit, `rounds` times over: no unit dies of them (a hit of no
  // weapon class costs a vehicle nothing, but lands all the same).
  void HitAll(int rounds) {
    for (int r = 0; r < rounds; ++r)
      for (Ref<SceneObject>& u : units)
        if (u)
          if (auto* d = u->GetComponent<IDamageble>()) d->Damage(1, 0);
  }
  int Sounds(const char* clip) const { return Events("sound", {{"clip", clip}}); }
  std::vector<Ref<SceneObject>> units;
};

TEST(UnitSoundsTest, HitsAndDeathsSoundOncePerGapEachWithTheSoundOnOrOff) {
  for (float volume : {1.0f, 0.0f}) {
    SCOPED_TRACE(volume);
    SoundField f;
    Audio::SetListenerVolume(volume);
    f.Muster();
    ASSERT_EQ(f.Sounds("hit"), 0);
    f.HitAll(20);  // 120 hits in one frame
    EXPECT_EQ(f.Sounds("hit"), 1);
    f.Steps(kInsideTheGap);
    f.HitAll(20);  // still inside the gap: dropped, not delayed
    EXPECT_EQ(f.Sounds("hit"), 1);
    f.Steps(kPastTheGap - kInsideTheGap);
    f.HitAll(1);
    EXPECT_EQ(f.Sounds("hit"), 2);
    EXPECT_EQ(f.Sounds("death"), 0);  // hits that kill nobody

    // Three deaths in one frame, of both sides: one death sound, and the killing hits sound.
    f.Steps(kPastTheGap);
    for (int i : {0, 1, 3}) f.units[i]->GetComponent<IDamageble>()->Damage(100000, 3);
    EXPECT_EQ(f.Events("kill"), 3);
    EXPECT_EQ(f.Sounds("death"), 1);
    EXPECT_EQ(f.Sounds("hit"), 3);
    // A blast over the bodies in the gap: no more of either.
    f.Steps(1);
    for (int i : {0, 1, 3})
      Explode(Blast{.Centre = f.units[i]->GetTransform().Position(),
                    .Radius = 1,
                    .Damage = 100000,
                    .From = 3});
    f.Steps(kPastTheGap);
    EXPECT_EQ(f.Sounds("hit"), 3);
    EXPECT_EQ(f.Sounds("death"), 1);

    // The next death, past the gap, sounds again: the boss (at 0, the next hit kills it).
    f.units[5]->GetComponent<IArmyUnit>()->SetHP(0);
    f.units[5]->GetComponent<IDamageble>()->Damage(1, 3);
    EXPECT_EQ(f.Sounds("death"), 2);
    EXPECT_EQ(f.Sounds("hit"), 4);
    // A death with no hit (off the field) sounds too, after its gap.
    f.Steps(kPastTheGap);
    f.units[2]->GetTransform().SetPosition(Vec3(0, -5, 20));
    f.Steps(1);
    EXPECT_EQ(f.Events("kill"), 5);
    EXPECT_EQ(f.Sounds("death"), 3);
    EXPECT_EQ(f.Sounds("hit"), 4);
    EXPECT_EQ(f.Errors(), 0);
  }
}

TEST(UnitSoundsTest, AnArmyWithoutTheClipsIsQuietAndTheLastDeathStillSounds) {
  {
    SoundField f;
    f.player->UnitHit = {};
    f.player->UnitDeath = {};
    f.Muster();
    f.HitAll(1);
    f.units[0]->GetComponent<IDamageble>()->Damage(100000, 3);
    EXPECT_EQ(f.Events("kill"), 1);
    EXPECT_EQ(f.Sounds("hit") + f.Sounds("death"), 0);
    EXPECT_EQ(f.log.Count(LogLevel::Warning, {}), 0) << "a play without a clip";
  }
  {
    // The rival's only unit dies: its list is empty by then, which silences shots, not this.
    SoundField f;
    SceneObject& last = f.Unit("units/EnemyGunner", Vec3(0, 0, 20), true);
    f.Steps(1);
    last.GetComponent<IDamageble>()->Damage(100000, 1);
    EXPECT_TRUE(f.bot->EnemyFollowers.empty());
    EXPECT_EQ(f.Sounds("death"), 1);
  }
}

}  // namespace
}  // namespace fm
