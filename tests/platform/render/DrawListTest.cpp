/*
 * Builds small scenes in a test engine, turns each into a DrawList and compares the result with
 * poses, colours and counts worked out by hand. A test adds renderers or shadows to the current
 * scene, calls Build with no view, an eye point or a whole DrawView, then reads Batches,
 * InstanceCount and CulledCount. The batches describe the scene as it was at the last Build, so a
 * change to an object shows only after another one. Several tests carry an object's identity in
 * its red channel, because an instance's place in a batch need not follow the order of creation.
 */
#include "platform/render/DrawList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "platform/core/Scene.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Projection.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

class DrawListTest : public test::EngineTest {
 protected:
  // Returns the renderer so that a caller can go on to set its own Scale in the same statement.
  // That scale belongs to the renderer, not to the object's transform, which gets only the
  // position here.
  MeshRenderer& Add(const std::string& name, PrimitiveMesh mesh, Color c, Vec3 at = Vec3(0)) {
    SceneObject& o = CreateObject(name);
    o.GetTransform().SetPosition(at);
    auto& mr = o.AddComponent<MeshRenderer>();
    mr.Mesh = mesh;
    mr.Color = c;
    return mr;
  }
  // Rebuilt many times within one test, so the expectations also rely on Build replacing the
  // earlier batches and counts rather than adding to them.
  DrawList list;
};

TEST_F(DrawListTest, BatchesFollowMeshesAndBlendNotTheNumberOfObjects) {
  const Color colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  const PrimitiveMesh meshes[] = {PrimitiveMesh::Box, PrimitiveMesh::Sphere};
  // Each n is a multiple of 6, the number of mesh and colour pairs. Indices 0 to 5 give red box,
  // red sphere, green box, green sphere, blue box, blue sphere, so both meshes meet all three
  // colours even in the smallest crowd.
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
      // Three distinct colours inside one batch show that sharing a draw did not cost an instance
      // its own colour.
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
  // Solid box, shadow and glass box make the three batches. The ghost has a mesh of its own here,
  // so if alpha 0 were let through it would add a fourth batch and a fourth instance.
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
  // Rebuilds before counting, since the list does not follow later changes to the scene by itself.
  auto count = [&] {
    list.Build(engine.GetScene());
    return list.InstanceCount();
  };
  EXPECT_EQ(count(), 3u);
  a.Owner().SetActive(false);
  b.SetEnabled(false);
  EXPECT_EQ(count(), 1u);
  a.Owner().SetActive(true);
  // Only the first object is back: the second one's renderer is still disabled, which its object's
  // state does not alter.
  EXPECT_EQ(count(), 2u);
  // Destruction takes effect at the end of a frame, so one step has to run before the count drops.
  // After that step the reference a is dangling and must not be used; the one instance left is c.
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
  // Uneven on purpose of the check: with a different scale on x, swapping the renderer's scale and
  // rotation, or its pose and the object's, can move a point.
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
  // What counts is size against distance from the eye, not size alone. The head is 0.27 at 18 m,
  // about 0.015, and goes coarse; the crown is 2 at 22 m, about 0.09, and stays fine, but at 210 m
  // it falls below 0.01. The capsule is small too, yet at 1.4 m it comes to 0.21 and stays fine.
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
  // All hundred spheres stand at one point 14.1 m from the eye, so scale alone parts them: 3 gives
  // about 0.21 and 0.1 gives about 0.007. The level is therefore chosen per instance, and the
  // batches are split by it.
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
  // Off zero, so that a fade measured from the world's y = 0 instead of from the ground would give
  // other alphas.
  s.GroundY = -0.5f;
  s.FadeHeight = 8;
  struct Case {
    float height;  // above the ground
    float alpha;   // 0: not drawn
  } cases[] = {{0, 0.4f}, {4, 0.2f}, {8, 0}, {20, 0}};
  // The expected alphas fit a straight fade, Opacity * (1 - height / FadeHeight): at 4 m that is
  // 0.4 * 0.5 = 0.2, at 8 m it is 0. At 20 m the formula would be negative, and the shadow has to
  // stay gone.
  for (const Case& c : cases) {
    heli.GetTransform().SetPosition(Vec3(3, s.GroundY + c.height, 7));
    list.Build(engine.GetScene());
    SCOPED_TRACE(c.height);
    // A fully faded shadow yields no instance at all, so there is no first batch to look into.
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
    // The height may differ a little from the ground, while x and z must be the object's own. The
    // object's height must not leak in: at 4 m up the shadow still lies at about -0.5.
    EXPECT_NEAR(at.y, s.GroundY, 0.05f);
  }
}

