// OverlapSphere and Raycast: exact shapes, every layer, up to date with moved transforms.
#include "PhysicsFixture.h"

namespace fm::test {
namespace {

class QueriesTest : public PhysicsTest {};

struct OverlapCase {
  const char* name;
  int shape;  // 0 sphere, 1 box, 2 capsule
  Vec3 size;  // box size, or (radius, height, direction)
  Vec3 scale;
  Quat rotation;
  Vec3 center;
  Vec3 queryCentre;       // relative to the object
  float surfaceDistance;  // from queryCentre to the shape
};

// Each shape is probed by a sphere just short of its surface and one just reaching it.
TEST_F(QueriesTest, OverlapSphereFindsShapesWhoseSurfaceReachesTheSphere) {
  const float r3 = std::sqrt(3.0f);
  const OverlapCase cases[] = {
      {"sphere", 0, Vec3(0.5f), Vec3(1), kIdentity, Vec3(0), Vec3(2, 0, 0), 1.5f},
      {"sphere scaled by its widest axis", 0, Vec3(0.5f), Vec3(1, 2, 0.5f), kIdentity, Vec3(0),
       Vec3(0, 0, 3), 2.0f},
      {"box face", 1, Vec3(1, 2, 3), Vec3(1), kIdentity, Vec3(0), Vec3(0, 0, 4), 2.5f},
      // A margin-rounded corner would sit about 3 cm further away.
      {"box corner", 1, Vec3(1), Vec3(1), kIdentity, Vec3(0), Vec3(1.5f), r3},
      {"turned box edge", 1, Vec3(1), Vec3(1), Euler(0, 45, 0), Vec3(0), Vec3(2, 0, 0),
       2 - std::sqrt(0.5f)},
      {"scaled box", 1, Vec3(1), Vec3(3, 1, 1), kIdentity, Vec3(0), Vec3(3, 0, 0), 1.5f},
      {"box off centre", 1, Vec3(1), Vec3(1), kIdentity, Vec3(0, 2, 0), Vec3(0, 4, 0), 1.5f},
      {"capsule cap", 2, Vec3(0.5f, 2, 1), Vec3(1), kIdentity, Vec3(0), Vec3(0, 3, 0), 2.0f},
      {"capsule side", 2, Vec3(0.5f, 2, 1), Vec3(1), kIdentity, Vec3(0), Vec3(2, 0.5f, 0), 1.5f},
      {"capsule along z", 2, Vec3(0.25f, 3, 2), Vec3(1), kIdentity, Vec3(0), Vec3(0, 0, 3), 1.5f},
      {"capsule scaled", 2, Vec3(0.5f, 2, 1), Vec3(2, 1, 1), kIdentity, Vec3(0), Vec3(3, 0, 0),
       2.0f},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine.NewEmptyScene();
    const Vec3 at(5, 1, -3);
    SceneObject& o = Object(c.name, at);
    o.GetTransform().SetRotation(c.rotation);
    o.GetTransform().SetLocalScale(c.scale);
    Collider* col = nullptr;
    if (c.shape == 0) col = &AddSphere(o, c.size.x);
    if (c.shape == 1) col = &AddBox(o, c.size);
    if (c.shape == 2) col = &AddCapsule(o, c.size.x, c.size.y, static_cast<int>(c.size.z));
    col->Center = c.center;
    const Vec3 q = at + c.queryCentre;
    EXPECT_TRUE(Physics::OverlapSphere(q, c.surfaceDistance - 0.005f).empty());
    auto found = Physics::OverlapSphere(q, c.surfaceDistance + 0.005f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], col);
    // A shape containing the whole sphere is found too.
    EXPECT_EQ(Physics::OverlapSphere(at + c.center * c.scale, 0.01f).size(), 1u);
  }
}

TEST_F(QueriesTest, OverlapSphereSeesEveryLayerAndTriggersInCreationOrder) {
  std::vector<Collider*> made;
  const char* layers[] = {"UI", "Bullet", "Default", "Gate"};
  for (int i = 0; i < 4; ++i) {
    SceneObject& o = Object(std::string("C") + std::to_string(i), Vec3(i * 0.2f, 0, 0));
    o.SetLayer(engine.GetContent().LayerIndex(layers[i]));
    made.push_back(i % 2 ? static_cast<Collider*>(&AddSphere(o, 0.3f, true))
                         : static_cast<Collider*>(&AddBox(o, Vec3(0.5f))));
  }
  SceneObject& far = Object("Far", Vec3(10, 0, 0));
  AddSphere(far, 0.5f);
  EXPECT_EQ(Physics::OverlapSphere(Vec3(0.3f, 0, 0), 1), made);
  // Taken out and put back, a collider goes to the end of the order.
  made[1]->SetEnabled(false);
  made[1]->SetEnabled(true);
  std::vector<Collider*> expected{made[0], made[2], made[3], made[1]};
  EXPECT_EQ(Physics::OverlapSphere(Vec3(0.3f, 0, 0), 1), expected);
}

TEST_F(QueriesTest, QueriesSeeTransformsMovedSinceTheLastStep) {
  SceneObject& a = Object("A", Vec3(0));
  AddBox(a, Vec3(1));
  SceneObject& b = Object("B", Vec3(20, 0, 0));
  AddSphere(b, 0.5f);
  AddBody(b, 1, false);
  PhysicsSteps(2);
  a.GetTransform().SetPosition(Vec3(0, 0, 30));
  b.GetTransform().SetPosition(Vec3(0, 0, -30));
  EXPECT_TRUE(Physics::OverlapSphere(Vec3(0), 1).empty());
  EXPECT_EQ(Physics::OverlapSphere(Vec3(0, 0, 30), 0.1f).size(), 1u);
  EXPECT_EQ(Physics::OverlapSphere(Vec3(0, 0, -30), 0.1f).size(), 1u);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 0, 10), Vec3(0, 0, 1), hit));
  EXPECT_EQ(&hit.Hit->Owner(), &a);
  EXPECT_NEAR(hit.Distance, 19.5f, 1e-3f);
  EXPECT_NEAR(hit.Point.z, 29.5f, 1e-3f);
  EXPECT_NEAR(hit.Normal.z, -1, 1e-3f);
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 0, 10), Vec3(0, 0, -1), hit));
  EXPECT_EQ(&hit.Hit->Owner(), &b);
}

