#include "platform/render/Projection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

TEST(ProjectionTest, OnScreenAtTheEdgesBehindAndBeyond) {
  const float tan30 = std::tan(30 * kDeg2Rad);
  const float half = 10 * tan30 * kScreen.x / kScreen.y;  // half the width at 10 m
  const CameraMatrices v = MakeCameraView(Vec3(0), Euler(0, 0, 0), 60, 0.3f, 100, kScreen);
  struct Case {
    const char* what;
    Vec3 point;
    float margin;
    bool seen;
  } cases[] = {
      {"straight ahead", {0, 0, 10}, 0, true},
      {"just inside the right edge", {half * 0.99f, 0, 10}, 0, true},
      {"just past the right edge", {half * 1.01f, 0, 10}, 0, false},
      {"just past the left edge", {-half * 1.01f, 0, 10}, 0, false},
      {"just inside the top edge", {0, 10 * tan30 * 0.99f, 10}, 0, true},
      {"just past the bottom edge", {0, -10 * tan30 * 1.01f, 10}, 0, false},
      {"inside the edge but within the margin", {half * 0.99f, 0, 10}, 20, false},
      // Divided by a negative w these would land in the middle of the screen.
      {"straight behind", {0, 0, -10}, 0, false},
      {"behind and a little aside", {1, 1, -10}, 0, false},
      {"nearer than the near plane", {0, 0, 0.1f}, 0, false},
      {"past the far plane", {0, 0, 150}, 0, false},
      {"just before the far plane", {0, 0, 99}, 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(OnScreen(v, c.point, c.margin), c.seen) << c.what;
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

TEST(ProjectionTest, FittingPointsPutsEachInsideTheViewAsNearAsItCan) {
  // A spread along the track (an army behind, rows ahead) and a line across it (a line-up).
  std::vector<Vec3> track, line;
  for (int i = 0; i < 8; ++i) track.push_back(Vec3((i % 3 - 1) * 2.5f, i % 2 * 3.0f, i * 10 - 12));
  for (int i = 0; i < 8; ++i) line.push_back(Vec3(i * 2.0f - 9, i % 2 * 2.0f, 16 + i % 3));
  struct Case {
    const char* what;
    const std::vector<Vec3>* points;
    Vec3 euler;
    float aspect;
    ViewInsets insets;
  } cases[] = {
      {"track, 9:16 portrait", &track, {36, -5, 0}, 540.0f / 960, {}},
      {"track, 9:20 portrait", &track, {36, -5, 0}, 1080.0f / 2400, {}},
      {"track, 16:9 landscape", &track, {36, -5, 0}, 1920.0f / 1080, {}},
      {"track, with a top bar and margins",
       &track,
       {36, -5, 0},
       540.0f / 960,
       {0.05f, 0.05f, 0.2f, 0.05f}},
      {"line-up, portrait", &line, {36, -5, 0}, 540.0f / 960, {0.04f, 0.04f, 0.15f, 0.04f}},
      {"line-up, portrait, looking along it", &line, {36, -95, 0}, 540.0f / 960, {}},
      {"line-up, landscape", &line, {36, -5, 0}, 1280.0f / 720, {0.1f, 0, 0, 0.3f}},
      {"line-up from straight above", &line, {90, 0, 0}, 1, {}},
  };
  const Vec2 screen(1000, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Quat rot = Euler(c.euler);
    const Vec3 at = FitPointsInView(*c.points, rot, 60, c.aspect, c.insets);
    // Seen on a square screen squeezed to the aspect: x is then the share of the width.
    auto look = [&](const Vec3& from) {
      const CameraMatrices v =
          MakeCameraView(from, rot, 60, 0.1f, 1000, Vec2(c.aspect * 1000, 1000));
      std::vector<Vec3> s;
      for (const Vec3& p : *c.points) {
        Vec3 q = WorldToScreen(v, p);
        s.push_back(Vec3(q.x / (c.aspect * 1000) * screen.x, q.y, q.z));
      }
      return s;
    };
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const Vec3& q : look(at)) {
      EXPECT_GT(q.z, 0);
      left = std::min(left, q.x), right = std::max(right, q.x);
      top = std::min(top, q.y), bottom = std::max(bottom, q.y);
    }
    const float slack = 0.5f;  // pixels of rounding
    EXPECT_GE(left, c.insets.Left * screen.x - slack);
    EXPECT_LE(right, (1 - c.insets.Right) * screen.x + slack);
    EXPECT_GE(top, c.insets.Top * screen.y - slack);
    EXPECT_LE(bottom, (1 - c.insets.Bottom) * screen.y + slack);
    // Tight: one pair of opposite edges is met, and a step nearer loses a point.
    const bool across = right - left > (1 - c.insets.Left - c.insets.Right) * screen.x - 1;
    const bool down = bottom - top > (1 - c.insets.Top - c.insets.Bottom) * screen.y - 1;
    EXPECT_TRUE(across || down);
    // Centred on the screen: as much room left at one edge as at the other.
    EXPECT_NEAR(left - c.insets.Left * screen.x, (1 - c.insets.Right) * screen.x - right, 1);
    EXPECT_NEAR(top - c.insets.Top * screen.y, (1 - c.insets.Bottom) * screen.y - bottom, 1);
    int out = 0;
    for (const Vec3& q : look(at + rot * Vec3(0, 0, 0.2f)))
      out +=
          q.x < c.insets.Left * screen.x - slack || q.x > (1 - c.insets.Right) * screen.x + slack ||
          q.y < c.insets.Top * screen.y - slack || q.y > (1 - c.insets.Bottom) * screen.y + slack;
    EXPECT_GT(out, 0);
  }
  EXPECT_EQ(FitPointsInView({}, kIdentity, 60, 1), Vec3(0));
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