// A camera at the origin looking along +z, 60 degrees tall on a portrait screen, seeing 0.3
// to 1000 m; fog is whole from 140 m on.
DrawView AheadView(float hiddenBeyond = 140) {
  CameraMatrices cam = MakeCameraView(Vec3(0), kIdentity, 60, 0.3f, 1000, Vec2(540, 960));
  DrawView v{cam.ViewProjection, cam.Position};
  // Passing infinity switches the fog limit off and leaves the view's planes as the only test.
  v.HiddenBeyond = hiddenBeyond;
  return v;
}

TEST_F(DrawListTest, WhatTheViewCannotSeeIsLeftOutAndCounted) {
  // At 10 m the view reaches about 5.8 m up and down and 3.2 m to the sides.
  constexpr float kNoFog = std::numeric_limits<float>::infinity();
  // A mesh is judged by its extent, not its centre. The wide box at x = 8 spans 2 to 14 and so
  // crosses the edge at 3.2, while the sphere there starts at 7.5. The box at z = -0.6 reaches
  // 0.4, just past the near plane at 0.3, and the track runs from z = -980 to 20.
  struct Case {
    const char* what;
    PrimitiveMesh mesh;
    Vec3 at, scale;
    float hiddenBeyond;
    bool drawn;
  } cases[] = {
      {"ahead", PrimitiveMesh::Box, {0, 0, 10}, {1, 1, 1}, 140, true},
      {"behind", PrimitiveMesh::Box, {0, 0, -10}, {1, 1, 1}, 140, false},
      {"mostly behind, crossing the near plane",
       PrimitiveMesh::Box,
       {0, 0, -0.6f},
       {2, 2, 2},
       140,
       true},
      {"off to the right", PrimitiveMesh::Sphere, {8, 0, 10}, {1, 1, 1}, 140, false},
      {"centred off to the right, wide enough to show",
       PrimitiveMesh::Box,
       {8, 0, 10},
       {12, 1, 1},
       140,
       true},
      {"above", PrimitiveMesh::Capsule, {0, 12, 10}, {1, 1, 1}, 140, false},
      {"a long track starting behind",
       PrimitiveMesh::Box,
       {0, -1, -480},
       {7, 0.5f, 1000},
       140,
       true},
      {"a ground plane under the eye", PrimitiveMesh::Plane, {0, -1, 0}, {10, 1, 10}, 140, true},
      {"past the fog", PrimitiveMesh::Sphere, {0, 0, 150}, {1, 1, 1}, 140, false},
      {"past the fog, reaching into it",
       PrimitiveMesh::Sphere,
       {0, 0, 150},
       {30, 30, 30},
       140,
       true},
      {"as far without fog", PrimitiveMesh::Sphere, {0, 0, 150}, {1, 1, 1}, kNoFog, true},
      {"past the far plane", PrimitiveMesh::Box, {0, 0, 1200}, {1, 1, 1}, kNoFog, false},
  };
  // For the fog cases the near side decides: the sphere of scale 30 has radius 15, so at 150 m it
  // begins at 135, inside the limit of 140. The one of scale 1 begins at 149.5 and is dropped,
  // unless there is no fog.
  for (const Case& c : cases) {
    engine.NewEmptyScene(c.what);
    Add("x", c.mesh, {1, 1, 1, 1}, c.at).Scale = c.scale;
    list.Build(engine.GetScene(), AheadView(c.hiddenBeyond));
    SCOPED_TRACE(c.what);
    EXPECT_EQ(list.InstanceCount(), c.drawn ? 1u : 0u);
    // Drawn and culled add up to one in each case, so a renderer cannot vanish without being
    // counted.
    EXPECT_EQ(list.CulledCount(), c.drawn ? 0u : 1u);
    list.Build(engine.GetScene());  // no view: everything
    EXPECT_EQ(list.InstanceCount(), 1u);
    EXPECT_EQ(list.CulledCount(), 0u);
  }
}

