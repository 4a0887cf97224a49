// Pictures of templates: which meshes a template shows, a camera that frames them, and the
// drawn picture (in a window, under Xvfb) with the model where it is and nothing elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Renderer.h"
#include "platform/render/Thumbnail.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

// A red cube, a green bar beside it on a child, a hidden child's sphere, a see-through plate
// and a collider that a built copy would hand to the physics world.
constexpr const char* kModel = R"({"name": "Model",
  "components": [{"type": "MeshRenderer", "Mesh": "box", "Color": "#ff0000"},
                 {"type": "BoxCollider", "Size": [1, 1, 1]}],
  "children": [
    {"name": "Bar", "position": [2, 0, 0], "components": [
      {"type": "MeshRenderer", "Mesh": "box", "Color": "#00ff00", "Scale": [0.5, 0.5, 0.5]}]},
    {"name": "Hidden", "active": false, "components": [
      {"type": "MeshRenderer", "Mesh": "sphere", "Color": "#0000ff"}]},
    {"name": "Glass", "components": [
      {"type": "MeshRenderer", "Mesh": "plane", "Color": [1, 1, 1, 0.5]},
      {"type": "MeshRenderer", "Mesh": "capsule", "Color": [1, 1, 1, 0]}]}]})";

class ThumbnailTest : public test::ContentDirTest {
 protected:
  Template Model(const char* json = kModel) {
    files.Write("templates/Model.json", json);
    Use();
    return engine.GetContent().GetTemplate("Model");
  }
};

std::size_t Count(const DrawList& list, BlendMode blend) {
  std::size_t n = 0;
  for (const DrawBatch* b : list.Batches())
    if (b->Blend == blend) n += b->Instances.size();
  return n;
}

TEST_F(ThumbnailTest, TheMeshesOfTheActiveObjectsAsBuiltAtTheOriginAndNothingJoinsTheGame) {
  const Template t = Model();
  auto& here = CreateObject("AlreadyHere");
  here.GetTransform().SetPosition(Vec3(0, 0, 50));
  const std::size_t objects = engine.GetScene().ObjectCount();
  DrawList list;
  CollectTemplateMeshes(engine, t, list);
  EXPECT_EQ(Count(list, BlendMode::Opaque), 2u) << "the hidden sphere is left out";
  EXPECT_EQ(Count(list, BlendMode::Transparent), 1u) << "an invisible mesh is left out";
  std::vector<Vec3> centres;
  for (const DrawBatch* b : list.Batches())
    for (const InstanceData& in : b->Instances) centres.push_back(Vec3(in.Model[3]));
  EXPECT_NE(std::find(centres.begin(), centres.end(), Vec3(0)), centres.end());
  EXPECT_NE(std::find(centres.begin(), centres.end(), Vec3(2, 0, 0)), centres.end());
  // No object or collider of the template is left in the scene or the physics world.
  EXPECT_EQ(engine.GetScene().ObjectCount(), objects);
  Steps(2);
  EXPECT_EQ(engine.GetScene().ObjectCount(), objects);
  EXPECT_TRUE(PhysicsWorld::Get(engine).OverlapSphere(Vec3(0), 3).empty());
  EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);

  CollectTemplateMeshes(engine, Template(), list);
  EXPECT_TRUE(list.Batches().empty()) << "no template, no meshes";
}

TEST_F(ThumbnailTest, TheFramedViewHoldsTheWholeModelAndFillsThePicture) {
  struct Case {
    const char* what;
    Vec3 at;
    Vec3 scale;
    Vec2 size;
  } cases[] = {
      {"a cube at the origin, square picture", Vec3(0), Vec3(1), Vec2(128, 128)},
      {"far off the origin", Vec3(40, -7, 300), Vec3(1), Vec2(128, 128)},
      {"a long bar across a wide picture", Vec3(0), Vec3(6, 0.5f, 0.5f), Vec2(300, 100)},
      {"a tall mast in a wide picture", Vec3(0), Vec3(0.3f, 8, 0.3f), Vec2(300, 100)},
  };
  const float margin = 0.1f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawList list;
    InstanceData in;
    in.Model = glm::translate(Mat4(1), c.at) * glm::scale(Mat4(1), c.scale);
    list.Add(PrimitiveMesh::Box, BlendMode::Opaque, in);
    auto view = FrameDrawList(list, kThumbnailDirection, c.size, margin);
    ASSERT_TRUE(view.has_value());
    Vec2 lo(1e9f), hi(-1e9f);
    for (int corner = 0; corner < 8; ++corner) {
      Vec3 p((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, (corner & 4) ? 0.5f : -0.5f);
      Vec3 s = WorldToScreen(*view, Vec3(in.Model * Vec4(p, 1)));
      EXPECT_GT(s.z, 0.01f) << "in front of the camera";
      lo = glm::min(lo, Vec2(s));
      hi = glm::max(hi, Vec2(s));
    }
    // Inside the picture, keeping the margin ...
    EXPECT_GE(lo.x, c.size.x * margin - 1);
    EXPECT_GE(lo.y, c.size.y * margin - 1);
    EXPECT_LE(hi.x, c.size.x * (1 - margin) + 1);
    EXPECT_LE(hi.y, c.size.y * (1 - margin) + 1);
    // ... and as large as it can be along one side.
    const Vec2 span = (hi - lo) / (c.size * (1 - 2 * margin));
    EXPECT_GT(std::max(span.x, span.y), 0.99f);
  }
  EXPECT_FALSE(FrameDrawList(DrawList(), kThumbnailDirection, Vec2(64, 64)).has_value());
}

