// Labels readable over any ground (outline and backing) and screen elements pinned to a point
// in the world.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/UiTestSupport.h"
#include "platform/ui/WorldAnchor.h"

namespace fm::test {
namespace {

const UiDrawItem* ItemOf(const UiSystem& ui, const Component* source, UiDrawItem::Kind kind) {
  for (const auto& it : ui.DisplayList())
    if (it.Source == source && it.Type == kind) return &it;
  return nullptr;
}

TEST_F(UiTest, ABackingIsDrawnBehindTheTextAndTheOutlineGoesWithTheTextInPixels) {
  SceneObject& canvas = MakeCanvas();
  SceneObject& o =
      MakeElement("Hint", canvas, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0), Vec2(400, 80)});
  auto& label = o.AddComponent<Label>();
  label.Text = "Drag to steer";
  label.OutlineColor = fm::Color{0, 0, 0.2f, 1};
  label.OutlineWidth = 6;
  label.BackingColor = fm::Color{0.1f, 0.1f, 0.1f, 0.9f};
  label.BackingPadding = Vec2(20, 10);
  label.BackingRounding = 40;
  const auto* rt = o.GetComponent<RectTransform>();

  struct Case {
    Vec2 window;
    float k;  // pixels per canvas unit
  } cases[] = {{{540, 960}, 0.5f}, {{1080, 1920}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window.x);
    ui.SetWindowSize(c.window);
    ui.Layout();
    const auto& items = ui.DisplayList();
    ASSERT_EQ(items.size(), 2u);
    // Behind first, grown by the padding on every side, corners at most half its height.
    EXPECT_EQ(items[0].Type, UiDrawItem::Kind::Box);
    EXPECT_EQ(items[0].Source, rt);
    EXPECT_EQ(items[0].Fill, label.BackingColor);
    const UiRect& r = rt->ScreenRect();
    EXPECT_FLOAT_EQ(items[0].Rect.Min.x, r.Min.x - 20 * c.k);
    EXPECT_FLOAT_EQ(items[0].Rect.Max.y, r.Max.y + 10 * c.k);
    EXPECT_FLOAT_EQ(items[0].Rounding, 40 * c.k);
    EXPECT_EQ(items[1].Type, UiDrawItem::Kind::Text);
    EXPECT_EQ(items[1].Outline, label.OutlineColor);
    EXPECT_FLOAT_EQ(items[1].OutlineWidth, 6 * c.k);
    EXPECT_FALSE(items[1].World);
  }

  // Transparent colours draw neither; a rounding larger than the box is held to half of it.
  label.BackingRounding = 500;
  ui.Layout();
  EXPECT_FLOAT_EQ(ui.DisplayList()[0].Rounding, ui.DisplayList()[0].Rect.Size().y / 2);
  label.OutlineColor.a = 0;
  label.BackingColor.a = 0;
  ui.Layout();
  ASSERT_EQ(ui.DisplayList().size(), 1u);
  EXPECT_EQ(ui.DisplayList()[0].OutlineWidth, 0);
  // Texts are drawn with a font: headless layouts place none on screen yet.
  EXPECT_TRUE(ui.DrawnTexts().empty());
}

TEST_F(UiTest, ADisabledButtonTintsItsCaptionsOutlineAndBacking) {
  SceneObject& canvas = MakeCanvas();
  Button& b = MakeButton("Buy", canvas, {}, nullptr);
  b.Interactable = false;
  auto& label = b.Owner().AddComponent<Label>();
  label.Text = "BUY";
  label.OutlineColor = fm::Color{0.2f, 0.2f, 0.2f, 1};
  label.OutlineWidth = 4;
  label.BackingColor = fm::Color{1, 1, 1, 1};
  ui.Layout();
  const auto* rt = b.GetComponent<RectTransform>();
  const UiDrawItem* text = ItemOf(ui, rt, UiDrawItem::Kind::Text);
  ASSERT_NE(text, nullptr);
  EXPECT_FLOAT_EQ(text->Outline.r, 0.2f * b.DisabledTint.r);
  EXPECT_FLOAT_EQ(text->Outline.a, b.DisabledTint.a);
  // Image box, then the backing, then the text.
  const auto& items = ui.DisplayList();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].Fill, b.DisabledTint);
}