TEST_F(DrawListTest, TheBoundsFollowTheParentsTurnAndScaleAndShadowsAreCulledToo) {
  // A thin bar, turned by its parent to lie across the view: its centre is off screen to the
  // right, its far end reaches into the view.
  SceneObject& parent = CreateObject("parent");
  // The turn sends the parent's +z along +x, so the bar's length of 10 runs across the view around
  // x = 6. Without the turn it would lie within about 0.1 of x = 6 and miss the view. The parent's
  // x scale of 2 acts before the turn, so it thickens the bar and does not lengthen it.
  parent.GetTransform().SetPosition(Vec3(6, 0, 10));
  parent.GetTransform().SetLocalEulerAngles(Vec3(0, 90, 0));
  parent.GetTransform().SetLocalScale(Vec3(2, 1, 1));
  SceneObject& bar = CreateObject("bar", &parent.GetTransform());
  bar.AddComponent<MeshRenderer>().Scale = Vec3(0.1f, 0.1f, 10);  // x from 1 to 11
  // At 10 m the view ends at about x = 3.2, which the bar's end at x = 1 passes.
  list.Build(engine.GetScene(), AheadView());
  EXPECT_EQ(list.InstanceCount(), 1u);
  // Shortened (x from 5.5 to 6.5) it no longer reaches.
  bar.GetComponent<MeshRenderer>()->Scale = Vec3(0.1f, 0.1f, 1);
  list.Build(engine.GetScene(), AheadView());
  EXPECT_EQ(list.InstanceCount(), 0u);
  EXPECT_EQ(list.CulledCount(), 1u);

  // A unit's shadow is a disc about 1 m across: one 5 m beside the view is left out.
  engine.NewEmptyScene("Shadows");
  for (float x : {0.0f, 8.5f}) {
    SceneObject& u = CreateObject("unit");
    u.GetTransform().SetPosition(Vec3(x, 0, 10));
    u.AddComponent<BlobShadow>();
  }
  list.Build(engine.GetScene(), AheadView());
  // The shadow left out adds to the culled count but leaves neither an instance nor a batch
  // behind.
  ASSERT_EQ(list.Batches().size(), 1u);
  EXPECT_EQ(list.Batches()[0]->Blend, BlendMode::Shadow);
  EXPECT_EQ(list.InstanceCount(), 1u);
  EXPECT_EQ(list.CulledCount(), 1u);
}

TEST_F(DrawListTest, AViewAskingForCoarseMeshesGetsThemForEveryRoundMesh) {
  // A scale of 3 at 5 m is large enough to be fine when judged by size, so a coarse result can
  // come only from the view's request.
  Add("crown up close", PrimitiveMesh::Sphere, {1, 1, 1, 1}, {0, 0, 5}).Scale = Vec3(3);
  Add("box", PrimitiveMesh::Box, {1, 1, 1, 1}, {0, 0, 5});
  DrawView view = AheadView();
  for (bool coarse : {false, true}) {
    view.AllCoarse = coarse;
    list.Build(engine.GetScene(), view);
    SCOPED_TRACE(coarse);
    ASSERT_EQ(list.Batches().size(), 2u);
    // The condition groups as (sphere and coarse) ? Coarse : Fine. The box has a single mesh and
    // stays at Fine even when the view asks for coarse.
    for (const DrawBatch* b : list.Batches())
      EXPECT_EQ(b->Level,
                b->Mesh == PrimitiveMesh::Sphere && coarse ? Detail::Coarse : Detail::Fine);
  }
}

TEST_F(DrawListTest, FogHidesOnlyWhereTheSceneHasFog) {
  SceneSettings s;
  s.fog = true;
  s.fogStart = 30;
  s.fogEnd = 140;
  // The camera's far plane of 1000 does not enter HiddenBeyond: with fog off the limit is
  // infinity, not 1000, and far culling is left to the view's planes.
  CameraMatrices cam = MakeCameraView(Vec3(0), kIdentity, 60, 0.3f, 1000, Vec2(540, 960));
  EXPECT_FLOAT_EQ(MakeDrawView(cam, s).HiddenBeyond, 140);
  s.fogEnd = 20;  // ends before it starts: whole right after the start
  EXPECT_NEAR(MakeDrawView(cam, s).HiddenBeyond, 30, 0.01f);
  s.fog = false;
  EXPECT_EQ(MakeDrawView(cam, s).HiddenBeyond, std::numeric_limits<float>::infinity());
}

TEST_F(DrawListTest, OpaqueInstancesGoSmallBeforeLargeSeeThroughOnesKeepTheirOrder) {
  // Neither rising nor falling, so an accidental order cannot pass for a sorted one.
  const float sizes[] = {60, 0.5f, 7, 0.2f, 17};
  for (float s : sizes) {
    // The red channel carries the size, divided by 100 to keep it between 0 and 1: 60 travels as
    // 0.6 and is multiplied back below. Solid and glass pairs share sizes, so only their alpha can
    // explain a different order.
    Add("solid", PrimitiveMesh::Box, {s / 100, 0, 0, 1}).Scale = Vec3(s, 1, s);
    Add("glass", PrimitiveMesh::Box, {s / 100, 0, 0, 0.5f}).Scale = Vec3(s, 1, s);
  }
  list.Build(engine.GetScene());
  ASSERT_EQ(list.Batches().size(), 2u);
  std::vector<float> opaque, glass;
  for (const auto& i : list.Batches()[0]->Instances) opaque.push_back(i.Color.r * 100);
  // Each see-through instance blends over what is already drawn, so reordering them could change
  // the picture. They must come out as they were added.
  for (const auto& i : list.Batches()[1]->Instances) glass.push_back(i.Color.r * 100);
  const std::vector<float> small_first = {0.2f, 0.5f, 7, 17, 60};
  const std::vector<float> as_added(std::begin(sizes), std::end(sizes));
  ASSERT_EQ(opaque.size(), 5u);
  for (std::size_t i = 0; i < opaque.size(); ++i) {
    EXPECT_NEAR(opaque[i], small_first[i], 1e-4f) << i;
    EXPECT_NEAR(glass[i], as_added[i], 1e-4f) << i;
  }
}