// The model's corners as seen in a view of the picture, in its pixels.
std::pair<Vec2, Vec2> BoxOnPicture(const CameraMatrices& view, const Mat4& model) {
  Vec2 lo(1e9f), hi(-1e9f);
  for (int corner = 0; corner < 8; ++corner) {
    Vec3 p((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, (corner & 4) ? 0.5f : -0.5f);
    const Vec2 s(WorldToScreen(view, Vec3(model * Vec4(p, 1))));
    lo = glm::min(lo, s);
    hi = glm::max(hi, s);
  }
  return {lo, hi};
}

TEST_F(ThumbnailTest, APictureSizedForTheModelIsFilledByItBothWays) {
  struct Case {
    const char* what;
    Vec3 scale;
    Vec2 largest;
    bool wide;  // the picture takes the largest width (else the largest height)
  } cases[] = {
      {"a tall mast: narrow, full height", Vec3(0.3f, 8, 0.3f), Vec2(288, 192), false},
      {"a long bar: full width, low", Vec3(6, 0.5f, 0.5f), Vec2(288, 192), true},
      {"a cube in a tall space: full width", Vec3(1), Vec2(100, 400), true},
      {"a cube in a wide space: full height", Vec3(1), Vec2(400, 100), false},
      {"a flat plate seen edge on, still a few pixels tall", Vec3(50, 0.001f, 0.001f),
       Vec2(288, 192), true},
  };
  const float margin = 0.05f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawList list;
    InstanceData in;
    in.Model = glm::translate(Mat4(1), Vec3(3, 1, -2)) * glm::scale(Mat4(1), c.scale);
    list.Add(PrimitiveMesh::Box, BlendMode::Opaque, in);
    const Vec2 size = PictureSize(list, kThumbnailDirection, c.largest);
    EXPECT_EQ(size, glm::round(size)) << "whole pixels";
    EXPECT_LE(size.x, c.largest.x);
    EXPECT_LE(size.y, c.largest.y);
    EXPECT_GE(std::min(size.x, size.y), 4.0f);
    EXPECT_EQ(c.wide ? size.x : size.y, c.wide ? c.largest.x : c.largest.y);
    auto view = FrameDrawList(list, kThumbnailDirection, size, margin);
    ASSERT_TRUE(view.has_value());
    auto [lo, hi] = BoxOnPicture(*view, in.Model);
    // The model spans the picture less its margins along both sides, but for the size's
    // rounding to whole pixels (half a pixel of the narrower side, in proportion).
    const Vec2 inner = size * (1 - 2 * margin);
    const float rounding = 0.5f / std::min(size.x, size.y) + 0.01f;
    if (std::min(size.x, size.y) > 4) {
      EXPECT_NEAR((hi.x - lo.x) / inner.x, 1.0f, rounding);
      EXPECT_NEAR((hi.y - lo.y) / inner.y, 1.0f, rounding);
    }
    EXPECT_GE(lo.x, size.x * margin - 1);
    EXPECT_GE(lo.y, size.y * margin - 1);
    EXPECT_LE(hi.x, size.x * (1 - margin) + 1);
    EXPECT_LE(hi.y, size.y * (1 - margin) + 1);
  }
  // A tall model gets a tall picture, a wide one a wide picture, whatever the space.
  DrawList mast, bar;
  InstanceData in;
  in.Model = glm::scale(Mat4(1), Vec3(0.3f, 8, 0.3f));
  mast.Add(PrimitiveMesh::Box, BlendMode::Opaque, in);
  in.Model = glm::scale(Mat4(1), Vec3(6, 0.5f, 0.5f));
  bar.Add(PrimitiveMesh::Box, BlendMode::Opaque, in);
  const Vec2 tall = PictureSize(mast, kThumbnailDirection, Vec2(288, 192));
  const Vec2 wide = PictureSize(bar, kThumbnailDirection, Vec2(288, 192));
  EXPECT_LT(tall.x, tall.y / 2);
  EXPECT_GT(wide.x, wide.y * 2);
  EXPECT_EQ(PictureSize(DrawList(), kThumbnailDirection, Vec2(288, 192)), Vec2(0));
  EXPECT_EQ(PictureSize(bar, kThumbnailDirection, Vec2(0, 192)), Vec2(0));
}