// A query right after another (which had the world up to date) still sees a collider moved
// since: by its own transform, a parent's, or a parent it was given after the first query;
// and one switched on since.
TEST_F(QueriesTest, AQuerySeesWhatMovedSinceTheQueryBefore) {
  enum Move { Itself, ItsParent, ANewParent, SwitchedOn };
  for (Move move : {Itself, ItsParent, ANewParent, SwitchedOn}) {
    SCOPED_TRACE(move);
    engine.NewEmptyScene();
    SceneObject& holder = Object("Holder", Vec3(0));
    SceneObject& other = Object("Other", Vec3(0));
    SceneObject& ball = Object("Ball", Vec3(0));
    ball.GetTransform().SetParent(&holder.GetTransform());
    auto& sphere = AddSphere(ball, 0.5f);
    PhysicsSteps(1);
    const Vec3 away(0, 0, 20);
    if (move == ANewParent) {
      ball.GetTransform().SetParent(&other.GetTransform());
      ASSERT_EQ(Physics::OverlapSphere(Vec3(0), 0.1f).size(), 1u);
    }
    if (move == SwitchedOn) {
      sphere.SetEnabled(false);
      ASSERT_TRUE(Physics::OverlapSphere(away, 0.1f).empty());
      ball.GetTransform().SetPosition(away);
      ASSERT_TRUE(Physics::OverlapSphere(away, 0.1f).empty());
      sphere.SetEnabled(true);
    } else {
      ASSERT_EQ(Physics::OverlapSphere(Vec3(0), 0.1f).size(), 1u);
      if (move == Itself) ball.GetTransform().SetPosition(away);
      if (move == ItsParent) holder.GetTransform().SetPosition(away);
      if (move == ANewParent) other.GetTransform().SetPosition(away);
      EXPECT_TRUE(Physics::OverlapSphere(Vec3(0), 0.1f).empty());
    }
    EXPECT_EQ(Physics::OverlapSphere(away, 0.1f).size(), 1u);
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast(away + Vec3(0, 5, 0), Vec3(0, -1, 0), hit));
  }
}

// Fields edited in place come in at the next step, or at once with SyncTransforms.
TEST_F(QueriesTest, FieldsEditedInPlaceComeInWithTheStepOrSyncTransforms) {
  for (bool step : {true, false}) {
    SCOPED_TRACE(step ? "a step" : "SyncTransforms");
    engine.NewEmptyScene();
    SceneObject& ball = Object("Ball", Vec3(0));
    auto& sphere = AddSphere(ball, 0.5f);
    PhysicsSteps(1);
    ASSERT_TRUE(Physics::OverlapSphere(Vec3(2, 0, 0), 0.1f).empty());
    sphere.Radius = 2;
    if (step)
      PhysicsSteps(1);
    else
      World().SyncTransforms();
    EXPECT_EQ(Physics::OverlapSphere(Vec3(2, 0, 0), 0.1f).size(), 1u);
  }
}

TEST_F(QueriesTest, RaycastSkipsTriggersAndMaskedLayersUnlessAsked) {
  const int gate = engine.GetContent().LayerIndex("Gate");
  SceneObject& sensor = Object("Sensor", Vec3(0, 0, 2));
  AddBox(sensor, Vec3(2, 2, 0.2f), true);
  SceneObject& wall = Object("Wall", Vec3(0, 0, 5));
  wall.SetLayer(gate);
  AddBox(wall, Vec3(2, 2, 0.2f));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), hit));
  EXPECT_EQ(&hit.Hit->Owner(), &wall);
  ASSERT_TRUE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), hit, 100, kAllLayers, true));
  EXPECT_EQ(&hit.Hit->Owner(), &sensor);
  EXPECT_FALSE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), hit, 100, ~(1u << gate)));
  EXPECT_FALSE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), hit, 4.5f));
}

}  // namespace
}  // namespace fm::test
