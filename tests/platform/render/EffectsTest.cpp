/*
 * Steps a Flash through its life at a fixed frame rate and checks its object half way and after
 * the end, then feeds mesh names through content loading and checks the error text. The two halves
 * share only the engine fixture.
 */
#include <gtest/gtest.h>

#include "platform/render/Flash.h"
#include "platform/render/MeshRenderer.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

class FlashTest : public test::EngineTest {};

TEST_F(FlashTest, GrowsFadesAndDestroysItsObject) {
  SceneObject& o = CreateObject("boom");
  o.GetTransform().SetLocalScale(Vec3(2));
  auto& mr = o.AddComponent<MeshRenderer>();
  mr.Color = {1, 0.5f, 0, 0.8f};
  mr.Emissive = {1, 0.4f, 0, 1};
  auto& f = o.AddComponent<Flash>();
  f.Lifetime = 0.5f;
  f.StartScale = 1;
  f.EndScale = 3;
  f.StartAlpha = 1;
  f.EndAlpha = 0;
  f.Velocity = Vec3(0, 2, 0);
  // Turns false once the object is destroyed, so the end can be checked without touching o or mr,
  // which dangle by then.
  Ref<SceneObject> ref(&o);
  Steps(15);  // a quarter of a second at 60 frames a second: half way
  ASSERT_TRUE(ref);
  // The flash multiplies what the object started with: half way from 1 to 3 is 2, times the
  // initial scale 2 gives 4. Alpha likewise is 0.8 * 0.5 = 0.4.
  EXPECT_NEAR(o.GetTransform().LocalScale().x, 2 * 2.0f, 0.05f);
  EXPECT_NEAR(mr.Color.a, 0.8f * 0.5f, 0.02f);
  EXPECT_NEAR(mr.Color.r, 1, 1e-6f);  // only alpha fades
  EXPECT_NEAR(mr.Emissive.r, 0.5f, 0.02f);
  EXPECT_NEAR(o.GetTransform().Position().y, 0.5f, 0.05f);
  Steps(15);
  EXPECT_FALSE(ref) << "the flash outlived its lifetime";
}

class MeshRendererContentTest : public test::EngineTest {
 protected:
  std::string ErrorOf(const std::string& json) { return test::TemplateErrorOf(engine, json); }
};

TEST_F(MeshRendererContentTest, MeshNamesAreCheckedWhenContentLoads) {
  struct Case {
    const char* mesh;
    const char* mustMention;  // empty: loads
  } cases[] = {
      {"\"box\"", ""},
      {"\"capsule\"", ""},
      {"\"plane\"", ""},
      {"\"cube\"", "unknown mesh 'cube'"},
      {"\"Sphere\"", "unknown mesh"},
      {"3", "expected a mesh name"},
  };
  for (const Case& c : cases) {
    std::string err = ErrorOf(std::string(R"({"components": [{"type": "MeshRenderer", "Mesh": )") +
                              c.mesh + "}]}");
    if (!*c.mustMention) {
      EXPECT_EQ(err, "") << c.mesh;
    } else {
      EXPECT_NE(err.find(c.mustMention), std::string::npos) << err;
      // The message must also name the component and field at fault.
      EXPECT_NE(err.find("(MeshRenderer).Mesh"), std::string::npos) << err;
    }
  }
}

}  // namespace
}  // namespace fm
