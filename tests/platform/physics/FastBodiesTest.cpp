// Bodies with continuous collision are kept beside the broadphase's sweep: they still touch
// each other and every other kind of collider when moving too slowly to be swept, rays find
// them, and their pairs go with them when they leave.
#include <string>

#include "PhysicsFixture.h"

namespace fm::test {
namespace {

class FastBodiesTest : public PhysicsTest {
 protected:
  // A small sphere with continuous collision at `at`, moving at `velocity`, without gravity.
  SceneObject& Shot(const std::string& name, const Vec3& at, const Vec3& velocity) {
    SceneObject& o = Object(name, at);
    AddSphere(o, 0.1f);
    RigidBody& b = AddBody(o, 1, false);
    b.ContinuousCollision = true;
    b.SetVelocity(velocity);
    o.AddComponent<ContactLog>();
    return o;
  }
};

struct MeetCase {
  const char* name;
  bool fast, dynamic;  // the other side: with continuous collision; a body, else static
};

// At 1 m/s no sweep runs: the touch has to come from the broadphase's pair.
TEST_F(FastBodiesTest, SlowFastBodiesTouchWhatTheyMeet) {
  const MeetCase cases[] = {
      {"another fast body", true, true},
      {"a body", false, true},
      {"a static box", false, false},
  };
  for (const MeetCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine.NewEmptyScene();
    SceneObject& shot = Shot("Shot", Vec3(-0.6f, 1, 0), Vec3(1, 0, 0));
    SceneObject* other = nullptr;
    if (c.fast) {
      other = &Shot("Other", Vec3(0, 1, 0), Vec3(0));
    } else {
      other = &Object("Other", Vec3(0, 1, 0));
      AddBox(*other, Vec3(0.4f));
      if (c.dynamic) AddBody(*other, 1, false);
      other->AddComponent<ContactLog>();
    }
    PhysicsSteps(60);
    EXPECT_EQ(shot.GetComponent<ContactLog>()->Count("Other", false), 1);
    EXPECT_EQ(other->GetComponent<ContactLog>()->Count("Shot", false), 1);
    // Against its surface, not into or through it.
    EXPECT_LT(shot.GetTransform().Position().x, other->GetTransform().Position().x - 0.18f);
  }
}

// A shot that leaves takes its pairs along: the one after it at the same place touches anew,
// and so does the first once it comes back.
TEST_F(FastBodiesTest, PairsGoWithTheShotThatLeaves) {
  Ground(0);
  SceneObject& first = Shot("First", Vec3(0, 0.1f, 0), Vec3(0));
  PhysicsSteps(3);
  EXPECT_EQ(first.GetComponent<ContactLog>()->Count("Ground", false), 1);
  Destroy(&first);
  PhysicsSteps(3);
  SceneObject& second = Shot("Second", Vec3(0, 0.1f, 0), Vec3(0));
  PhysicsSteps(3);
  EXPECT_EQ(second.GetComponent<ContactLog>()->Count("Ground", false), 1);
  second.SetActive(false);
  PhysicsSteps(3);
  second.SetActive(true);
  PhysicsSteps(3);
  EXPECT_EQ(second.GetComponent<ContactLog>()->Count("Ground", false), 2);
}

// What a resting shot touches leaves the world, and in the same frame something new takes its
// place (and the slot and id it had): the shot touches the newcomer anew, as a pair kept from
// before would not.
TEST_F(FastBodiesTest, ANewcomerInTheLeaversPlaceIsTouchedAnew) {
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "a fast body made later" : "a static box");
    engine.NewEmptyScene();
    SceneObject& shot = Shot("Shot", Vec3(0, 1, 0), Vec3(0));
    auto make = [&](const std::string& name) -> SceneObject& {
      if (fast) return Shot(name, Vec3(0.15f, 1, 0), Vec3(0));
      SceneObject& box = Object(name, Vec3(0.3f, 1, 0));
      AddBox(box, Vec3(0.4f));
      return box;
    };
    SceneObject& leaver = make("Leaver");
    PhysicsSteps(3);
    auto& log = *shot.GetComponent<ContactLog>();
    ASSERT_EQ(log.Count("Leaver", false), 1);
    leaver.SetActive(false);
    make("Newcomer");
    PhysicsSteps(3);
    EXPECT_EQ(log.Count("Newcomer", false), 1);
  }
}

TEST_F(FastBodiesTest, RaysAndSweepsFindFastBodies) {
  SceneObject& resting = Shot("Resting", Vec3(3, 1, 0), Vec3(0));
  resting.GetComponent<RigidBody>()->Mass = 1000;
  PhysicsSteps(2);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 1, 0), Vec3(1, 0, 0), hit));
  EXPECT_EQ(&hit.Hit->Owner(), &resting);
  EXPECT_NEAR(hit.Distance, 2.9f, 1e-3f);
  // A fast shot swept into the resting one, far enough in one step to pass it.
  SceneObject& shot = Shot("Shot", Vec3(1, 1, 0), Vec3(240, 0, 0));
  PhysicsSteps(2);
  EXPECT_EQ(shot.GetComponent<ContactLog>()->Count("Resting", false), 1);
  EXPECT_LT(shot.GetTransform().Position().x, resting.GetTransform().Position().x - 0.15f)
      << "not through it";
}

}  // namespace
}  // namespace fm::test
