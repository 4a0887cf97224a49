// Forces, explosions, damping, gravity, frozen axes, kinematic switching and shape scale.
#include <cmath>
#include <utility>

#include "PhysicsFixture.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

namespace fm::test {
namespace {

class RigidBodyTest : public PhysicsTest {
 protected:
  // A free body away from everything, without gravity.
  RigidBody& Floating(const std::string& name, const Vec3& at, float mass = 1) {
    SceneObject& o = Object(name, at);
    AddSphere(o, 0.25f);
    RigidBody& b = AddBody(o, mass, false);
    b.AngularDrag = 0;
    return b;
  }
};

struct ModeCase {
  ForceMode mode;
  float expectedSpeed;  // after one step, for 10 units along x on a 2 kg body
};

// A force added between two steps acts on the next one only, scaled as its mode says.
TEST_F(RigidBodyTest, ForceModesActOnceOnTheNextStep) {
  const float dt = Engine::kFixedDelta;
  const ModeCase cases[] = {
      {ForceMode::Force, 10 * dt / 2},
      {ForceMode::Impulse, 10.0f / 2},
      {ForceMode::VelocityChange, 10},
      {ForceMode::Acceleration, 10 * dt},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    engine.NewEmptyScene();
    RigidBody& b = Floating("B", Vec3(0), 2);
    PhysicsSteps(1);
    b.AddForce(Vec3(10, 0, 0), c.mode);
    EXPECT_FLOAT_EQ(b.Velocity().x, 0) << "nothing happens before the step";
    PhysicsSteps(1);
    EXPECT_NEAR(b.Velocity().x, c.expectedSpeed, 1e-4f * c.expectedSpeed);
    PhysicsSteps(5);
    EXPECT_NEAR(b.Velocity().x, c.expectedSpeed, 1e-4f * c.expectedSpeed) << "cleared after";
  }
}

struct TorqueCase {
  ForceMode mode;
  float expectedSpin;  // rad/s about z after one step, for 3 units about z on a 2 kg ball
};

// A ball of radius 0.5 and mass 2 has the inertia 0.4 m r^2 = 0.2 about every axis.
TEST_F(RigidBodyTest, TorqueModesSpinOnceOnTheNextStep) {
  const float dt = Engine::kFixedDelta, inertia = 0.2f;
  const TorqueCase cases[] = {
      {ForceMode::Force, 3 * dt / inertia},
      {ForceMode::Impulse, 3 / inertia},
      {ForceMode::VelocityChange, 3},
      {ForceMode::Acceleration, 3 * dt},
  };
  for (const TorqueCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    engine.NewEmptyScene();
    SceneObject& o = Object("Ball", Vec3(0));
    AddSphere(o, 0.5f);
    RigidBody& b = AddBody(o, 2, false);
    b.AngularDrag = 0;
    PhysicsSteps(1);
    b.AddTorque(Vec3(0, 0, 3), c.mode);
    PhysicsSteps(1);
    Vec3 w = b.AngularVelocity();
    EXPECT_NEAR(w.z, c.expectedSpin, 1e-4f * c.expectedSpin);
    EXPECT_NEAR(glm::length(Vec3(w.x, w.y, 0)), 0, 1e-5f);
    // Turned about z by the spin over the step, and spinning on without further torque.
    Vec3 turnedX = b.Rotation() * Vec3(1, 0, 0);
    EXPECT_NEAR(std::atan2(turnedX.y, turnedX.x), c.expectedSpin * dt, 1e-3f * c.expectedSpin * dt);
    EXPECT_NEAR(glm::length(b.Velocity()), 0, 1e-6f) << "a torque does not push";
    PhysicsSteps(5);
    EXPECT_NEAR(b.AngularVelocity().z, c.expectedSpin, 1e-4f * c.expectedSpin) << "cleared after";
  }
}

// Runs a function in its update once, on the frame it is armed for.
class UpdateOnce : public Component {
 public:
  std::function<void()> action;
  void OnUpdate() override {
    if (action) std::exchange(action, nullptr)();
  }
};

// A dying tank's turret: in one update it gets a body, an upward push and a box collider
// (in either order), as a child of the tank. It enters the world on the next step, which
// applies the push once, and flies up off the tank.
TEST_F(RigidBodyTest, ABodyAddedToALiveObjectTakesItsPushOnItsFirstStep) {
  const float dt = Engine::kFixedDelta;
  for (bool colliderFirst : {false, true}) {
    SCOPED_TRACE(colliderFirst ? "collider first" : "body first");
    engine.NewEmptyScene();
    Ground();
    SceneObject& tank = Object("Tank", Vec3(0, 0.75f, 0));
    AddBox(tank, Vec3(2, 1.5f, 3));
    RigidBody& tankBody = AddBody(tank, 5);
    tankBody.FreezeRotationX = tankBody.FreezeRotationY = tankBody.FreezeRotationZ = true;
    SceneObject& turret = Object("Turret", Vec3(0, 2.1f, 0));
    turret.GetTransform().SetParent(&tank.GetTransform(), true);
    auto& once = tank.AddComponent<UpdateOnce>();
    PhysicsSteps(3);
    RigidBody* body = nullptr;
    once.action = [&] {
      if (colliderFirst) turret.AddComponent<BoxCollider>();
      body = &turret.AddComponent<RigidBody>();
      body->AddForce(Vec3(0, 500, 0), ForceMode::Force);
      if (!colliderFirst) turret.AddComponent<BoxCollider>();
    };
    while (!body) engine.Step();
    EXPECT_FALSE(body->InWorld()) << "not before the next step";
    EXPECT_EQ(body->Velocity(), Vec3(0));
    PhysicsSteps(1);
    ASSERT_TRUE(body->InWorld());
    // 500 N over one step on 1 kg, less that step's gravity.
    EXPECT_NEAR(body->Velocity().y, 500 * dt - 9.81f * dt, 1e-3f);
    PhysicsSteps(1);
    EXPECT_NEAR(body->Velocity().y, 500 * dt - 2 * 9.81f * dt, 1e-3f) << "pushed once only";
    PhysicsSteps(20);
    EXPECT_GT(turret.GetTransform().Position().y, 2.1f + 2) << "flew up";
    EXPECT_EQ(turret.GetTransform().Parent(), &tank.GetTransform());
    EXPECT_NEAR(glm::length(tank.GetTransform().Position() - Vec3(0, 0.75f, 0)), 0, 0.02f);
  }
}

// A force added while the body has no collider waits for the step that brings it in.
TEST_F(RigidBodyTest, AForceAddedBeforeTheBodyHasAShapeWaitsForIt) {
  SceneObject& o = Object("Shell", Vec3(0, 5, 0));
  RigidBody& b = AddBody(o, 2, false);
  PhysicsSteps(1);
  b.AddForce(Vec3(0, 0, 8), ForceMode::Impulse);
  PhysicsSteps(3);
  EXPECT_FALSE(b.InWorld());
  AddSphere(o, 0.25f);
  PhysicsSteps(1);
  ASSERT_TRUE(b.InWorld());
  EXPECT_NEAR(b.Velocity().z, 4, 1e-4f);
}

TEST_F(RigidBodyTest, ForcesAddedOverSeveralFramesAddUp) {
  RigidBody& b = Floating("B", Vec3(0), 1);
  PhysicsSteps(1);
  // Each call adds force x step, however many frames pass between two steps.
  float total = 0;
  for (int i = 0; i < 30; ++i) {
    b.AddForce(Vec3(0, 0, 6), ForceMode::Force);
    total += 6 * Engine::kFixedDelta;
    engine.Step();
  }
  PhysicsSteps(1);
  EXPECT_NEAR(b.Velocity().z, total, 1e-3f);
}

// Bodies at a quarter, three quarters and beyond the radius, in different directions.
TEST_F(RigidBodyTest, ExplosionFallsOffLinearlyToNothingAtTheRadius) {
  const Vec3 centre(1, 2, 3);
  const float radius = 8, force = 40;
  struct Row {
    Vec3 direction;
    float fraction;
  };
  const Row rows[] = {{glm::normalize(Vec3(1, 0, 0)), 0.25f},
                      {glm::normalize(Vec3(-1, 1, 2)), 0.75f},
                      {glm::normalize(Vec3(0, -1, 1)), 1.1f}};
  std::vector<RigidBody*> bodies;
  for (const Row& r : rows)
    bodies.push_back(&Floating("B", centre + r.direction * (r.fraction * radius)));
  PhysicsSteps(1);
  for (RigidBody* b : bodies) b->AddExplosionForce(force, centre, radius, 0, ForceMode::Impulse);
  PhysicsSteps(1);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    Vec3 v = bodies[i]->Velocity();
    float expected = std::max(0.0f, force * (1 - rows[i].fraction));
    EXPECT_NEAR(glm::length(v), expected, 1e-3f);
    if (expected > 0) {
      EXPECT_GT(glm::dot(glm::normalize(v), rows[i].direction), 0.9999f);
    }
  }
  // Full force at the centre is the limit the falloff starts from.
  EXPECT_NEAR(glm::length(bodies[0]->Velocity()) / glm::length(bodies[1]->Velocity()), 3, 1e-3f);
}

TEST_F(RigidBodyTest, ExplosionUpwardsModifierLiftsWithoutChangingTheFalloff) {
  RigidBody& level = Floating("Level", Vec3(4, 0, 0));
  PhysicsSteps(1);
  level.AddExplosionForce(10, Vec3(0), 8, 3, ForceMode::Impulse);
  PhysicsSteps(1);
  Vec3 v = level.Velocity();
  EXPECT_NEAR(glm::length(v), 10 * (1 - 4.0f / 8), 1e-3f);
  // Pushed as if from three metres below the centre.
  EXPECT_NEAR(v.y / v.x, 3.0f / 4.0f, 1e-3f);
}

// Unity's drag: every step the velocity, gravity and forces added, is scaled by 1 - drag dt.
TEST_F(RigidBodyTest, DragIsDampingPerSecond) {
  const float dt = Engine::kFixedDelta;
  for (float drag : {1.0f, 4.0f}) {
    SCOPED_TRACE(drag);
    engine.NewEmptyScene();
    SceneObject& o = Object("Falling", Vec3(0, 400, 0));
    AddSphere(o, 0.25f);
    RigidBody& falling = AddBody(o);
    falling.Drag = drag;
    RigidBody& coasting = Floating("Coasting", Vec3(10, 0, 0));
    coasting.Drag = drag;
    coasting.SetVelocity(Vec3(5, 0, 0));
    PhysicsSteps(10);
    EXPECT_NEAR(coasting.Velocity().x, 5 * std::pow(1 - drag * dt, 10.0f), 1e-3f);
    PhysicsSteps(490);  // ten seconds in all
    EXPECT_NEAR(-falling.Velocity().y, 9.81f * (1 - drag * dt) / drag, 1e-3f);
  }
}

TEST_F(RigidBodyTest, GravityComesFromTheSceneSettings) {
  engine.GetScene().Settings().gravity = Vec3(2, 0, -4);
  RigidBody& falls = Floating("Falls", Vec3(0));
  falls.UseGravity = true;
  RigidBody& floats = Floating("Floats", Vec3(5, 0, 0));
  PhysicsSteps(50);
  EXPECT_NEAR(falls.Velocity().x, 2, 1e-3f);
  EXPECT_NEAR(falls.Velocity().z, -4, 1e-3f);
  EXPECT_NEAR(glm::length(floats.Velocity()), 0, 1e-6f);
  falls.UseGravity = false;
  floats.UseGravity = true;
  PhysicsSteps(50);
  EXPECT_NEAR(falls.Velocity().z, -4, 1e-3f);
  EXPECT_NEAR(floats.Velocity().z, -4, 1e-3f);
}

TEST_F(RigidBodyTest, FrozenRotationStaysFrozen) {
  // Two tilted boxes land on an edge; only the free one topples.
  Ground();
  const Quat tilt = Euler(0, 0, 30);
  RigidBody* bodies[2];
  for (int i = 0; i < 2; ++i) {
    SceneObject& o = Object(i ? "Frozen" : "Free", Vec3(i * 4.0f, 1.5f, 0));
    o.GetTransform().SetRotation(tilt);
    AddBox(o, Vec3(1, 1, 1));
    bodies[i] = &AddBody(o);
  }
  RigidBody& frozen = *bodies[1];
  frozen.FreezeRotationX = frozen.FreezeRotationY = frozen.FreezeRotationZ = true;
  PhysicsSteps(5);
  frozen.AddTorque(Vec3(0, 50, 20), ForceMode::Impulse);
  bodies[0]->AddTorque(Vec3(0, 50, 20), ForceMode::Impulse);
  PhysicsSteps(100);
  EXPECT_GT(Angle(bodies[0]->Rotation(), tilt), 10) << "the free box turned";
  EXPECT_LT(Angle(frozen.Rotation(), tilt), 0.1f);
  EXPECT_LT(glm::length(frozen.AngularVelocity()), 1e-6f);
  EXPECT_LT(frozen.Position().y, 1.2f) << "but it still fell";
}

TEST_F(RigidBodyTest, FrozenPositionAxisDoesNotMove) {
  RigidBody& b = Floating("B", Vec3(0));
  b.UseGravity = true;
  b.FreezePositionY = true;
  PhysicsSteps(1);
  b.AddForce(Vec3(3, 3, 3), ForceMode::VelocityChange);
  PhysicsSteps(20);
  EXPECT_NEAR(b.Position().y, 0, 1e-6f);
  EXPECT_GT(b.Position().x, 1);
}

// A unit that dies turns kinematic: pushes, forces and gravity no longer move it, and its
// pose is only what code gives it.
TEST_F(RigidBodyTest, ABodyTurnedKinematicStopsBeingPushed) {
  Ground();
  SceneObject& unit = Object("Unit", Vec3(0, 0.5f, 0));
  AddBox(unit, Vec3(1, 1, 1));
  RigidBody& body = AddBody(unit);
  SceneObject& pusher = Object("Pusher", Vec3(-2, 0.5f, 0));
  AddBox(pusher, Vec3(1, 1, 1));
  RigidBody& pusherBody = AddBody(pusher, 1, false);
  pusherBody.IsKinematic = true;
  auto sweep = [&](float fromX, float toX) {
    for (float x = fromX; x <= toX; x += 0.05f) {
      pusher.GetTransform().SetPosition(Vec3(x, 0.5f, 0));
      engine.Step();
    }
  };
  PhysicsSteps(10);
  sweep(-2, -0.5f);
  EXPECT_GT(unit.GetTransform().Position().x, 0.3f) << "pushed while dynamic";

  body.IsKinematic = true;
  const Vec3 placed(0, 2, 0);
  unit.GetTransform().SetPosition(placed);
  body.AddForce(Vec3(0, 0, 500), ForceMode::Impulse);
  pusher.GetTransform().SetPosition(Vec3(-2, 2, 0));
  PhysicsSteps(3);
  for (float x = -2; x <= 2; x += 0.05f) {
    pusher.GetTransform().SetPosition(Vec3(x, 2, 0));
    engine.Step();
  }
  EXPECT_EQ(unit.GetTransform().Position(), placed) << "the world never wrote it back";

  body.IsKinematic = false;
  PhysicsSteps(60);
  EXPECT_NEAR(unit.GetTransform().Position().y, 0.5f, 0.02f) << "dynamic again, it fell";
  EXPECT_NEAR(unit.GetTransform().Position().z, 0, 1e-3f) << "the old force was dropped";
}

TEST_F(RigidBodyTest, KinematicBodyPushesWithTheVelocityOfItsMotion) {
  Ground();
  SceneObject& ball = Object("Ball", Vec3(0, 0.5f, 0));
  AddSphere(ball, 0.5f);
  AddBody(ball);
  SceneObject& wall = Object("Wall", Vec3(-1.6f, 1, 0));
  AddBox(wall, Vec3(1, 2, 4));
  RigidBody& wb = AddBody(wall, 1, false);
  wb.IsKinematic = true;
  PhysicsSteps(5);
  for (int i = 0; i < 25; ++i) {
    wall.GetTransform().Translate(Vec3(4 * Engine::kFixedDelta, 0, 0));  // 4 m/s
    PhysicsSteps(1);
  }
  EXPECT_NEAR(wb.Velocity().x, 4, 1e-3f);
  EXPECT_EQ(wall.GetTransform().Position().y, 1);
  EXPECT_GT(ball.GetComponent<RigidBody>()->Velocity().x, 3);
}

// Scale and centre of the transform apply to the shape: bodies come to rest where their
// scaled shape meets the ground.
TEST_F(RigidBodyTest, ScaledShapesRestOnTheirScaledExtent) {
  struct Row {
    const char* name;
    int shape;  // 0 sphere, 1 box, 2 capsule on its side
    Vec3 scale;
    Vec3 center;
    float restY;  // transform height at rest
  };
  const Row rows[] = {
      {"sphere x2", 0, Vec3(2), Vec3(0), 1.0f},
      {"sphere widest axis", 0, Vec3(0.5f, 1, 3), Vec3(0), 1.5f},
      {"tall box", 1, Vec3(1, 3, 1), Vec3(0), 1.5f},
      {"box with centre", 1, Vec3(1), Vec3(0, 0.5f, 0), 0.0f},
      {"scaled centre", 1, Vec3(1, 2, 1), Vec3(0, 0.5f, 0), 0.0f},
      {"capsule along x", 2, Vec3(1, 2, 1), Vec3(0), 0.6f},
  };
  Ground();
  std::vector<SceneObject*> objects;
  float x = -15;
  for (const Row& r : rows) {
    SceneObject& o = Object(r.name, Vec3(x, 4, 0));
    x += 6;
    o.GetTransform().SetLocalScale(r.scale);
    Collider* c = nullptr;
    if (r.shape == 0) c = &AddSphere(o, 0.5f);
    if (r.shape == 1) c = &AddBox(o, Vec3(1));
    if (r.shape == 2) c = &AddCapsule(o, 0.3f, 2, 0);
    c->Center = r.center;
    RigidBody& b = AddBody(o);
    b.FreezeRotationX = b.FreezeRotationY = b.FreezeRotationZ = true;
    objects.push_back(&o);
  }
  PhysicsSteps(150);
  for (std::size_t i = 0; i < objects.size(); ++i)
    EXPECT_NEAR(objects[i]->GetTransform().Position().y, rows[i].restY, 0.02f) << rows[i].name;
}

TEST_F(RigidBodyTest, ContentSetsEveryRegisteredField) {
  TempContent files;
  files.Write("templates/crate.json", R"({
    "name": "Crate",
    "components": [
      {"type": "RigidBody", "Mass": 3, "Drag": 0.5, "AngularDrag": 2, "UseGravity": false,
       "IsKinematic": true, "FreezeRotationX": true, "FreezeRotationY": true,
       "FreezeRotationZ": true, "FreezePositionX": true, "FreezePositionY": true,
       "FreezePositionZ": true, "ContinuousCollision": true},
      {"type": "BoxCollider", "Center": [0, 1, 0], "Size": [2, 3, 4], "IsTrigger": true},
      {"type": "SphereCollider", "Center": [1, 0, 0], "Radius": 0.7},
      {"type": "CapsuleCollider", "Center": [0, 0, 1], "Radius": 0.2, "Height": 1.5,
       "Direction": 2}
    ]})");
  Engine own(EngineOptions{.contentDir = files.Root()});
  own.NewEmptyScene();
  SceneObject* o = Instantiate(own.GetContent().GetTemplate("crate"));
  ASSERT_NE(o, nullptr);
  auto* b = o->GetComponent<RigidBody>();
  EXPECT_EQ(b->Mass, 3);
  EXPECT_EQ(b->Drag, 0.5f);
  EXPECT_EQ(b->AngularDrag, 2);
  EXPECT_FALSE(b->UseGravity);
  EXPECT_TRUE(b->IsKinematic && b->FreezeRotationX && b->FreezeRotationY && b->FreezeRotationZ &&
              b->FreezePositionX && b->FreezePositionY && b->FreezePositionZ &&
              b->ContinuousCollision);
  auto* box = o->GetComponent<BoxCollider>();
  EXPECT_EQ(box->Center, Vec3(0, 1, 0));
  EXPECT_EQ(box->Size, Vec3(2, 3, 4));
  EXPECT_TRUE(box->IsTrigger);
  auto* sphere = o->GetComponent<SphereCollider>();
  EXPECT_EQ(sphere->Center, Vec3(1, 0, 0));
  EXPECT_FLOAT_EQ(sphere->Radius, 0.7f);
  auto* capsule = o->GetComponent<CapsuleCollider>();
  EXPECT_EQ(capsule->Center, Vec3(0, 0, 1));
  EXPECT_FLOAT_EQ(capsule->Radius, 0.2f);
  EXPECT_FLOAT_EQ(capsule->Height, 1.5f);
  EXPECT_EQ(capsule->Direction, 2);
  for (Collider* c : {static_cast<Collider*>(box), static_cast<Collider*>(sphere),
                      static_cast<Collider*>(capsule)})
    EXPECT_EQ(c->AttachedRigidBody(), b);
  own.Step();
  own.Step();
  EXPECT_TRUE(b->InWorld());
}

}  // namespace
}  // namespace fm::test
