// Bodies at rest sleep, and what wakes them: forces big enough to move them, a touch from a
// moving body, losing what holds them up, being moved or given a velocity.
#include <functional>
#include <string>

#include "PhysicsFixture.h"

namespace fm::test {
namespace {

class SleepTest : public PhysicsTest {
 protected:
  static constexpr int kRestSteps =
      static_cast<int>(PhysicsWorld::kRestSeconds / Engine::kFixedDelta + 0.5f);

  // A unit box resting on the ground at x, 1 kg.
  RigidBody& Crate(const std::string& name, float x, float y = 0.5f) {
    SceneObject& o = Object(name, Vec3(x, y, 0));
    AddBox(o, Vec3(1));
    return AddBody(o);
  }
  // A ball in empty space without gravity: nothing but what the test does moves it.
  RigidBody& Floating(const std::string& name) {
    SceneObject& o = Object(name, Vec3(0, 5, 0));
    AddSphere(o, 0.5f);
    RigidBody& b = AddBody(o, 1, false);
    b.AngularDrag = 0;
    return b;
  }
  // Steps until the body sleeps, at most `limit`; the steps taken.
  int StepsToSleep(const RigidBody& b, int limit) {
    for (int n = 0; n < limit; ++n) {
      if (b.IsSleeping()) return n;
      PhysicsSteps(1);
    }
    return b.IsSleeping() ? limit : -1;
  }
};

TEST_F(SleepTest, ABodyAtRestSleepsAfterTheRestTimeAndStaysWhereItIs) {
  Ground();
  RigidBody& b = Crate("Crate", 0);
  PhysicsSteps(kRestSteps - 10);
  EXPECT_FALSE(b.IsSleeping()) << "not before the rest time";
  EXPECT_GE(StepsToSleep(b, 20), 0) << "asleep soon after it";
  EXPECT_EQ(World().Stats().SleepingBodies, 1);
  const Vec3 at = b.Position();
  PhysicsSteps(200);
  EXPECT_TRUE(b.IsSleeping());
  EXPECT_EQ(b.Position(), at);
  EXPECT_EQ(b.Velocity(), Vec3(0));
}

TEST_F(SleepTest, ABodyStillMovingStaysAwake) {
  // Sliding slowly along the ice, faster than the rest speed.
  RigidBody& b = Floating("Puck");
  b.SetVelocity(Vec3(PhysicsWorld::kRestSpeed * 3, 0, 0));
  PhysicsSteps(kRestSteps * 3);
  EXPECT_FALSE(b.IsSleeping());
  EXPECT_NEAR(b.Position().x, PhysicsWorld::kRestSpeed * 3 * kRestSteps * 3 * Engine::kFixedDelta,
              1e-2f);
}

struct PushCase {
  const char* name;
  std::function<void(RigidBody&)> push;
  bool wakes;
};

// Against the wake limits of 0.1 m/s and 0.1 rad/s, on a 1 kg ball (inertia 0.1 kg m^2).
TEST_F(SleepTest, ForcesWakeASleepingBodyOnlyWhenTheyWouldMoveIt) {
  const PushCase cases[] = {
      {"force of 2 N: 0.04 m/s", [](RigidBody& b) { b.AddForce(Vec3(2, 0, 0)); }, false},
      {"force of 10 N: 0.2 m/s", [](RigidBody& b) { b.AddForce(Vec3(10, 0, 0)); }, true},
      {"impulse of 0.05", [](RigidBody& b) { b.AddForce(Vec3(0, 0, 0.05f), ForceMode::Impulse); },
       false},
      {"impulse of 0.5", [](RigidBody& b) { b.AddForce(Vec3(0, 0, 0.5f), ForceMode::Impulse); },
       true},
      {"two small impulses adding up",
       [](RigidBody& b) {
         b.AddForce(Vec3(0.08f, 0, 0), ForceMode::Impulse);
         b.AddForce(Vec3(0.08f, 0, 0), ForceMode::Impulse);
       },
       true},
      {"velocity change of 0.3",
       [](RigidBody& b) { b.AddForce(Vec3(0, 0.3f, 0), ForceMode::VelocityChange); }, true},
      {"a big force added without wake",
       [](RigidBody& b) { b.AddForce(Vec3(500, 0, 0), ForceMode::Force, false); }, false},
      {"a blast", [](RigidBody& b) { b.AddExplosionForce(400, b.Position() + Vec3(0, -1, 0), 3); },
       true},
      {"a blast out of reach",
       [](RigidBody& b) { b.AddExplosionForce(400, b.Position() + Vec3(0, -5, 0), 3); }, false},
      {"torque impulse of 0.005: 0.05 rad/s",
       [](RigidBody& b) { b.AddTorque(Vec3(0, 0.005f, 0), ForceMode::Impulse); }, false},
      {"torque impulse of 0.05: 0.5 rad/s",
       [](RigidBody& b) { b.AddTorque(Vec3(0, 0.05f, 0), ForceMode::Impulse); }, true},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine.NewEmptyScene();
    RigidBody& b = Floating("Ball");
    ASSERT_GE(StepsToSleep(b, kRestSteps + 10), 0);
    const Vec3 at = b.Position();
    c.push(b);
    PhysicsSteps(1);
    EXPECT_EQ(!b.IsSleeping(), c.wakes);
    PhysicsSteps(5);
    if (c.wakes)
      EXPECT_GT(glm::length(b.Velocity()) + glm::length(b.AngularVelocity()), 0.05f);
    else
      EXPECT_EQ(b.Position(), at) << "a push that does not wake is dropped";
  }
}

// A push too small to wake the body, or added without wake, still acts in a step in which
// something else wakes it.
TEST_F(SleepTest, APushThatDoesNotWakeActsWhenTheBodyIsWokenInTheSameStep) {
  RigidBody& b = Floating("Ball");
  ASSERT_GE(StepsToSleep(b, kRestSteps + 10), 0);
  b.AddForce(Vec3(3, 0, 0), ForceMode::Impulse, false);
  b.AddForce(Vec3(0, 0, 0.05f), ForceMode::Impulse);
  b.WakeUp();
  PhysicsSteps(1);
  EXPECT_FALSE(b.IsSleeping());
  EXPECT_NEAR(b.Velocity().x, 3, 1e-4f);
  EXPECT_NEAR(b.Velocity().z, 0.05f, 1e-4f);
}

TEST_F(SleepTest, AMovingBodyThatRunsIntoASleeperWakesIt) {
  Ground();
  RigidBody& sleeper = Crate("Sleeper", 0);
  RigidBody& runner = Crate("Runner", -4);
  ASSERT_GE(StepsToSleep(sleeper, kRestSteps + 10), 0);
  ASSERT_TRUE(runner.IsSleeping());
  runner.SetVelocity(Vec3(8, 0, 0));
  EXPECT_FALSE(runner.IsSleeping()) << "a velocity wakes it at once";
  PhysicsSteps(40);
  EXPECT_GT(sleeper.Position().x, 0.5f) << "woken and pushed";
}

// A crate rests on a slab on the ground, static or a body; the slab leaves, the crate falls.
TEST_F(SleepTest, ASleeperWakesWhenWhatHoldsItUpLeaves) {
  for (bool slabIsABody : {false, true}) {
    SCOPED_TRACE(slabIsABody ? "a body" : "static");
    engine.NewEmptyScene();
    Ground();
    SceneObject& slab = Object("Slab", Vec3(0, 0.5f, 0));
    BoxCollider& shape = AddBox(slab, Vec3(3, 1, 3));
    if (slabIsABody) AddBody(slab, 20);
    RigidBody& bystander = Crate("Bystander", 10);
    RigidBody& crate = Crate("Crate", 0, 1.5f);
    ASSERT_GE(StepsToSleep(crate, kRestSteps + 20), 0);
    ASSERT_TRUE(bystander.IsSleeping());
    const float top = crate.Position().y;
    shape.SetEnabled(false);
    PhysicsSteps(40);
    EXPECT_LT(crate.Position().y, top - 0.8f) << "it fell";
    EXPECT_TRUE(bystander.IsSleeping()) << "what did not touch the slab sleeps on";
  }
}

TEST_F(SleepTest, MovingASleeperWakesItPuttingItBackWhereItIsDoesNot) {
  Ground();
  RigidBody& b = Crate("Crate", 0);
  b.FreezeRotationX = b.FreezeRotationY = b.FreezeRotationZ = true;
  ASSERT_GE(StepsToSleep(b, kRestSteps + 10), 0);
  Transform& t = b.GetTransform();
  t.SetPosition(t.Position());
  t.SetRotation(t.Rotation());
  PhysicsSteps(3);
  EXPECT_TRUE(b.IsSleeping()) << "set to the pose it has";
  // A turn under the wake limit (facing something that jitters) leaves it resting as it was.
  const Vec3 at = b.Position();
  for (float degrees : {0.1f, 0.2f, 0.1f}) {
    t.SetRotation(Euler(0, degrees, 0));
    PhysicsSteps(1);
  }
  EXPECT_TRUE(b.IsSleeping()) << "turned a little";
  EXPECT_EQ(b.Position(), at);
  t.SetRotation(Euler(0, 30, 0));
  PhysicsSteps(1);
  EXPECT_FALSE(b.IsSleeping()) << "turned";
  ASSERT_GE(StepsToSleep(b, kRestSteps + 10), 0);
  t.SetPosition(t.Position() + Vec3(0, 0, 2));
  PhysicsSteps(1);
  EXPECT_FALSE(b.IsSleeping()) << "moved";
  EXPECT_NEAR(b.Position().z, 2, 1e-3f);
}

// A fast swept ball leaves a contact of its sweep against a wall behind when it is removed
// between steps; the wall leaving next must not read it (asan catches a stale read).
TEST_F(SleepTest, ASolidLeavingWakesOnlyWhatStillTouchesIt) {
  Ground();
  RigidBody& sleeper = Crate("Sleeper", 10);
  ASSERT_GE(StepsToSleep(sleeper, kRestSteps + 10), 0);
  SceneObject& wall = Object("Wall", Vec3(0, 1, 3));
  BoxCollider& wallShape = AddBox(wall, Vec3(4, 2, 0.5f));
  SceneObject& ball = Object("Ball", Vec3(0, 1, 0));
  AddSphere(ball, 0.1f);
  RigidBody& shot = AddBody(ball, 0.1f, false);
  shot.ContinuousCollision = true;
  PhysicsSteps(1);
  shot.SetVelocity(Vec3(0, 0, 120));  // reaches the wall within the step
  PhysicsSteps(1);
  Destroy(&ball);
  engine.Step();  // the frame's end frees it
  wallShape.SetEnabled(false);
  PhysicsSteps(1);
  EXPECT_TRUE(sleeper.IsSleeping());
}

// A kinematic body standing still beside a crate lets it sleep; moving into it, it wakes
// and pushes it.
TEST_F(SleepTest, AKinematicBodyWakesWhatItTouchesOnlyWhileItMoves) {
  Ground();
  SceneObject& wall = Object("Wall", Vec3(-1, 1, 0));
  AddBox(wall, Vec3(1, 2, 4));
  RigidBody& wallBody = AddBody(wall);
  wallBody.IsKinematic = true;
  RigidBody& crate = Crate("Crate", 0.01f);
  ASSERT_GE(StepsToSleep(crate, kRestSteps + 20), 0) << "asleep against a still wall";
  for (int i = 0; i < 40; ++i) {
    wallBody.MovePosition(wallBody.Position() + Vec3(0.05f, 0, 0));
    engine.Step();
  }
  EXPECT_FALSE(crate.IsSleeping());
  EXPECT_GT(crate.Position().x, 1) << "pushed by the wall";
}

}  // namespace
}  // namespace fm::test
