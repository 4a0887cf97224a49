// Fast small bodies with continuous collision: shots launched as the game launches them (one
// push of 250 x (aim - position) in force mode) meet a unit's capsule or a vehicle's box
// however far they fly in one step, and both sides hear one collision enter. A shot that
// pushes no bodies stops at the target all the same and leaves it where it stood.
#include <cmath>
#include <string>

#include "PhysicsFixture.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

namespace fm::test {
namespace {

constexpr float kShotRadius = 0.05f;

struct Target {
  const char* name;
  bool capsule;  // an infantry capsule, else a vehicle box
  float frontX;  // its surface facing the shot, the target standing at the origin
  bool dynamic;  // a body as the armies' units have, else a static collider
};

const Target kTargets[] = {
    {"Capsule", true, -0.2f, true},
    {"Box", false, -0.8f, true},
    {"StaticCapsule", true, -0.2f, false},
};

struct ShotOutcome {
  int shotHeard = 0, targetHeard = 0;
  float targetMoved = 0;  // metres, from before the shot to a second after
  ContactLog::Hit shotHit, targetHit;
};

// Fires one shot along +x from `distance` in front of the target's face and lets it fly for
// a second. The game's projectiles destroy themselves on their first collision; a shot that
// stays rests against the target, still touching.
ShotOutcome Fire(Engine& engine, double frameDelta, const Target& target, float speed,
                 float distance, bool continuous, bool destroyOnHit, bool pushes = true) {
  engine.NewEmptyScene();
  engine.GetScene().Settings().gravity = Vec3(0);
  SceneObject& t = CreateObject("Target");
  if (target.capsule) {
    auto& c = t.AddComponent<CapsuleCollider>();
    c.Radius = 0.2f;
    c.Height = 1.8f;
  } else {
    t.AddComponent<BoxCollider>().Size = Vec3(1.6f, 1.2f, 2.6f);
  }
  if (target.dynamic) {
    auto& b = t.AddComponent<RigidBody>();
    b.Mass = target.capsule ? 1 : 5;
    b.FreezeRotationX = b.FreezeRotationY = b.FreezeRotationZ = true;
  }
  auto& targetLog = t.AddComponent<ContactLog>();
  for (int i = 0; i < 3; ++i) engine.Step();
  const Vec3 standing = t.GetTransform().Position();

  // The shot's mass makes the launch speed: 250 N/m over 0.02 s gives 5 d / m.
  const Vec3 from(target.frontX - distance, 0.1f, 0);
  const Vec3 aim(0, 0.1f, 0);
  SceneObject& shot = CreateObject("Shot");
  shot.GetTransform().SetPosition(from);
  shot.AddComponent<SphereCollider>().Radius = kShotRadius;
  auto& body = shot.AddComponent<RigidBody>();
  body.Mass = 5 * glm::length(aim - from) / speed;
  body.UseGravity = false;
  body.ContinuousCollision = continuous;
  body.PushesBodies = pushes;
  body.AddForce(250.0f * (aim - from), ForceMode::Force);
  ShotOutcome out;
  auto& shotLog = shot.AddComponent<ContactLog>();
  shotLog.onEnter = [&out, destroyOnHit](ContactLog& self, Collider&) {
    if (++out.shotHeard == 1) out.shotHit = self.hits.back();
    if (destroyOnHit) Destroy(&self.Owner());
  };
  for (int i = 0; i < static_cast<int>(1 / frameDelta) + 1; ++i) engine.Step();
  out.targetHeard = targetLog.Count("Shot", false);
  out.targetMoved = glm::length(t.GetTransform().Position() - standing);
  if (!targetLog.hits.empty()) out.targetHit = targetLog.hits[0];
  return out;
}

class ContinuousCollisionTest : public EngineTest, public ::testing::WithParamInterface<double> {};

// Each speed from near, middling and far, at every target, by shots that go and shots that stay.
TEST_P(ContinuousCollisionTest, FastShotsHitOnceAndStopAtTheSurface) {
  EngineOptions options;
  options.frameDelta = GetParam();
  Engine own(options);
  for (bool pushes : {true, false})
    for (bool destroyOnHit : {true, false})
      for (const Target& target : kTargets)
        for (float speed : {50.0f, 100.0f, 200.0f, 400.0f})
          for (float distance : {3.0f, 12.5f, 40.0f}) {
            SCOPED_TRACE(std::string(target.name) + " at " + std::to_string(distance) + " m, " +
                         std::to_string(speed) + " m/s" +
                         (destroyOnHit ? ", destroyed" : ", stays") +
                         (pushes ? "" : ", pushing nothing"));
            ShotOutcome o = Fire(own, GetParam(), target, speed, distance, /*continuous=*/true,
                                 destroyOnHit, pushes);
            ASSERT_EQ(o.shotHeard, 1);
            ASSERT_EQ(o.targetHeard, 1);
            if (!pushes) {
              EXPECT_LT(o.targetMoved, 1e-3f);
            } else if (target.dynamic && speed >= 100) {
              EXPECT_GT(o.targetMoved, 0.01f) << "a shot that pushes moves what it hits";
            }
            // Stopped at the target's face (which a body target may have moved in that step),
            // not past it nor short of it.
            const float targetX = o.targetHit.selfPosition.x;
            const float face = targetX + target.frontX;
            EXPECT_LT(o.shotHit.selfPosition.x, face - kShotRadius + 0.02f);
            EXPECT_GT(o.shotHit.selfPosition.x, face - kShotRadius - 0.1f);
            // Each hears the contact on the other's surface, facing the way the shot came.
            const Collision& s = o.shotHit.collision;
            const Collision& t = o.targetHit.collision;
            EXPECT_NEAR(s.Point.x, face, 0.02f);
            EXPECT_NEAR(t.Point.x, face, 0.03f);
            EXPECT_NEAR(s.Normal.x, -1, 1e-2f);
            EXPECT_NEAR(t.Normal.x, 1, 1e-2f);
            EXPECT_GT(-s.RelativeVelocity.x, 0.9f * speed) << "the impact speed";
          }
  EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);
}

INSTANTIATE_TEST_SUITE_P(FrameDeltas, ContinuousCollisionTest,
                         ::testing::Values(1.0 / 10.0, 1.0 / 20.0, 1.0 / 30.0, 1.0 / 60.0),
                         [](const auto& info) {
                           return "Frames" +
                                  std::to_string(static_cast<int>(std::lround(1 / info.param)));
                         });

}  // namespace
}  // namespace fm::test
