// The scene's lists of enabled components by type, which the draw list and the main camera
// walk: what joins, what leaves and when, and that scenes and engines keep theirs apart.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/DrawList.h"
#include "platform/render/MeshRenderer.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

template <class T>
std::vector<T*> Listed(const Scene& scene) {
  std::vector<T*> out;
  for (T* c : scene.EnabledOf<T>()) out.push_back(c);
  return out;
}

std::size_t Drawn(const Scene& scene) {
  DrawList list;
  list.Build(scene);
  return list.InstanceCount();
}

class EnabledComponentsTest : public test::EngineTest {
 protected:
  MeshRenderer& AddRenderer(Scene& scene, const std::string& name, Transform* parent = nullptr) {
    return scene.CreateObject(name, parent).AddComponent<MeshRenderer>();
  }
};

TEST_F(EnabledComponentsTest, ComponentsLeaveWhenDisabledDeactivatedOrDestroyedAndRejoinLast) {
  struct Case {
    const char* how;
    std::function<void(MeshRenderer&)> leave;
    std::function<void(MeshRenderer&)> rejoin;  // empty: gone for good
  } cases[] = {
      {"component disabled", [](MeshRenderer& m) { m.SetEnabled(false); },
       [](MeshRenderer& m) { m.SetEnabled(true); }},
      {"object deactivated", [](MeshRenderer& m) { m.Owner().SetActive(false); },
       [](MeshRenderer& m) { m.Owner().SetActive(true); }},
      {"parent deactivated",
       [](MeshRenderer& m) { m.GetTransform().Parent()->Owner().SetActive(false); },
       [](MeshRenderer& m) { m.GetTransform().Parent()->Owner().SetActive(true); }},
      {"component destroyed", [](MeshRenderer& m) { Destroy(&m); }, nullptr},
      {"object destroyed", [](MeshRenderer& m) { Destroy(&m.Owner()); }, nullptr},
      {"parent destroyed", [](MeshRenderer& m) { Destroy(&m.GetTransform().Parent()->Owner()); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    engine.NewEmptyScene(c.how);
    Scene& scene = engine.GetScene();
    MeshRenderer& a = AddRenderer(scene, "a");
    SceneObject& parent = scene.CreateObject("parent");
    MeshRenderer& b = AddRenderer(scene, "b", &parent.GetTransform());
    MeshRenderer& d = AddRenderer(scene, "d");
    ASSERT_EQ(Listed<MeshRenderer>(scene), (std::vector<MeshRenderer*>{&a, &b, &d}));
    c.leave(b);
    // Gone at once for a disable; a destruction takes effect at the frame's end.
    if (c.rejoin) {
      EXPECT_EQ(Listed<MeshRenderer>(scene), (std::vector<MeshRenderer*>{&a, &d}));
    }
    Steps(1);
    // Walking the list touches every entry: a freed one would show under ASan.
    EXPECT_EQ(Listed<MeshRenderer>(scene), (std::vector<MeshRenderer*>{&a, &d}));
    EXPECT_EQ(Drawn(scene), 2u);
    if (!c.rejoin) continue;
    c.rejoin(b);
    EXPECT_EQ(Listed<MeshRenderer>(scene), (std::vector<MeshRenderer*>{&a, &d, &b}));
    Steps(1);
    EXPECT_EQ(Listed<MeshRenderer>(scene), (std::vector<MeshRenderer*>{&a, &d, &b}));
    EXPECT_EQ(Drawn(scene), 3u);
  }
}

TEST_F(EnabledComponentsTest, EachTypeHasItsOwnList) {
  Scene& scene = engine.GetScene();
  SceneObject& o = scene.CreateObject("unit");
  auto& mr = o.AddComponent<MeshRenderer>();
  auto& shadow = o.AddComponent<BlobShadow>();
  EXPECT_EQ(Listed<MeshRenderer>(scene), std::vector<MeshRenderer*>{&mr});
  EXPECT_EQ(Listed<BlobShadow>(scene), std::vector<BlobShadow*>{&shadow});
  EXPECT_TRUE(Listed<Camera>(scene).empty());
  shadow.SetEnabled(false);
  EXPECT_EQ(Listed<MeshRenderer>(scene), std::vector<MeshRenderer*>{&mr});
  EXPECT_TRUE(Listed<BlobShadow>(scene).empty());
}

TEST_F(EnabledComponentsTest, AWalkSkipsLeaversAndLeavesJoinersForTheNext) {
  Scene& scene = engine.GetScene();
  MeshRenderer& a = AddRenderer(scene, "a");
  MeshRenderer& b = AddRenderer(scene, "b");
  MeshRenderer& c = AddRenderer(scene, "c");
  std::vector<MeshRenderer*> seen;
  MeshRenderer* joiner = nullptr;
  for (MeshRenderer* m : scene.EnabledOf<MeshRenderer>()) {
    seen.push_back(m);
    if (m != &a) continue;
    c.SetEnabled(false);
    // Enough joiners to move the list's storage, and a first entry of another type.
    for (int i = 0; i < 64; ++i) joiner = &AddRenderer(scene, "j" + std::to_string(i));
    scene.CreateObject("shadow").AddComponent<BlobShadow>();
    joiner->SetEnabled(false);  // the last one leaves again at once
  }
  EXPECT_EQ(seen, (std::vector<MeshRenderer*>{&a, &b}));
  EXPECT_EQ(Listed<MeshRenderer>(scene).size(), 2u + 63u);
}

TEST_F(EnabledComponentsTest, ASceneSeesOnlyItsOwnComponents) {
  Scene& active = engine.GetScene();
  AddRenderer(active, "ours");
  Camera& ourCamera = active.CreateObject("cam").AddComponent<Camera>();
  {
    Scene other(engine, "Other");  // built beside the active one, never made active
    MeshRenderer& theirs = AddRenderer(other, "theirs");
    other.CreateObject("cam").AddComponent<Camera>().Owner().SetTag("MainCamera");
    EXPECT_EQ(Listed<MeshRenderer>(other), std::vector<MeshRenderer*>{&theirs});
    EXPECT_EQ(Listed<MeshRenderer>(active).size(), 1u);
    EXPECT_EQ(Drawn(active), 1u);
    EXPECT_EQ(Camera::Main(), &ourCamera);  // the tagged camera is in the other scene
  }
  EXPECT_EQ(Listed<MeshRenderer>(active).size(), 1u);
  EXPECT_EQ(Drawn(active), 1u);
  engine.NewEmptyScene("Next");
  EXPECT_TRUE(Listed<MeshRenderer>(engine.GetScene()).empty());
  EXPECT_EQ(Camera::Main(), nullptr);
}

TEST_F(EnabledComponentsTest, TwoEnginesNeverSeeEachOthersEntries) {
  Scene& ours = engine.GetScene();
  AddRenderer(ours, "a");
  AddRenderer(ours, "b");
  Camera& ourCamera = ours.CreateObject("cam").AddComponent<Camera>();
  auto second = std::make_unique<Engine>();  // now the current engine
  second->NewEmptyScene("Second");
  Scene& theirs = second->GetScene();
  AddRenderer(theirs, "c");
  Camera& theirCamera = theirs.CreateObject("cam").AddComponent<Camera>();
  EXPECT_EQ(Camera::Main(), &theirCamera);
  EXPECT_EQ(Drawn(theirs), 1u);
  EXPECT_EQ(Drawn(ours), 2u);
  EXPECT_EQ(Listed<Camera>(ours), std::vector<Camera*>{&ourCamera});
  second->Step();
  second.reset();  // frees its components: ours must not hold any of them
  EXPECT_EQ(Camera::Main(), &ourCamera);
  Steps(1);
  EXPECT_EQ(Drawn(ours), 2u);
  EXPECT_EQ(Listed<Camera>(ours), std::vector<Camera*>{&ourCamera});
}

}  // namespace
}  // namespace fm