TEST_F(DrawListTest, ARenderersOwnPoseIsReadAgainWhenItChanges) {
  // Two renderers on one object: each keeps its own pose, frame after frame, as it changes.
  SceneObject& o = CreateObject("o");
  o.GetTransform().SetLocalPosition(Vec3(1, 2, 3));
  auto& a = o.AddComponent<MeshRenderer>();
  auto& b = o.AddComponent<MeshRenderer>();
  // The colour is the label that tells the two apart later. The first renderer keeps its default
  // colour, whose red must not be below 1 for this to work.
  b.Color = Color(0.5f, 0, 0, 1);
  // Each step but the last changes one field: offset, then rotation, then scale. The last puts all
  // three back, so a pose kept from an earlier build shows up whichever field was missed.
  struct Step {
    Vec3 offset, rotation, scale;
  } steps[] = {
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},  {{0, 1, 0}, {0, 0, 0}, {1, 1, 1}},
      {{0, 1, 0}, {0, 90, 0}, {1, 1, 1}}, {{0, 1, 0}, {0, 90, 0}, {2, 1, 1}},
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
  };
  for (const Step& st : steps) {
    a.Offset = st.offset;
    a.Rotation = st.rotation;
    a.Scale = st.scale;
    // Mirrored, so the two renderers differ whenever the offset is not zero and a pose shared per
    // object would fail.
    b.Offset = -st.offset;
    list.Build(engine.GetScene());
    ASSERT_EQ(list.InstanceCount(), 2u);
    for (const auto& inst : list.Batches()[0]->Instances) {
      const MeshRenderer& mr = inst.Color.r < 1 ? b : a;
      const Transform& t = o.GetTransform();
      for (Vec3 p : {Vec3(0), Vec3(1, 0, 0), Vec3(0, 0, 1)}) {
        const Vec3 expected = t.TransformPoint(mr.Offset + Euler(mr.Rotation) * (mr.Scale * p));
        EXPECT_NEAR(glm::distance(Vec3(inst.Model * Vec4(p, 1)), expected), 0, 1e-4f)
            << st.offset.y << " " << st.rotation.y << " " << st.scale.x;
      }
    }
  }
}

TEST_F(DrawListTest, RenderersOnManyParentsEachGetTheirOwnParentsPose) {
  // Children of two parents enabled in turns, and a root object between them: every
  // instance is where its own object's pose puts it.
  SceneObject& a = CreateObject("a");
  a.GetTransform().SetLocalPosition(Vec3(1, 0, 0));
  SceneObject& b = CreateObject("b");
  b.GetTransform().SetLocalPosition(Vec3(0, 5, 0));
  b.GetTransform().SetLocalEulerAngles(Vec3(0, 90, 0));
  std::vector<MeshRenderer*> renderers;
  for (int i = 0; i < 6; ++i) {
    // Indices 0 and 3 go under a, 1 and 4 under b, and 2 and 5 have no parent, so neighbours in
    // creation order never share one. A parent pose carried over from the previous renderer would
    // be wrong each time: object 1 belongs at (1, 5, 0), object 2 at (0, 0, 2) and object 3 at (1,
    // 0, 3).
    Transform* parent = i % 3 == 2 ? nullptr : &(i % 3 == 0 ? a : b).GetTransform();
    SceneObject& o = CreateObject("o" + std::to_string(i), parent);
    o.GetTransform().SetLocalPosition(Vec3(0, 0, static_cast<float>(i)));
    renderers.push_back(&o.AddComponent<MeshRenderer>());
    renderers.back()->Color = Color(static_cast<float>(i) / 10, 0, 0, 1);
  }
  list.Build(engine.GetScene());
  ASSERT_EQ(list.InstanceCount(), renderers.size());
  for (const auto& inst : list.Batches()[0]->Instances) {
    // Recovers the creation index from the colour, 0.3 giving 3. Rounding matters, since a plain
    // cast could turn 2.9999 into 2.
    const int i = static_cast<int>(std::lround(inst.Color.r * 10));
    SCOPED_TRACE(i);
    const Mat4 expected = renderers[static_cast<std::size_t>(i)]->ModelMatrix();
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(glm::distance(Vec4(inst.Model[c]), Vec4(expected[c])), 0, 1e-5f) << c;
  }
}

}  // namespace
}  // namespace fm
