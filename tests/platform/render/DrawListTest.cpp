#include "platform/render/DrawList.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/render/MeshRenderer.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

class DrawListTest : public test::EngineTest {
 protected:
  MeshRenderer& Add(const std::string& name, PrimitiveMesh mesh, Color c, Vec3 at = Vec3(0)) {
    SceneObject& o = CreateObject(name);
    o.GetTransform().SetPosition(at);
    auto& mr = o.AddComponent<MeshRenderer>();
    mr.Mesh = mesh;
    mr.Color = c;
    return mr;
  }
  DrawList list;
};

TEST_F(DrawListTest, BatchesFollowMeshesAndBlendNotTheNumberOfObjects) {
  const Color colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  const PrimitiveMesh meshes[] = {PrimitiveMesh::Box, PrimitiveMesh::Sphere};
  for (int n : {6, 60, 900}) {
    engine.NewEmptyScene("Crowd" + std::to_string(n));
    for (int i = 0; i < n; ++i)
      Add("u" + std::to_string(i), meshes[i % 2], colours[(i / 2) % 3], Vec3(i, 0, 0));
    list.Build(engine.GetScene());
    SCOPED_TRACE(n);
    ASSERT_EQ(list.Batches().size(), 2u);  // one per mesh: colours travel per instance
    EXPECT_EQ(list.InstanceCount(), static_cast<std::size_t>(n));
    for (const DrawBatch* b : list.Batches()) {
      EXPECT_EQ(b->Blend, BlendMode::Opaque);
      std::set<std::tuple<float, float, float>> seen;
      for (const auto& inst : b->Instances) seen.insert({inst.Color.r, inst.Color.g, inst.Color.b});
      EXPECT_EQ(seen.size(), 3u);
    }
  }
}

TEST_F(DrawListTest, SeeThroughColoursDrawLastAndShadowsBetween) {
  Add("solid", PrimitiveMesh::Box, {1, 1, 1, 1});
  Add("glass", PrimitiveMesh::Box, {1, 1, 1, 0.5f});
  Add("ghost", PrimitiveMesh::Sphere, {1, 1, 1, 0});  // fully transparent: nothing to draw
  CreateObject("unit").AddComponent<BlobShadow>();
  list.Build(engine.GetScene());
  ASSERT_EQ(list.Batches().size(), 3u);
  EXPECT_EQ(list.Batches()[0]->Blend, BlendMode::Opaque);
  EXPECT_EQ(list.Batches()[1]->Blend, BlendMode::Shadow);
  EXPECT_EQ(list.Batches()[1]->Mesh, PrimitiveMesh::Plane);
  EXPECT_EQ(list.Batches()[2]->Blend, BlendMode::Transparent);
  EXPECT_EQ(list.InstanceCount(), 3u);
}

TEST_F(DrawListTest, OnlyActiveEnabledLiveRenderersOfTheSceneDraw) {
  MeshRenderer& a = Add("a", PrimitiveMesh::Box, {1, 0, 0, 1});
  MeshRenderer& b = Add("b", PrimitiveMesh::Box, {0, 1, 0, 1});
  Add("c", PrimitiveMesh::Box, {0, 0, 1, 1});
  auto count = [&] {
    list.Build(engine.GetScene());
    return list.InstanceCount();
  };
  EXPECT_EQ(count(), 3u);
  a.Owner().SetActive(false);
  b.SetEnabled(false);
  EXPECT_EQ(count(), 1u);
  a.Owner().SetActive(true);
  EXPECT_EQ(count(), 2u);
  Destroy(&a.Owner());
  Steps(1);
  EXPECT_EQ(count(), 1u);
  engine.NewEmptyScene("Other");
  EXPECT_EQ(count(), 0u);
}

