// Camera follow, spinner and random fog.
#include <gtest/gtest.h>

#include "camera/CameraMain.h"
#include "camera/RandomFog.h"
#include "camera/RotateObject.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

// Checks three pieces of scene dressing by building their objects in code, setting their public
// fields, stepping the engine and reading back what changed. The camera and spinner results are
// read from transforms, the fog result from the scene's settings. Where several settings are tried
// in one test, each starts in a new empty scene, so components left from the last one cannot act
// on the next.
class CameraDressingTest : public test::EngineTest {};

TEST_F(CameraDressingTest, TheCameraFollowsItsTargetAlongTheTrackOnly) {
  auto& target = CreateObject("Runner");
  auto& cam = CreateObject("Camera");
  cam.GetTransform().SetPosition(Vec3(-4, 12, 0));
  cam.GetTransform().SetRotation(Euler(35, 0, 0));
  auto& follow = cam.AddComponent<CameraMain>();
  follow.Target = &target.GetTransform();
  // The target ends at z 40, so with this offset the camera must stand at 40 - 10 = 30. Its own x
  // of -4 and y of 12 must survive although the target moves to x 2.5 and y 1.
  follow.CameraOffset_Z = -10;
  engine.Step();
  target.GetTransform().SetPosition(Vec3(2.5f, 1, 40));
  engine.Step();
  Vec3 p = cam.GetTransform().Position();
  EXPECT_FLOAT_EQ(p.x, -4);
  EXPECT_FLOAT_EQ(p.y, 12);
  EXPECT_FLOAT_EQ(p.z, 30);
  EXPECT_LT(Angle(cam.GetTransform().Rotation(), Euler(35, 0, 0)), 0.01f);
}

TEST_F(CameraDressingTest, TheSpinnerTurnsAboutItsAxisMixAtItsRate) {
  struct Case {
    Vec3 direction;
    bool world;
    float speed;
    Vec3 parentEuler;
    Vec3 expectedForward;  // after one second, from (0, 0, 1)
  } cases[] = {
      {{0, -1, 0}, true, 90, {0, 0, 0}, {-1, 0, 0}},  // -90 degrees about world y
      {{0, 5, 0}, true, 90, {0, 0, 0}, {1, 0, 0}},    // only the direction counts
      {{0, 0, 0}, true, 90, {0, 0, 0}, {0, 0, 1}},    // no direction: no turn
      // Under a parent turned 90 about z: own y is world -x, world y stays world y.
      {{0, 1, 0}, false, 90, {0, 0, 90}, {0, 1, 0}},
      {{0, 1, 0}, true, 90, {0, 0, 90}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << "," << c.direction.z
                                    << (c.world ? " world" : " self"));
    engine.NewEmptyScene("T");
    auto& parent = CreateObject("P");
    parent.GetTransform().SetRotation(Euler(c.parentEuler));
    auto& o = CreateObject("Spinner");
    auto& spin = o.AddComponent<RotateObject>();
    spin.eulersDirection = c.direction;
    spin.SpaceWorld = c.world;
    spin.speed = c.speed;
    engine.Step();  // starts and turns once
    // The parent is set only after that first turn, and the local rotation is then cleared, so the
    // 60 frames below start exactly at the parent's rotation. Without the reset the result would
    // hold 61 turns of 1.5 degrees instead of 60, which is 91.5 degrees, not 90.
    o.GetTransform().SetParent(&parent.GetTransform(), false);
    o.GetTransform().SetLocalRotation(kIdentity);
    Steps(60);  // one second
    Vec3 f = o.GetTransform().Forward();
    EXPECT_NEAR(f.x, c.expectedForward.x, 2e-3f);
    EXPECT_NEAR(f.y, c.expectedForward.y, 2e-3f);
    EXPECT_NEAR(f.z, c.expectedForward.z, 2e-3f);
  }
}

TEST_F(CameraDressingTest, RandomFogChoosesAmongItsColours) {
  // The three colours differ in red, so red alone tells them apart, and the set drops repeats. If
  // the choice is even, 40 draws miss one of the three about three times in ten million runs.
  std::set<float> seen;
  for (int i = 0; i < 40; ++i) {
    engine.NewEmptyScene("T");
    auto& fog = CreateObject("Fog").AddComponent<RandomFog>();
    fog.colors = {Color{0.1f, 0, 0, 1}, Color{0.2f, 0, 0, 1}, Color{0.3f, 0, 0, 1}};
    engine.Step();
    seen.insert(engine.GetScene().Settings().fogColor.r);
  }
  EXPECT_EQ(seen, (std::set<float>{0.1f, 0.2f, 0.3f}));
  engine.NewEmptyScene("T");
  auto& one = CreateObject("Fog").AddComponent<RandomFog>();
  one.colors = {Color{0.5f, 0.6f, 0.7f, 1}};
  engine.Step();
  EXPECT_EQ(engine.GetScene().Settings().fogColor, (Color{0.5f, 0.6f, 0.7f, 1}));
  // An empty list leaves the scene's fog as it was.
  engine.NewEmptyScene("T");
  // Read from the new scene, because the scene before it had its fog set by the single-colour
  // case.
  Color before = engine.GetScene().Settings().fogColor;
  CreateObject("Fog").AddComponent<RandomFog>();
  engine.Step();
  EXPECT_EQ(engine.GetScene().Settings().fogColor, before);
}

}  // namespace
}  // namespace fm