TEST_F(ThumbnailTest, WithoutAWindowThereIsNoPicture) {
  Renderer& r = engine.AddSystem<Renderer>(RendererOptions{});
  EXPECT_EQ(r.TemplateThumbnail(Model()), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);
}

// Needs a display: CTest runs it under Xvfb as thumbnail_window, with FM_REQUIRE_WINDOW set so
// that no window is a failure there; elsewhere it is skipped.
TEST_F(ThumbnailTest, InAWindowThePictureShowsTheModelWhereItIsAndNothingElsewhere) {
  const bool required = std::getenv("FM_REQUIRE_WINDOW") != nullptr;
  if (!std::getenv("DISPLAY")) {
    if (required) FAIL() << "no display";
    GTEST_SKIP() << "no display";
  }
  RendererOptions o;
  o.Window = true;
  o.Width = 64;
  o.Height = 64;
  o.Vsync = false;
  Renderer* r = nullptr;
  try {
    r = &engine.AddSystem<Renderer>(o);
  } catch (const std::exception& e) {
    if (required) FAIL() << "no window: " << e.what();
    GTEST_SKIP() << "no window: " << e.what();
  }
  // A lone red cube: framed, it fills the middle of the picture.
  const Template cube = Model(R"({"components": [
    {"type": "MeshRenderer", "Mesh": "box", "Color": "#ff0000", "Scale": [1, 1, 1]}]})");
  const Thumbnail* t = r->TemplateThumbnail(cube);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->Texture, 0u);
  // At the cube's proportions, as large as the largest picture allows.
  DrawList list;
  CollectTemplateMeshes(engine, cube, list);
  const Vec2 size = PictureSize(list, kThumbnailDirection,
                                Vec2(Renderer::kThumbnailWidth, Renderer::kThumbnailHeight));
  ASSERT_EQ(t->Width, static_cast<int>(size.x));
  ASSERT_EQ(t->Height, static_cast<int>(size.y));
  EXPECT_TRUE(t->Width == Renderer::kThumbnailWidth || t->Height == Renderer::kThumbnailHeight);
  ASSERT_EQ(t->Rgba.size(), static_cast<std::size_t>(t->Width * t->Height * 4));
  EXPECT_EQ(r->TemplateThumbnail(cube), t) << "drawn once, then kept";
  auto px = [&](int x, int y) {
    return &t->Rgba[(static_cast<std::size_t>(y) * t->Width + x) * 4];
  };
  const uint8_t* mid = px(t->Width / 2, t->Height / 2);
  EXPECT_EQ(mid[3], 255) << "the model is opaque";
  EXPECT_GT(mid[0], 2 * std::max(mid[1], mid[2])) << "and red";
  // The corners are the transparent background (a cube seen from above at a slant is a
  // hexagon) ...
  for (auto [x, y] :
       {std::pair{0, 0}, {t->Width - 1, 0}, {0, t->Height - 1}, {t->Width - 1, t->Height - 1}})
    EXPECT_EQ(px(x, y)[3], 0) << x << "," << y;
  // ... and the cube reaches to within its margins of all four edges.
  int left = t->Width, right = -1, top = t->Height, bottom = -1;
  for (int y = 0; y < t->Height; ++y)
    for (int x = 0; x < t->Width; ++x)
      if (px(x, y)[3] > 0) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  const int slack = static_cast<int>(Renderer::kThumbnailMargin * 192) + 2;
  EXPECT_LE(left, slack);
  EXPECT_GE(right, t->Width - 1 - slack);
  EXPECT_LE(top, slack);
  EXPECT_GE(bottom, t->Height - 1 - slack);
  int covered = 0;
  for (int i = 0; i < t->Width * t->Height; ++i) covered += t->Rgba[i * 4 + 3] > 0;
  const double share = static_cast<double>(covered) / (t->Width * t->Height);
  EXPECT_GT(share, 0.2);
  EXPECT_LT(share, 0.9);
  // A template that draws nothing has no picture (its users draw their fallback).
  files.Write("templates/Empty.json", R"({"name": "Empty"})");
  Use();
  EXPECT_EQ(r->TemplateThumbnail(engine.GetContent().GetTemplate("Empty")), nullptr);
}

}  // namespace
}  // namespace fm