TEST_F(DrawListTest, InstanceMatrixIsTheObjectPoseThenTheRendererOffset) {
  SceneObject& parent = CreateObject("parent");
  parent.GetTransform().SetLocalPosition(Vec3(1, 2, 3));
  parent.GetTransform().SetLocalEulerAngles(Vec3(0, 90, 0));
  SceneObject& child = CreateObject("child", &parent.GetTransform());
  child.GetTransform().SetLocalPosition(Vec3(0, 0, 2));
  child.GetTransform().SetLocalScale(Vec3(2));
  auto& mr = child.AddComponent<MeshRenderer>();
  mr.Offset = Vec3(0, 1, 0);
  mr.Rotation = Vec3(90, 0, 0);
  mr.Scale = Vec3(0.5f, 1, 1);
  list.Build(engine.GetScene());
  ASSERT_EQ(list.InstanceCount(), 1u);
  const Mat4& m = list.Batches()[0]->Instances[0].Model;
  const Transform& t = child.GetTransform();
  // A mesh point goes through the renderer's own pose first, then the object's.
  for (Vec3 p : {Vec3(0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}) {
    Vec3 expected = t.TransformPoint(mr.Offset + Euler(mr.Rotation) * (mr.Scale * p));
    Vec3 got = Vec3(m * Vec4(p, 1));
    EXPECT_NEAR(glm::distance(got, expected), 0, 1e-4f) << p.x << p.y << p.z;
  }
  // The centre: the parent turned 90 about y sends the child's +z 2 along +x; the offset
  // goes 1 up, doubled by the child's scale.
  EXPECT_NEAR(glm::distance(Vec3(m[3]), Vec3(3, 4, 3)), 0, 1e-4f);
}

TEST_F(DrawListTest, SmallOrFarRoundMeshesTakeTheCoarseTessellation) {
  const Vec3 eye(0, 10, -10);
  struct Case {
    const char* what;
    PrimitiveMesh mesh;
    float scale;
    Vec3 at;
    Detail expected;
  } cases[] = {
      {"a soldier's head nearby", PrimitiveMesh::Sphere, 0.27f, {0, 0, 5}, Detail::Coarse},
      {"a tree crown nearby", PrimitiveMesh::Sphere, 2, {5, 2, 10}, Detail::Fine},
      {"the same crown far away", PrimitiveMesh::Sphere, 2, {5, 2, 200}, Detail::Coarse},
      {"a small capsule up close", PrimitiveMesh::Capsule, 0.3f, {0, 9, -9}, Detail::Fine},
      {"a small box: boxes have one mesh", PrimitiveMesh::Box, 0.05f, {0, 0, 50}, Detail::Fine},
  };
  for (const Case& c : cases) {
    engine.NewEmptyScene(c.what);
    Add("x", c.mesh, {1, 1, 1, 1}, c.at).Scale = Vec3(c.scale);
    list.Build(engine.GetScene(), &eye);
    ASSERT_EQ(list.Batches().size(), 1u) << c.what;
    EXPECT_EQ(list.Batches()[0]->Level, c.expected) << c.what;
    list.Build(engine.GetScene());  // no eye, no judgement: everything fine
    EXPECT_EQ(list.Batches()[0]->Level, Detail::Fine) << c.what;
  }
  // Both levels of one mesh in one frame: two batches, still not one per object.
  engine.NewEmptyScene("Both");
  for (int i = 0; i < 50; ++i)
    Add("near", PrimitiveMesh::Sphere, {1, 1, 1, 1}, {0, 0, 0}).Scale = Vec3(3);
  for (int i = 0; i < 50; ++i)
    Add("far", PrimitiveMesh::Sphere, {1, 1, 1, 1}, {0, 0, 0}).Scale = Vec3(0.1f);
  list.Build(engine.GetScene(), &eye);
  EXPECT_EQ(list.Batches().size(), 2u);
  EXPECT_EQ(list.InstanceCount(), 100u);
}

TEST_F(DrawListTest, BlobShadowSitsOnTheGroundAndFadesWithHeight) {
  SceneObject& heli = CreateObject("heli");
  auto& s = heli.AddComponent<BlobShadow>();
  s.Radius = 1;
  s.Opacity = 0.4f;
  s.GroundY = -0.5f;
  s.FadeHeight = 8;
  struct Case {
    float height;  // above the ground
    float alpha;   // 0: not drawn
  } cases[] = {{0, 0.4f}, {4, 0.2f}, {8, 0}, {20, 0}};
  for (const Case& c : cases) {
    heli.GetTransform().SetPosition(Vec3(3, s.GroundY + c.height, 7));
    list.Build(engine.GetScene());
    SCOPED_TRACE(c.height);
    if (c.alpha == 0) {
      EXPECT_EQ(list.InstanceCount(), 0u);
      continue;
    }
    ASSERT_EQ(list.InstanceCount(), 1u);
    const InstanceData& d = list.Batches()[0]->Instances[0];
    EXPECT_NEAR(d.Color.a, c.alpha, 1e-5f);
    Vec3 at(d.Model[3]);
    EXPECT_FLOAT_EQ(at.x, 3);
    EXPECT_FLOAT_EQ(at.z, 7);
    EXPECT_NEAR(at.y, s.GroundY, 0.05f);
  }
}

}  // namespace
}  // namespace fm
