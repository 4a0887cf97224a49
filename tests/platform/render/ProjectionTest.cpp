#include "platform/render/Projection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

const Vec2 kScreen(540, 960);

TEST(ProjectionTest, WhereWorldPointsLandOnTheScreen) {
  const float tan30 = std::tan(30 * kDeg2Rad);
  const float aspect = kScreen.x / kScreen.y;
  struct Case {
    const char* what;
    Vec3 eye;
    Vec3 euler;  // camera rotation
    Vec3 point;
    Vec2 screen;  // expected window pixels
  } cases[] = {
      {"straight ahead", {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {270, 480}},
      {"top edge of a 60 degree view", {0, 0, 0}, {0, 0, 0}, {0, 10 * tan30, 10}, {270, 0}},
      {"right edge", {0, 0, 0}, {0, 0, 0}, {10 * tan30 * aspect, 0, 10}, {540, 480}},
      {"left edge", {0, 0, 0}, {0, 0, 0}, {-10 * tan30 * aspect, 0, 10}, {0, 480}},
      {"camera moved", {5, 1, -3}, {0, 0, 0}, {5, 1, 7}, {270, 480}},
      // Turned 90 about y the camera looks along +x; its right is then -z.
      {"turned, ahead", {0, 0, 0}, {0, 90, 0}, {10, 0, 0}, {270, 480}},
      {"turned, right edge", {0, 0, 0}, {0, 90, 0}, {10, 0, -10 * tan30 * aspect}, {540, 480}},
      // Pitched 30 down from above: the spot it looks at is the centre.
      {"pitched down", {0, 10, 0}, {30, 0, 0}, {0, 0, 10 / std::tan(30 * kDeg2Rad)}, {270, 480}},
  };
  for (const Case& c : cases) {
    CameraMatrices v = MakeCameraView(c.eye, Euler(c.euler), 60, 0.3f, 500, kScreen);
    Vec3 s = WorldToScreen(v, c.point);
    EXPECT_NEAR(s.x, c.screen.x, 0.05f) << c.what;
    EXPECT_NEAR(s.y, c.screen.y, 0.05f) << c.what;
    EXPECT_NEAR(s.z,
                glm::distance(c.eye, c.point) *
                    glm::dot(glm::normalize(c.point - c.eye), Euler(c.euler) * Vec3(0, 0, 1)),
                1e-3f)
        << c.what;
  }
}

TEST(ProjectionTest, SidesAndBehindKeepTheirSense) {
  CameraMatrices v = MakeCameraView(Vec3(0, 2, -8), Euler(15, 0, 0), 60, 0.3f, 500, kScreen);
  Vec3 centre = WorldToScreen(v, Vec3(0, 0, 10));
  EXPECT_GT(WorldToScreen(v, Vec3(1, 0, 10)).x, centre.x);  // +x shows on the right
  EXPECT_LT(WorldToScreen(v, Vec3(-1, 0, 10)).x, centre.x);
  EXPECT_LT(WorldToScreen(v, Vec3(0, 1, 10)).y, centre.y);  // +y shows higher (smaller y)
  EXPECT_LT(WorldToScreen(v, Vec3(0, 0, 30)).y, centre.y);  // further down the track: higher
  EXPECT_LT(WorldToScreen(v, Vec3(0, 2, -20)).z, 0);        // behind the camera
  // The mirror for OpenGL must not leave the view inside out: a turn, not a reflection, once
  // the z flip is taken back out.
  Mat4 unmirrored = glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * v.View;
  EXPECT_NEAR(glm::determinant(glm::mat3(unmirrored)), 1, 1e-4f);
}

class CameraTest : public test::EngineTest {
 protected:
  Camera& AddCamera(const std::string& name, const std::string& tag = "Untagged") {
    SceneObject& o = CreateObject(name);
    o.SetTag(tag);
    return o.AddComponent<Camera>();
  }
};

TEST_F(CameraTest, MainCameraPrefersTheTagThenTheFirstEnabled) {
  EXPECT_EQ(Camera::Main(), nullptr);
  Camera& first = AddCamera("first");
  Camera& second = AddCamera("second");
  EXPECT_EQ(Camera::Main(), &first);
  Camera& tagged = AddCamera("tagged", "MainCamera");
  EXPECT_EQ(Camera::Main(), &tagged);
  tagged.Owner().SetActive(false);
  first.SetEnabled(false);
  EXPECT_EQ(Camera::Main(), &second);
  engine.NewEmptyScene("Other");
  EXPECT_EQ(Camera::Main(), nullptr);  // cameras of other scenes never render
}

TEST_F(CameraTest, WorldToScreenFollowsTheRendererSizeAndViewOffset) {
  Camera& cam = AddCamera("cam", "MainCamera");
  const Vec3 ahead(0, 0, 10);
  // Without a renderer: the default portrait screen.
  EXPECT_NEAR(cam.WorldToScreenPoint(ahead).x, 270, 0.01f);
  RendererOptions o;
  o.Width = 1080;
  o.Height = 1920;
  Renderer& r = engine.AddSystem<Renderer>(o);
  EXPECT_FALSE(r.HasWindow());
  Vec3 centre = cam.WorldToScreenPoint(ahead);
  EXPECT_NEAR(centre.x, 540, 0.01f);
  EXPECT_NEAR(centre.y, 960, 0.01f);
  struct Case {
    const char* what;
    Vec3 position, euler;
    int dx, dy;  // expected sign of the point's move on screen
  } cases[] = {
      {"camera shaken right", {0.5f, 0, 0}, {0, 0, 0}, -1, 0},
      {"camera shaken up", {0, 0.5f, 0}, {0, 0, 0}, 0, +1},
      {"camera turned right", {0, 0, 0}, {0, 3, 0}, -1, 0},
      {"camera tipped down", {0, 0, 0}, {3, 0, 0}, 0, -1},
  };
  for (const Case& c : cases) {
    r.SetViewOffset(c.position, c.euler);
    Vec3 s = cam.WorldToScreenPoint(ahead);
    auto sign = [](float d) { return std::abs(d) < 0.01f ? 0 : (d > 0 ? 1 : -1); };
    EXPECT_EQ(sign(s.x - centre.x), c.dx) << c.what;
    EXPECT_EQ(sign(s.y - centre.y), c.dy) << c.what;
  }
  // The offset moves the rendered view only, never the camera's object.
  EXPECT_EQ(cam.GetTransform().Position(), Vec3(0));
}

}  // namespace
}  // namespace fm
