// The player's crowd fires back: each shot and grenade goes at the nearest rival follower in
// range, and lands on it.
#include <gtest/gtest.h>

#include <optional>

#include "crowd/CrowdOps.h"
#include "crowd/EnemyFollower.h"
#include "crowd/Follower.h"
#include "game/crowd/CrowdFixture.h"
#include "platform/physics/RigidBody.h"
#include "projectiles/Bullet.h"
#include "projectiles/Grenade.h"

namespace fm {
namespace {

class CrowdFireTest : public test::CrowdTrack {
 protected:
  // One player follower standing still at kAt, clear of the leaders, firing only when told.
  const Vec3 kAt{2, 0, -6};
  CrowdFireTest() {
    player->SpawnFollower(1);
    shooter = player->followers[0].Get();
    shooter->TargetToFollow = nullptr;
    shooter->timer = 1e9f;
    shooter->Range = 10;
    shooter->GetComponent<RigidBody>()->IsKinematic = true;
    shooter->GetTransform().SetPosition(kAt);
    engine.Step();
  }
  // Rival followers standing still at those offsets from the shooter (kinematic, no pull, no
  // throws).
  std::vector<EnemyFollower*> Rivals(const std::vector<Vec3>& offsets) {
    std::vector<Vec3> at;
    for (const Vec3& d : offsets) at.push_back(kAt + d);
    brain->DestroyFollower(1000);
    brain->SpawnFollower(static_cast<int>(at.size()));
    std::vector<EnemyFollower*> made;
    for (std::size_t i = 0; i < at.size(); ++i) {
      EnemyFollower* e = brain->EnemyFollowers[i].Get();
      e->TargetToFollow = nullptr;
      e->timer = 1e9f;
      e->GetComponent<RigidBody>()->IsKinematic = true;
      e->GetTransform().SetPosition(at[i]);
      made.push_back(e);
    }
    engine.Step();  // started
    return made;
  }
  template <class T>
  std::vector<T*> Made() {
    return crowd::FindAll<T>();
  }
  Follower* shooter;
};

TEST_F(CrowdFireTest, AimsAtTheNearestLivingRivalInRangeAndHoldsFireOtherwise) {
  struct Case {
    const char* what;
    std::vector<Vec3> rivals;
    int fallen;              // index of a rival that has just died, -1 for none
    std::optional<int> aim;  // index of the rival aimed at; none: no shot at all
  } cases[] = {
      {"one in range", {{-6, 0, 2}}, -1, 0},
      {"the nearer of two, not the first listed", {{-8, 0, 0}, {-5, 0, 3}}, -1, 1},
      {"out of range", {{-10.5f, 0, 0}}, -1, std::nullopt},
      {"just inside", {{-6, 0, 7.9f}}, -1, 0},
      {"just outside", {{-6, 0, 8.1f}}, -1, std::nullopt},
      {"in range behind and above", {{-3, 4, -6}}, -1, 0},
      {"the nearest has fallen: the next", {{-3, 0, 0}, {-7, 0, 0}}, 0, 1},
      {"the only one in range has fallen", {{-3, 0, 0}, {-11, 0, 0}}, 0, std::nullopt},
      {"nobody", {}, -1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<EnemyFollower*> rivals = Rivals(c.rivals);
    std::vector<Ref<EnemyFollower>> alive(rivals.begin(), rivals.end());
    if (c.fallen >= 0) rivals[c.fallen]->Damage(rivals[c.fallen]->Health, 1);
    const Transform* expected = c.aim ? &alive[*c.aim]->GetTransform() : nullptr;
    EXPECT_EQ(shooter->NearestInRange() ? &shooter->NearestInRange()->GetTransform() : nullptr,
              expected);

    shooter->animator->ResetTrigger("shoot");
    shooter->GunFire();
    std::vector<Bullet*> bullets = Made<Bullet>();
    ASSERT_EQ(bullets.size(), c.aim ? 1u : 0u);
    EXPECT_EQ(shooter->animator->IsTriggerSet("shoot"), c.aim.has_value());
    if (c.aim) {
      EXPECT_EQ(bullets[0]->Target.Get(), expected);
    }

    shooter->ThrowGrenade();
    std::vector<Grenade*> grenades = Made<Grenade>();
    ASSERT_EQ(grenades.size(), c.aim ? 1u : 0u);
    if (c.aim) {
      EXPECT_EQ(grenades[0]->Target.Get(), expected);
    }

    for (Bullet* b : bullets) Destroy(&b->Owner());
    for (Grenade* g : grenades) Destroy(&g->Owner());
    engine.Step();
  }
}

TEST_F(CrowdFireTest, TheFinishShotAimsTooAndStillFacesTheRivalsAndIdles) {
  shooter->OnFinis = true;
  shooter->ReloadTime = 7;
  Rivals({{-4, 0, 0}});
  shooter->GunFire();
  std::vector<Bullet*> bullets = Made<Bullet>();
  ASSERT_EQ(bullets.size(), 1u);
  EXPECT_EQ(bullets[0]->Target.Get(), &brain->EnemyFollowers[0]->GetTransform());
  EXPECT_TRUE(bullets[0]->OnFinish);
  EXPECT_FLOAT_EQ(shooter->ReloadTime, Follower::kFinishReloadTime);
  EXPECT_TRUE(shooter->animator->IsTriggerSet("idle"));
}

// A rival across the lanes running at the crowd's pace (5 m/s, which the shots' leads are
// made for), or standing still at the finish line.
TEST_F(CrowdFireTest, ShotsAndGrenadesLandOnTheRivalAimedAt) {
  struct Case {
    const char* what;
    bool grenade;
    bool finish;
    Vec3 at;
    float speedZ;
  } cases[] = {
      {"bullet, running", false, false, {-7, 0, 0}, 5},
      {"bullet, at the finish", false, true, {-4, 0, 0}, 0},
      {"grenade, running", true, false, {-7, 0, 0}, 5},
      {"grenade, at the finish", true, true, {-4, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shooter->OnFinis = c.finish;
    // The one aimed at, and a farther one beside it that nothing should touch.
    std::vector<EnemyFollower*> rivals = Rivals({c.at, c.at + Vec3(-2.5f, 0, 0)});
    Ref<EnemyFollower> target = rivals[0], bystander = rivals[1];
    const int health = target->Health;
    if (c.grenade)
      shooter->ThrowGrenade();
    else
      shooter->GunFire();
    const int damage = c.grenade ? Made<Grenade>().at(0)->Damage : Made<Bullet>().at(0)->Damage;
    for (int i = 0; i < 120 && target && target->Health == health; ++i) {
      for (EnemyFollower* e : {target.Get(), bystander.Get()}) {
        Transform& t = e->GetTransform();
        t.SetPosition(t.Position() + Vec3(0, 0, c.speedZ * Time::Delta()));
      }
      engine.Step();
    }
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Health, health - damage);
    ASSERT_TRUE(bystander);
    EXPECT_EQ(bystander->Health, health);
    Steps(60);  // the shot is spent: one hit only
    EXPECT_EQ(target->Health, health - damage);
  }
}

}  // namespace
}  // namespace fm
