// An army gathered at its point comes to rest and sleeps; it holds its places, follows the
// point when it moves, wakes when something runs into it and scatters in a blast.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "camera/FollowTarget.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/RigidBody.h"
#include "projectiles/Blast.h"
#include "support/BattleFixture.h"

namespace fm::test {
namespace {

constexpr int kUnits = 60;
constexpr int kLimit = 60 * 20;  // frames any wait below gives up after

class ArmyRestTest : public ::testing::Test {
 protected:
  ArmyRestTest() {
    gather = battle.player->FollowerSpawnPoint.Get();
    const Vec3 centre = gather->Position();
    // A loose square around the point, as a gate drops new units.
    const int side = static_cast<int>(std::ceil(std::sqrt(kUnits)));
    for (int i = 0; i < kUnits; ++i) {
      const Vec3 at = centre + Vec3((i % side - side / 2) * 0.7f, 0, (i / side - side / 2) * 0.7f);
      SceneObject& u = battle.Spawn(i % 2 ? "units/PlayerRPG" : "units/PlayerGunner", at, false);
      u.GetComponent<FollowTarget>()->TargetToFollow = gather;
      bodies.push_back(u.GetComponent<RigidBody>());
    }
  }

  // Frames until `done` holds, at most kLimit; -1 when it never does.
  int FramesUntil(const std::function<bool()>& done) {
    for (int n = 0; n <= kLimit; ++n) {
      if (done()) return n;
      battle.Steps(1);
    }
    return -1;
  }
  int Asleep() const {
    return static_cast<int>(
        std::count_if(bodies.begin(), bodies.end(), [](RigidBody* b) { return b->IsSleeping(); }));
  }
  int UntilAllAsleep() {
    return FramesUntil([&] { return Asleep() == kUnits; });
  }
  std::vector<Vec3> Places() const {
    std::vector<Vec3> out;
    for (RigidBody* b : bodies) out.push_back(b->Position());
    return out;
  }
  Vec3 Mean() const {
    Vec3 sum(0);
    for (RigidBody* b : bodies) sum += b->Position();
    return sum / static_cast<float>(bodies.size());
  }
  // The furthest any unit stands from the point, along the ground.
  float Spread(const Vec3& point) const {
    float far = 0;
    for (RigidBody* b : bodies) {
      Vec3 d = b->Position() - point;
      far = std::max(far, std::hypot(d.x, d.z));
    }
    return far;
  }

  Battle battle;
  Transform* gather = nullptr;
  std::vector<RigidBody*> bodies;
};

// Sixty units take about 1.7 m around the point, packed; they stand on the ground.
TEST_F(ArmyRestTest, AnArmyAtItsPointFallsAsleepAndHoldsItsPlaces) {
  ASSERT_GE(UntilAllAsleep(), 0);
  EXPECT_LT(Spread(gather->Position()), 2.5f);
  for (RigidBody* b : bodies) EXPECT_LT(b->Position().y, 0.6f) << "on the ground";
  const std::vector<Vec3> held = Places();
  battle.Steps(300);
  EXPECT_EQ(Places(), held);
  EXPECT_EQ(Asleep(), kUnits);
}

// The runner stands 2.2 m before its army's point, as in the game: standing still, it does
// not keep the units it touches awake.
TEST_F(ArmyRestTest, ARunnerStandingBesideItsArmyLetsItSleep) {
  SceneObject& runner = CreateObject("Runner");
  runner.GetTransform().SetPosition(gather->Position() + Vec3(0, 0, 2.2f));
  runner.AddComponent<RigidBody>().IsKinematic = true;
  auto& box = runner.AddComponent<BoxCollider>();
  box.Center = Vec3(0, 0.8f, 0);
  box.Size = Vec3(1, 1.6f, 1);
  EXPECT_GE(UntilAllAsleep(), 0);
}

TEST_F(ArmyRestTest, ASleepingArmyFollowsItsPointWhenItMovesAway) {
  ASSERT_GE(UntilAllAsleep(), 0);
  const Vec3 before = Mean();
  // A nudge under the wake distance leaves it asleep.
  gather->SetPosition(gather->Position() + Vec3(0, 0, FollowTarget::kMoved / 2));
  battle.Steps(10);
  EXPECT_EQ(Asleep(), kUnits);
  gather->SetPosition(gather->Position() + Vec3(0, 0, 5));
  EXPECT_GE(FramesUntil([&] { return Asleep() == 0; }), 0) << "all woken";
  EXPECT_GE(FramesUntil([&] { return Mean().z - before.z > 4.5f; }), 0) << "and gathered there";
  EXPECT_GE(UntilAllAsleep(), 0) << "at rest again";
  EXPECT_LT(Spread(gather->Position()), 2.5f);
}

// A box slides into the side of the resting army.
TEST_F(ArmyRestTest, ASleepingArmyWakesWhenSomethingRunsIntoIt) {
  ASSERT_GE(UntilAllAsleep(), 0);
  const std::vector<Vec3> held = Places();
  SceneObject& crate = CreateObject("Crate");
  crate.GetTransform().SetPosition(gather->Position() + Vec3(-8, 0.5f, 0));
  crate.AddComponent<BoxCollider>();
  RigidBody& body = crate.AddComponent<RigidBody>();
  body.Mass = 10;
  battle.Steps(1);
  body.SetVelocity(Vec3(12, 0, 0));
  battle.Steps(60);
  const std::vector<Vec3> now = Places();
  int moved = 0;
  for (std::size_t i = 0; i < now.size(); ++i) moved += glm::length(now[i] - held[i]) > 0.05f;
  EXPECT_GT(moved, 3) << "woken and shoved";
}

// A blast of 1.5 m at the army's heart: whatever it reaches wakes, and is thrown outward,
// the nearest furthest.
TEST_F(ArmyRestTest, ABlastScattersASleepingArmy) {
  ASSERT_GE(UntilAllAsleep(), 0);
  const Vec3 centre = gather->Position();
  const std::vector<Vec3> held = Places();
  ExplodeAround(centre, 1.5f, 2000, 0, 0, DamageCause::Blast);
  battle.Steps(2);  // the next frame's physics step
  std::vector<std::size_t> reached;
  for (std::size_t i = 0; i < held.size(); ++i)
    if (glm::length(held[i] - centre) <= 1.5f) reached.push_back(i);
  ASSERT_GT(reached.size(), 10u);
  for (std::size_t i : reached) EXPECT_FALSE(bodies[i]->IsSleeping());
  battle.Steps(8);
  float outward = 0;
  for (std::size_t i : reached) {
    const float was = glm::length(held[i] - centre),
                now = glm::length(bodies[i]->Position() - centre);
    outward += now - was;
    if (was < 0.4f) {
      EXPECT_GT(now, 1.5f) << "from the middle, thrown clear";
    }
  }
  EXPECT_GT(outward / static_cast<float>(reached.size()), 0.3f);
}

}  // namespace
}  // namespace fm::test