TEST_F(UiTest, AWorldAnchoredElementKeepsItsSizeAndFollowsItsTargetOnScreen) {
  SceneObject& cam = CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  SceneObject& runner = CreateObject("Runner");
  runner.GetTransform().SetPosition(Vec3(0, 0, 10));
  SceneObject& canvas = MakeCanvas();
  // Pinned by its bottom centre 1 m above the runner; a child rides along.
  SceneObject& count =
      MakeElement("Count", canvas, {Vec2(0), Vec2(0), Vec2(0.5f, 0), Vec2(0), Vec2(200, 80)});
  auto& anchor = count.AddComponent<WorldAnchor>();
  anchor.Target = Ref<Transform>(&runner.GetTransform());
  anchor.Offset = Vec3(0, 1, 0);
  SceneObject& line = MakeElement(
      "Line", count, {Vec2(0.5f, 1), Vec2(0.5f, 1), Vec2(0.5f, 0), Vec2(0), Vec2(100, 20)});
  const auto* rt = count.GetComponent<RectTransform>();
  const auto* lineRt = line.GetComponent<RectTransform>();

  const float ppm = 480.0f / std::tan(30 * kDeg2Rad);  // pixels per metre at 1 m
  struct Case {
    Vec3 at;
  } cases[] = {{{0, 0, 10}}, {{2, 0, 10}}, {{-1, 0, 20}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at.x + c.at.z);
    runner.GetTransform().SetPosition(c.at);
    ui.SetWindowSize(Vec2(540, 960));
    ui.Layout();
    ASSERT_TRUE(rt->LaidOut());
    const Vec2 expected(270 + c.at.x * ppm / c.at.z, 480 - 1 * ppm / c.at.z);
    EXPECT_NEAR(rt->ScreenRect().Center().x, expected.x, 1e-2f);
    EXPECT_NEAR(rt->ScreenRect().Max.y, expected.y, 1e-2f);
    // Its own size in canvas units, however far the target.
    EXPECT_NEAR(rt->ScreenRect().Size().x, 100, 1e-3f);
    EXPECT_NEAR(lineRt->ScreenRect().Max.y, rt->ScreenRect().Min.y, 1e-2f);
  }

  // Nothing shows behind the camera, with the target hidden or gone.
  runner.GetTransform().SetPosition(Vec3(0, 0, -5));
  ui.Layout();
  EXPECT_FALSE(rt->LaidOut());
  EXPECT_FALSE(lineRt->LaidOut());
  runner.GetTransform().SetPosition(Vec3(0, 0, 10));
  runner.SetActive(false);
  ui.Layout();
  EXPECT_FALSE(rt->LaidOut());
  runner.SetActive(true);
  ui.Layout();
  EXPECT_TRUE(rt->LaidOut());
  Destroy(&runner);
  engine.Step();
  ui.Layout();
  EXPECT_FALSE(rt->LaidOut());
}

TEST_F(UiTest, AWorldAnchoredElementKeptInsideStaysInTheWindowWhenItsTargetLeavesTheView) {
  SceneObject& cam = CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  SceneObject& runner = CreateObject("Runner");
  SceneObject& canvas = MakeCanvas();
  SceneObject& count =
      MakeElement("Count", canvas, {Vec2(0), Vec2(0), Vec2(0.5f, 0), Vec2(0), Vec2(200, 80)});
  auto& anchor = count.AddComponent<WorldAnchor>();
  anchor.Target = Ref<Transform>(&runner.GetTransform());
  const auto* rt = count.GetComponent<RectTransform>();
  const Vec2 window(540, 960);
  ui.SetWindowSize(window);
  auto inside = [&] {
    const UiRect& r = rt->ScreenRect();
    return r.Min.x >= 0 && r.Min.y >= 0 && r.Max.x <= window.x && r.Max.y <= window.y;
  };
  // Off to each side, above and below the view, and well inside it (where it is not moved).
  const Vec3 places[] = {{-9, 0, 10}, {9, 0, 10}, {0, 12, 10}, {0, -12, 10}, {0.5f, 0, 10}};
  for (const Vec3& at : places) {
    SCOPED_TRACE(at.x + 100 * at.y);
    runner.GetTransform().SetPosition(at);
    anchor.KeepInside = false;
    ui.Layout();
    const Vec2 free = rt->ScreenRect().Center();
    const bool out = !inside();
    anchor.KeepInside = true;
    ui.Layout();
    ASSERT_TRUE(rt->LaidOut());
    EXPECT_TRUE(inside());
    if (out)
      EXPECT_NE(rt->ScreenRect().Center(), free);
    else
      EXPECT_EQ(rt->ScreenRect().Center(), free);
  }
  // Behind the camera it still does not show.
  runner.GetTransform().SetPosition(Vec3(0, 0, -5));
  ui.Layout();
  EXPECT_FALSE(rt->LaidOut());
}

}  // namespace
}  // namespace fm::test
