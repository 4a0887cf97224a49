// The follow force and the camera-facing billboard.
#include <gtest/gtest.h>

#include "camera/CameraBillboard.h"
#include "camera/FollowTarget.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/render/Camera.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

// Checks the force that pulls a unit to its target and the label that copies chosen camera turns.
// The follow tests read the body's velocity, which lags a frame: the update adds the force and the
// next frame's physics step uses it up. The billboard test keeps one camera and one label and
// changes only the flags and offset between frames.
class FollowBillboardTest : public test::EngineTest {};

TEST_F(FollowBillboardTest, AUnitTwoMetresBehindGetsAForceOfFiftyInA60thOfASecond) {
  auto& target = CreateObject("Gather");
  target.GetTransform().SetPosition(Vec3(0, 0, 2));
  auto& unit = CreateObject("Unit");
  auto& rb = unit.AddComponent<RigidBody>();
  rb.Mass = 2;
  // With gravity and drag off, the follow force is the only thing that can change the velocity, so
  // the 0.5 expected below is exact but for rounding.
  rb.UseGravity = false;
  rb.Drag = 0;
  unit.AddComponent<CapsuleCollider>();
  auto& follow = unit.AddComponent<FollowTarget>();
  follow.TargetToFollow = &target.GetTransform();
  // Frame 1 (t = 1/60): no physics step yet; the update adds 1500 * 2 * (1/60) = 50.
  engine.Step();
  EXPECT_FLOAT_EQ(rb.Velocity().z, 0);
  // Frame 2: the step applies it once, over 0.02 s: dv = 50 * 0.02 / 2.
  engine.Step();
  EXPECT_NEAR(rb.Velocity().z, 0.5f, 1e-3f);
  EXPECT_NEAR(rb.Velocity().x, 0, 1e-5f);
}

TEST_F(FollowBillboardTest, WithoutATargetNothingIsApplied) {
  auto& unit = CreateObject("Unit");
  auto& rb = unit.AddComponent<RigidBody>();
  rb.UseGravity = false;
  unit.AddComponent<CapsuleCollider>();
  unit.AddComponent<FollowTarget>();
  // Ten frames are enough for several physics steps, so a force added without a target would show
  // in the velocity.
  Steps(10);
  EXPECT_EQ(rb.Velocity(), Vec3(0));
}

TEST_F(FollowBillboardTest, BillboardFlagsKeepOnlyTheChosenTurns) {
  auto& cam = CreateObject("Camera");
  cam.SetTag("MainCamera");
  cam.AddComponent<Camera>();
  cam.GetTransform().SetRotation(Euler(30, 40, 10));
  auto& parent = CreateObject("Gate");
  parent.GetTransform().SetPosition(Vec3(0, 0, 20));
  auto& label = CreateObject("Label", &parent.GetTransform());
  label.GetTransform().SetLocalPosition(Vec3(0, 2, 0));
  auto& b = label.AddComponent<CameraBillboard>();
  struct Case {
    bool x, y, z;
    float offset;
    Vec3 expectedEuler;
  } cases[] = {
      {true, true, true, 0, {30, 40, 10}},    {false, true, false, 0, {0, 40, 0}},
      {true, false, true, 0, {30, 0, 10}},    {false, false, false, 0, {0, 0, 0}},
      {false, true, false, 1.5f, {0, 40, 0}},
  };
  // The label is not reset between cases, so a turn kept from the case before would show: the
  // fourth case must come back from (30, 0, 10) to no turn at all.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << c.y << c.z << " offset " << c.offset);
    b.BillboardX = c.x;
    b.BillboardY = c.y;
    b.BillboardZ = c.z;
    b.OffsetToCamera = c.offset;
    engine.Step();
    Quat want = Euler(c.expectedEuler);
    EXPECT_LT(Angle(label.GetTransform().Rotation(), want), 0.05f);
    // Back at its start, then moved along its own forward.
    Vec3 expectedPos = Vec3(0, 2, 20) + (want * Vec3(0, 0, 1)) * c.offset;
    EXPECT_NEAR(glm::length(label.GetTransform().Position() - expectedPos), 0, 1e-4f);
  }
}

}  // namespace
}  // namespace fm
