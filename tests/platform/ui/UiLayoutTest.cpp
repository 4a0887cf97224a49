/*
 * Checks the UI system from layout to input without a window: canvas scaling, anchored rectangles,
 * draw order, hit testing, buttons, scroll views, content bindings, world canvases and scripted
 * taps. Most tests build a small canvas in code or load a scene from temporary JSON, run a layout,
 * and compare screen rectangles or the display list with values worked out by hand. Input goes in
 * as pointer events or script steps, and its effect is read from click counters, listeners and
 * trace events. A layout has to follow each change of window or element before its rectangles are
 * read.
 */
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/ScriptRunner.h"
#include "platform/ui/UiTestSupport.h"
#include "support/RecordingAudio.h"

namespace fm::test {
namespace {

// Screen rectangles are in pixels with y growing downward, so Min is the top left corner. Anchors,
// pivots and offsets of elements count y upward, so an anchor at y = 0 is the bottom edge.
void ExpectRect(const UiRect& r, Vec2 min, Vec2 max) {
  EXPECT_NEAR(r.Min.x, min.x, 1e-3f);
  EXPECT_NEAR(r.Min.y, min.y, 1e-3f);
  EXPECT_NEAR(r.Max.x, max.x, 1e-3f);
  EXPECT_NEAR(r.Max.y, max.y, 1e-3f);
}

TEST(CanvasScale, MatchBlendsWidthAndHeightInLogSpace) {
  struct Case {
    Vec2 window;
    float match;
    float scale;
  } cases[] = {
      {{540, 960}, 0, 0.5f},
      {{540, 960}, 1, 0.5f},
      {{1080, 1920}, 0.5f, 1},
      {{720, 720}, 0, 720.0f / 1080},
      {{720, 720}, 1, 720.0f / 1920},
      {{720, 720}, 0.5f, 0.5f},  // sqrt(2/3 * 3/8)
      {{2160, 1920}, 0.5f, 1.41421356f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(CanvasScaleFactor(c.window, Vec2(1080, 1920), c.match), c.scale, 1e-5f)
        << c.window.x << "x" << c.window.y << " match " << c.match;
}

TEST(CanvasScale, ExpandFitsTheWholeReferenceAtEveryAspect) {
  struct Case {
    Vec2 window;
    float scale;
  } cases[] = {
      {{540, 960}, 0.5f},                      // the reference aspect: as the match rule
      {{1080, 2400}, 1},                       // taller: the width decides, room above and below
      {{1280, 720}, 0.375f},                   // landscape: the height decides
      {{1920, 1080}, 0.5625f}, {{0, 960}, 1},  // no window yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.x) + "x" + std::to_string(c.window.y));
    const Vec2 ref(1080, 1920);
    float k = CanvasExpandFactor(c.window, ref);
    EXPECT_NEAR(k, c.scale, 1e-5f);
    // Nothing can fit into a window of zero width, so the check of the fit is left out for that
    // case.
    if (c.window.x > 0) {
      EXPECT_LE(ref.x * k, c.window.x + 1e-3f);
      EXPECT_LE(ref.y * k, c.window.y + 1e-3f);
    }
  }
}

TEST_F(UiTest, AnExpandCanvasKeepsAReferenceSizedPanelInsideALandscapeWindow) {
  SceneObject& canvas = MakeCanvas();
  canvas.GetComponent<Canvas>()->Expand = true;
  // A panel as tall as the reference minus a 190-unit top bar.
  SceneObject& panel = MakeElement(
      "Panel", canvas, {Vec2(0.5f, 0), Vec2(0.5f, 0), Vec2(0.5f, 0), Vec2(0, 0), Vec2(1000, 1730)});
  ui.SetWindowSize(Vec2(1280, 720));
  ui.Layout();
  EXPECT_FLOAT_EQ(canvas.GetComponent<Canvas>()->PixelScale(), 0.375f);
  ExpectRect(panel.GetComponent<RectTransform>()->ScreenRect(), {452.5f, 71.25f}, {827.5f, 720});
  // With the match rule the same panel would stand out of the window's top.
  canvas.GetComponent<Canvas>()->Expand = false;
  ui.Layout();
  // The match rule gives sqrt(1.185 * 0.375) = 0.667 here, so the panel becomes about 1153 pixels
  // tall and starts some 433 pixels above the window.
  EXPECT_LT(panel.GetComponent<RectTransform>()->ScreenRect().Min.y, 0);
}

// A notch and a home bar: what is marked SafeArea anchors inside them, at any depth, while a
// backdrop still covers the whole window; world canvases are not affected.
TEST_F(UiTest, SafeAreaElementsAnchorInsideTheInsetsAndTheRestToTheWindow) {
  SceneObject& canvas = MakeCanvas();
  canvas.GetComponent<Canvas>()->Expand = true;  // one pixel per unit at 1080 wide
  SceneObject& backdrop =
      MakeElement("Backdrop", canvas, {Vec2(0, 0), Vec2(1, 1), Vec2(0.5f), Vec2(0), Vec2(0)});
  SceneObject& bar =
      MakeElement("Bar", canvas, {Vec2(0, 1), Vec2(1, 1), Vec2(0.5f, 1), Vec2(0, 0), Vec2(0, 160)});
  bar.GetComponent<RectTransform>()->SafeArea = true;
  // A bottom-corner button inside the full-window backdrop.
  SceneObject& corner = MakeElement(
      "Corner", backdrop, {Vec2(1, 0), Vec2(1, 0), Vec2(1, 0), Vec2(-20, 20), Vec2(200, 100)});
  corner.GetComponent<RectTransform>()->SafeArea = true;
  ui.SetWindowSize(Vec2(1080, 2400));
  // The insets are left, top, right and bottom in window pixels. In a 1080 x 2400 window they
  // leave the area from (40, 100) to (1080, 2340).
  ui.SetSafeInsets(UiInsets{40, 100, 0, 60});
  ui.Layout();
  ExpectRect(ui.SafeArea(), {40, 100}, {1080, 2340});
  ExpectRect(backdrop.GetComponent<RectTransform>()->ScreenRect(), {0, 0}, {1080, 2400});
  ExpectRect(bar.GetComponent<RectTransform>()->ScreenRect(), {40, 100}, {1080, 260});
  // The corner button is placed from the safe area's bottom right corner and not from its
  // parent's: 1080 - 20 gives the right edge 1060, and 2340 - 20 the bottom edge 2320.
  ExpectRect(corner.GetComponent<RectTransform>()->ScreenRect(), {860, 2220}, {1060, 2320});
  // Without insets the same elements sit at the window's edges.
  ui.SetSafeInsets(UiInsets{});
  ui.Layout();
  ExpectRect(bar.GetComponent<RectTransform>()->ScreenRect(), {0, 0}, {1080, 160});
  ExpectRect(corner.GetComponent<RectTransform>()->ScreenRect(), {860, 2280}, {1060, 2380});
  // Insets wider than the window leave an empty area, not an inverted one.
  ui.SetSafeInsets(UiInsets{800, 0, 800, 0});
  // Left and right together take 1600 pixels of a 1080 pixel window. The area must come out empty
  // with Min still not beyond Max, since code that reads its size would otherwise get a negative
  // width.
  EXPECT_TRUE(ui.SafeArea().Empty());
  EXPECT_LE(ui.SafeArea().Min.x, ui.SafeArea().Max.x);
}

// What a finger could use: shown, interactable buttons and scroll views, with whatever covers
// each at its centre, clipped to the scroll view they sit in.
TEST_F(UiTest, ControlsListTheShownInteractableOnesAndWhatCoversThem) {
  // The window has the reference size, so one unit is one pixel. "Over" is added after "Under" and
  // shares its centre, which is what makes it the cover; the null counters mean that clicks are
  // not counted here.
  SceneObject& canvas = MakeCanvas();
  Button& free = MakeButton(
      "Free", canvas, {Vec2(0, 0), Vec2(0, 0), Vec2(0, 0), Vec2(0, 0), Vec2(200, 200)}, nullptr);
  Button& under = MakeButton(
      "Under", canvas, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0, 0), Vec2(300, 300)}, nullptr);
  Button& over = MakeButton(
      "Over", canvas, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0, 0), Vec2(100, 100)}, nullptr);
  Button& idle = MakeButton(
      "Idle", canvas, {Vec2(1, 0), Vec2(1, 0), Vec2(1, 0), Vec2(0, 0), Vec2(100, 100)}, nullptr);
  idle.Interactable = false;
  Button& hidden = MakeButton(
      "Hidden", canvas, {Vec2(1, 1), Vec2(1, 1), Vec2(1, 1), Vec2(0, 0), Vec2(100, 100)}, nullptr);
  hidden.Owner().SetActive(false);
  // A scroll view 400 wide at the top left, with a button half outside its viewport.
  SceneObject& view =
      MakeElement("View", canvas, {Vec2(0, 1), Vec2(0, 1), Vec2(0, 1), Vec2(0, 0), Vec2(400, 200)});
  view.AddComponent<Image>().Sprite = Sprite::Make(SpriteData{});
  view.AddComponent<ScrollView>();
  Button& card =
      MakeButton("Card", view,
                 {Vec2(1, 0.5f), Vec2(1, 0.5f), Vec2(0.5f), Vec2(0, 0), Vec2(100, 100)}, nullptr);
  ui.SetWindowSize(Vec2(1080, 1920));
  ui.Layout();

  // Keyed by object name, so the names in this test must differ. The five expected entries are
  // Free, Under, Over, View and Card.
  std::map<std::string, UiControl> got;
  for (const UiControl& c : ui.Controls()) got[c.Element->Owner().Name()] = c;
  EXPECT_EQ(got.size(), 5u);
  EXPECT_FALSE(got.count("Idle"));
  EXPECT_FALSE(got.count("Hidden"));
  EXPECT_EQ(got["Free"].Control, &free);
  EXPECT_EQ(got["Free"].CoveredBy, nullptr);
  ExpectRect(got["Free"].Rect, {0, 1720}, {200, 1920});
  EXPECT_EQ(got["Over"].CoveredBy, nullptr);
  EXPECT_EQ(got["Under"].Control, &under);
  EXPECT_EQ(got["Under"].CoveredBy, over.GetComponent<RectTransform>());
  EXPECT_EQ(got["View"].Control, view.GetComponent<ScrollView>());
  // The card's child of the view reaches it, and only its visible half counts.
  EXPECT_EQ(got["Card"].Control, &card);
  EXPECT_EQ(got["Card"].CoveredBy, nullptr);
  // The card is centred on the view's right edge at x = 400 and would span 350 to 450. Clipping to
  // the viewport cuts it at 400.
  ExpectRect(got["Card"].Rect, {350, 50}, {400, 150});
  // The view's centre is (200, 100), left of the card, so its own child does not count as a cover
  // there.
  EXPECT_EQ(got["View"].CoveredBy, nullptr);
}

// At 540 x 960 the scale is 0.5, so the offset of 40 units is 20 pixels and the size 100 x 50. The
// right edge is 540 - 20 = 520 and the bottom edge 960 - 20 = 940. The square window also gives
// 0.5, because the canvas blends both ratios equally.
TEST_F(UiTest, BottomRightButtonSitsInTheCornerOfEveryWindow) {
  SceneObject& canvas = MakeCanvas();
  int clicks = 0;
  Button& b =
      MakeButton("Corner", canvas,
                 {Vec2(1, 0), Vec2(1, 0), Vec2(1, 0), Vec2(-40, 40), Vec2(200, 100)}, &clicks);
  auto& rt = *b.GetComponent<RectTransform>();
  // 40 reference units from the right and bottom edges, 200 x 100 units, at each scale.
  struct Case {
    Vec2 window;
    Vec2 min, max;
  } cases[] = {
      {{540, 960}, {420, 890}, {520, 940}},
      {{1080, 1920}, {840, 1780}, {1040, 1880}},
      {{720, 720}, {600, 650}, {700, 700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.x) + "x" + std::to_string(c.window.y));
    ui.SetWindowSize(c.window);
    ui.Layout();
    ExpectRect(rt.ScreenRect(), c.min, c.max);
    // The counter runs on through all the windows, so each round compares with its value at the
    // start of the round.
    int before = clicks;
    Tap(rt.ScreenRect().Center());
    EXPECT_EQ(clicks, before + 1);
    Tap(Vec2(c.min.x - 5, c.max.y - 5));  // just left of it
    EXPECT_EQ(clicks, before + 1);
  }
}

// On an axis with stretched anchors the size is added to the parent's, so -40 makes the bar 1040
// wide in a 1080 window. The badge doubles from 100 x 50 to 200 x 100 around (540, 80), and the
// dot in its top right corner grows from 10 to 20 pixels.
TEST_F(UiTest, StretchedAnchorsPivotAndScaleFollowTheParent) {
  SceneObject& canvas = MakeCanvas();
  // A bar across the top, 160 high, inset 20 on each side.
  SceneObject& bar = MakeElement(
      "Bar", canvas, {Vec2(0, 1), Vec2(1, 1), Vec2(0.5f, 1), Vec2(0, 0), Vec2(-40, 160)});
  // Centred in the bar, scaled 2x about its own pivot: children scale with it.
  SceneObject& badge =
      MakeElement("Badge", bar, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0), Vec2(100, 50)});
  badge.GetComponent<RectTransform>()->Scale = Vec2(2, 2);
  SceneObject& dot =
      MakeElement("Dot", badge, {Vec2(1, 1), Vec2(1, 1), Vec2(1, 1), Vec2(0), Vec2(10, 10)});
  ui.SetWindowSize(Vec2(1080, 1920));
  ui.Layout();
  ExpectRect(bar.GetComponent<RectTransform>()->ScreenRect(), {20, 0}, {1060, 160});
  ExpectRect(badge.GetComponent<RectTransform>()->ScreenRect(), {440, 30}, {640, 130});
  ExpectRect(dot.GetComponent<RectTransform>()->ScreenRect(), {620, 30}, {640, 50});
  EXPECT_FLOAT_EQ(dot.GetComponent<RectTransform>()->PixelScale().x, 2);
}

TEST_F(UiTest, SiblingOrderDecidesDrawingAndWhichOverlappingButtonIsClicked) {
  SceneObject& canvas = MakeCanvas();
  int clicksA = 0, clicksB = 0;
  Button& a = MakeButton("A", canvas, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0), Vec2(400, 400)},
                         &clicksA);
  Button& b = MakeButton(
      "B", canvas, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(100, 0), Vec2(400, 400)}, &clicksB);
  auto* ra = a.GetComponent<RectTransform>();
  auto* rb = b.GetComponent<RectTransform>();
  Vec2 overlap(280, 480);  // inside both at 540 x 960

  // Returns the elements behind the box items in drawing order, leaving out other kinds of items
  // such as text.
  auto boxOrder = [&] {
    std::vector<const Component*> sources;
    for (const auto& it : ui.DisplayList())
      if (it.Type == UiDrawItem::Kind::Box) sources.push_back(it.Source);
    return sources;
  };
  ui.Layout();
  // At scale 0.5, A spans x from 170 to 370 and B from 220 to 420. If the point were not in both,
  // the click counts below would prove nothing about their order.
  ASSERT_TRUE(ra->ScreenRect().Contains(overlap) && rb->ScreenRect().Contains(overlap));
  EXPECT_EQ(boxOrder(), (std::vector<const Component*>{ra, rb}));
  Tap(overlap);
  EXPECT_EQ(clicksA, 0);
  EXPECT_EQ(clicksB, 1);

  rb->SetSiblingIndex(0);  // B goes behind A
  ui.Layout();
  EXPECT_EQ(boxOrder(), (std::vector<const Component*>{rb, ra}));
  // The last element drawn is the topmost, and it is also the one that gets the tap.
  EXPECT_EQ(ui.DrawOrder().back(), ra);
  Tap(overlap);
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(clicksB, 1);

  // A hidden or non-interactable top button lets nothing through to the one under it...
  a.Interactable = false;
  // A is still on top and takes the tap without clicking. The sum stays at 2, which shows that B
  // did not get it either.
  Tap(overlap);
  EXPECT_EQ(clicksA + clicksB, 2);
  // ...but a hidden one is out of the way.
  a.Owner().SetActive(false);
  Tap(overlap);
  EXPECT_EQ(clicksB, 2);
}

// The same spot is tapped three times while the cover changes: with only a label the button is
// clicked, with an image it is not, and with the image's RaycastTarget off it is clicked again.
TEST_F(UiTest, ImagesBlockClicksUnlessTheyOptOutAndLabelsDoNot) {
  SceneObject& canvas = MakeCanvas();
  int clicks = 0;
  MakeButton("Under", canvas, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0), Vec2(400, 400)},
             &clicks);
  SceneObject& cover =
      MakeElement("Cover", canvas, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0), Vec2(400, 400)});
  Vec2 centre(270, 480);
  cover.AddComponent<Label>().Text = "on top";
  Tap(centre);
  EXPECT_EQ(clicks, 1);
  auto& img = cover.AddComponent<Image>();
  Tap(centre);
  EXPECT_EQ(clicks, 1);
  img.RaycastTarget = false;
  Tap(centre);
  EXPECT_EQ(clicks, 2);
}

TEST_F(UiTest, PressedLookWhileHeldAndReleasingElsewhereDoesNotClick) {
  SceneObject& canvas = MakeCanvas();
  int clicks = 0;
  Button& b = MakeButton("B", canvas, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0), Vec2(400, 400)},
                         &clicks);
  b.PressedTint = Color{0.5f, 0.5f, 0.5f, 1};
  // Lays out again before reading, because the display list would otherwise still show the earlier
  // state. Returns the red part of the first box, or -1, which no tint here produces, when there
  // is none.
  auto fillOf = [&] {
    ui.Layout();
    for (const auto& it : ui.DisplayList())
      if (it.Type == UiDrawItem::Kind::Box) return it.Fill.r;
    return -1.0f;
  };
  ui.Layout();
  Vec2 c = b.GetComponent<RectTransform>()->ScreenRect().Center();
  ui.PointerDown(c);
  engine.Step();
  EXPECT_TRUE(b.IsPressed());
  EXPECT_FLOAT_EQ(fillOf(), 0.5f);
  // Moving off the button while still holding it ends the pressed look at once, before the
  // release.
  ui.PointerMove(Vec2(5, 5));
  engine.Step();
  EXPECT_FALSE(b.IsPressed());
  EXPECT_FLOAT_EQ(fillOf(), 1.0f);
  ui.PointerUp(Vec2(5, 5));
  engine.Step();
  EXPECT_EQ(clicks, 0);
}

// The caption is stretched over the whole button, so it has the same rectangle and must shrink to
// the same half size around the same centre.
TEST_F(UiTest, AHeldButtonShrinksWithWhatItHoldsAndAGreyedOneStillClicks) {
  SceneObject& canvas = MakeCanvas();
  int clicks = 0;
  Button& b = MakeButton("B", canvas, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0), Vec2(400, 400)},
                         &clicks);
  SceneObject& caption =
      MakeElement("Caption", b.Owner(), {Vec2(0), Vec2(1), Vec2(0.5f), Vec2(0), Vec2(0)});
  b.PressedScale = 0.5f;
  ui.Layout();
  auto* rt = b.GetComponent<RectTransform>();
  // A copy and not a reference, since the element's own rectangle changes while the button is held
  // and this one serves as the measure.
  const UiRect rest = rt->ScreenRect();
  ui.PointerDown(rest.Center());
  engine.Step();
  ui.Layout();
  for (const UiRect& r : {rt->ScreenRect(), caption.GetComponent<RectTransform>()->ScreenRect()}) {
    EXPECT_NEAR(r.Size().x, rest.Size().x * 0.5f, 0.01f);
    EXPECT_NEAR(r.Center().x, rest.Center().x, 0.01f);
  }
  ui.PointerUp(rest.Center());
  engine.Step();
  ui.Layout();
  // The release point is the centre, which stays inside the shrunken button, so the press still
  // ends in a click.
  EXPECT_EQ(clicks, 1);
  EXPECT_NEAR(rt->ScreenRect().Size().x, rest.Size().x, 0.01f);

  // Greyed: drawn with the disabled tint, and a tap still reaches it.
  b.Greyed = true;
  b.DisabledTint = Color{0.25f, 0.25f, 0.25f, 1};
  ui.Layout();
  float fill = -1;
  for (const auto& it : ui.DisplayList())
    if (it.Type == UiDrawItem::Kind::Box) fill = it.Fill.r;
  EXPECT_FLOAT_EQ(fill, 0.25f);
  Tap(rest.Center());
  EXPECT_EQ(clicks, 2);
}

// A 1000-unit viewport (an image to press on) over 3000 units of content anchored at its left,
// with a card button near the content's left end.
class ScrollTest : public UiTest {
 protected:
  // Builds the strip and returns references to objects that the scene owns. The click counter is
  // passed on by address and must outlive the clicks. With one pixel per unit, 3000 units of
  // content in a 1000 unit view leave 2000 pixels to scroll.
  std::tuple<SceneObject&, SceneObject&, ScrollView&> MakeStrip(int& clicks) {
    SceneObject& canvas = MakeCanvas();
    SceneObject& view =
        MakeElement("View", canvas, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0), Vec2(1000, 600)});
    view.AddComponent<Image>();
    SceneObject& content = MakeElement(
        "Content", view, {Vec2(0, 0), Vec2(0, 1), Vec2(0, 0.5f), Vec2(0), Vec2(3000, 0)});
    auto& sv = view.AddComponent<ScrollView>();
    // The view moves the element named here; being its child is not what makes the content scroll.
    sv.Content = Ref<RectTransform>(content.GetComponent<RectTransform>());
    MakeButton("Card", content,
               {Vec2(0, 0.5f), Vec2(0, 0.5f), Vec2(0, 0.5f), Vec2(100, 0), Vec2(300, 300)},
               &clicks);
    return {view, content, sv};
  }
};

TEST_F(ScrollTest, AScrollViewReportsATapThatNeitherDraggedNorPressedAButton) {
  int clicks = 0;
  auto [view, content, sv] = MakeStrip(clicks);
  std::vector<Vec2> taps;
  sv.OnTap().AddListener([&](Vec2 at) { taps.push_back(at); });
  ui.SetWindowSize(Vec2(1080, 1920));
  engine.Step();
  ui.Layout();
  const UiRect r = view.GetComponent<RectTransform>()->ScreenRect();
  // The view spans x from 40 to 1040 and the card from 140 to 440, so this point at x = 1000 lies
  // over the content with no button under it.
  const Vec2 open(r.Max.x - 40, r.Center().y);
  Tap(open);
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0], open);
  // On the button: a click, no tap. A drag: neither.
  Tap(content.GetTransform()
          .Children()[0]
          ->Owner()
          .GetComponent<RectTransform>()
          ->ScreenRect()
          .Center());
  EXPECT_EQ(clicks, 1);
  ui.PointerDown(open);
  // A move of 300 pixels turns the press into a scroll, so releasing it must not add a second tap.
  ui.PointerMove(open - Vec2(300, 0));
  ui.PointerUp(open - Vec2(300, 0));
  engine.Step();
  EXPECT_EQ(taps.size(), 1u);
}

// A component with methods for content bindings.
class UiTestCounter : public Component {
 public:
  int Count = 0;
  int Added = 0;
  // Scene files reach these methods by the names registered here, as in "UiTestCounter.Bump". The
  // parameter type of Add is what lets a wrong argument be refused while loading.
  static void Describe(Schema<UiTestCounter>& s) {
    s.Field("Count", &UiTestCounter::Count)
        .Method("Bump", &UiTestCounter::Bump)
        .Method("Add", &UiTestCounter::Add);
  }
  void Bump() { ++Count; }
  void Add(int n) { Added += n; }
};
FM_COMPONENT(UiTestCounter);

class UiContentTest : public UiTest {
 protected:
  // The scene file has to be written before the scene is loaded by name. A second call in the same
  // test would replace the file.
  void Load(const std::string& scene) {
    files.Write("scenes/Main.json", scene);
    engine.GetContent().SetRoot(files.Root());
    engine.LoadSceneNow("Main");
  }
  // The scene file scenes/Bad.json must fail to load with a message holding every part.
  void ExpectBadScene(const std::string& scene, std::initializer_list<std::string> parts) {
    files.Write("scenes/Bad.json", scene);
    engine.GetContent().SetRoot(files.Root());
    // Only a ContentError counts as the expected failure. Any other exception leaves the helper
    // and fails the test, and a load that succeeds is reported explicitly.
    try {
      engine.GetContent().GetScene("Bad");
      ADD_FAILURE() << "loaded";
    } catch (const ContentError& e) {
      const std::string m = e.what();
      for (const std::string& part : parts) EXPECT_NE(m.find(part), std::string::npos) << m;
    }
  }
  TempContent files;
};

// Bindings from the scene file and listeners added in code share one list, so clearing it must
// silence both. The first click runs both bindings, which bump the count to 1 and add 5.
TEST_F(UiContentTest, ClearingListenersClearsContentBindingsToo) {
  Load(R"({"objects": [
    {"name": "Counter", "components": [{"type": "UiTestCounter"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Buy", "components": [{"type": "RectTransform"},
        {"type": "Button", "OnClick": ["UiTestCounter.Bump",
                                       {"call": "UiTestCounter.Add", "args": [5], "target": "Counter"}]}]}]}]})");
  auto* counter = FindObject("Counter")->GetComponent<UiTestCounter>();
  auto* buy = FindObject("Buy")->GetComponent<Button>();
  EXPECT_TRUE(buy->Click());
  EXPECT_EQ(counter->Count, 1);
  EXPECT_EQ(counter->Added, 5);

  buy->OnClick().RemoveAllListeners();
  EXPECT_EQ(buy->OnClick().ListenerCount(), 0u);
  buy->Click();
  EXPECT_EQ(counter->Count, 1);
  EXPECT_EQ(counter->Added, 5);

  int mine = 0;
  int id = buy->OnClick().AddListener([&] { ++mine; });
  // This listener clears the list while it is being walked. The first click still counts in the
  // listener before it, and the second click finds no listener, so the counter ends at 1.
  buy->OnClick().AddListener([&] { buy->OnClick().RemoveAllListeners(); });  // while invoking
  buy->Click();
  buy->Click();
  EXPECT_EQ(mine, 1);
  EXPECT_EQ(counter->Count, 1);
  // The id was already dropped by the clearing, and removing it again has to be accepted.
  buy->OnClick().RemoveListener(id);
  // The four calls of Click are traced whether or not a listener was there to run.
  EXPECT_EQ(trace.Of("click").size(), 4u);
}

TEST_F(UiContentTest, ButtonsOpenAndClosePanelsThroughTheirTargetsRectTransform) {
  Load(R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Menu", "active": false, "components": [{"type": "RectTransform", "Hud": true}],
       "children": [{"name": "Close", "components": [{"type": "RectTransform"},
         {"type": "Button", "OnClick": [{"call": "RectTransform.SetActive", "args": [false],
                                         "target": "Canvas/Menu"}]}]}]},
      {"name": "Open", "components": [{"type": "RectTransform"},
        {"type": "Button", "OnClick": [{"call": "RectTransform.SetActive", "args": [true],
                                        "target": "Canvas/Menu"}]}]}]}]})");
  SceneObject* menu = FindObject("Menu");
  // Lets the scene start with the menu hidden, so that its first showing is a change and is
  // traced.
  engine.Step();
  EXPECT_TRUE(FindObject("Open")->GetComponent<Button>()->Click());
  EXPECT_TRUE(menu->ActiveSelf());
  // The button inside the panel closes it; the panel's own element hides with it.
  EXPECT_TRUE(FindObject("Close")->GetComponent<Button>()->Click());
  EXPECT_FALSE(menu->ActiveSelf());
  // The button was never switched off itself. It is out of sight because its parent is, which is
  // what this call reports.
  EXPECT_FALSE(FindObject("Close")->ActiveInHierarchy());
  // Only Menu is marked Hud, so its showing and its hiding are the two events.
  EXPECT_EQ(trace.Of("ui").size(), 2u);
}

// The scene holds no UiTestCounter at all, so misspelled names and wrong arguments are reported
// from the type alone. The last two cases fail on the target instead.
TEST_F(UiContentTest, BindingsThatDoNotResolveAreLoadErrorsNamingFileAndField) {
  struct Case {
    std::string binding;
    std::string problem;
  } cases[] = {
      {R"("UiTestCounter.Bmup")", "UiTestCounter has no method 'Bmup'"},
      {R"("NoSuchType.Bump")", "unknown component type 'NoSuchType'"},
      {R"("Bump")", "expected \"Type.Method\""},
      {R"({"call": "UiTestCounter.Add", "args": ["five"]})", "argument 1 must be integer"},
      {R"({"call": "UiTestCounter.Add"})", "takes 1 argument(s), got 0"},
      {R"({"call": "UiTestCounter.Bump", "target": "Canvas"})", "has no UiTestCounter component"},
      {R"({"call": "UiTestCounter.Bump", "target": "Nowhere"})", "no object at path 'Nowhere'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.binding);
    // The binding is spliced in as the first entry of OnClick, which is why each message must
    // point to index 0.
    ExpectBadScene(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
      "children": [{"name": "Buy", "components": [{"type": "Button", "OnClick": [)" +
                       c.binding + "]}]}]}]}",
                   {"scenes/Bad.json", "(Button).OnClick[0]", c.problem});
  }
}

TEST_F(UiContentTest, ImagesTakeSpritesFromContentFiles) {
  files.Write("sprites/Round.json", R"({"shape": "circle", "color": "#ff0000", "glyph": "+"})");
  files.Write("sprites/Bad.json", R"({"shape": "hexagon"})");
  Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Dot", "components": [{"type": "Image", "Sprite": "Round", "Color": [1, 1, 1, 0.5]}]}]}]})");
  ui.Layout();
  const auto& items = ui.DisplayList();
  // One item for the shape and one for its glyph, in that order, so that the text lies on top.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Type, UiDrawItem::Kind::Circle);
  // The sprite's colour is multiplied by the image's: red times white at half opacity gives red at
  // 0.5.
  EXPECT_EQ(items[0].Fill, (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(items[1].Text, "+");

  // The message names both the scene and the sprite file, so that the bad value can be found from
  // either side.
  ExpectBadScene(
      R"({"objects": [{"name": "X", "components": [{"type": "Image", "Sprite": "Bad"}]}]})",
      {"scenes/Bad.json", "sprites/Bad.json", "hexagon"});
}

// Without a window there is no picture of the model: the fallback sprite takes its place, and
// without one nothing is drawn; a model that is no template is a load error naming it.
TEST_F(UiContentTest, ModelImagesWithoutAPictureDrawTheirFallback) {
  files.Write("templates/Cube.json",
              R"({"components": [{"type": "MeshRenderer", "Mesh": "box", "Color": "#ff0000"}]})");
  Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Pic", "components": [{"type": "ModelImage", "Model": "Cube", "Color": [1, 1, 1, 0.5],
      "Fallback": {"shape": "box", "color": "#0000ff", "glyph": "T"}}]},
    {"name": "Bare", "components": [{"type": "ModelImage", "Model": "Cube"}]}]}]})");
  engine.Step();
  ui.Layout();
  const auto& items = ui.DisplayList();
  // Both items belong to "Pic": its blue fallback box at half opacity and the glyph. "Bare" has no
  // fallback and adds nothing.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Type, UiDrawItem::Kind::Box);
  EXPECT_EQ(items[0].Fill, (Color{0, 0, 1, 0.5f}));
  EXPECT_EQ(items[1].Text, "T");
  for (const UiDrawItem& it : items) EXPECT_NE(it.Type, UiDrawItem::Kind::Picture);

  ExpectBadScene(
      R"({"objects": [{"name": "X", "components": [{"type": "ModelImage", "Model": "Nope"}]}]})",
      {"scenes/Bad.json", "Model", "Nope"});
}

TEST_F(ScrollTest, ScrollViewDragsItsContentAndReportsChangesOncePerFrame) {
  int clicks = 0;
  auto [view, content, sv] = MakeStrip(clicks);
  std::vector<float> changes;
  sv.OnValueChanged().AddListener([&](float p) { changes.push_back(p); });

  ui.SetWindowSize(Vec2(1080, 1920));
  engine.Step();
  ui.Layout();
  auto* crt = content.GetComponent<RectTransform>();
  float viewLeft = view.GetComponent<RectTransform>()->ScreenRect().Min.x;
  EXPECT_NEAR(crt->ScreenRect().Min.x, viewLeft, 1e-3f);
  EXPECT_NEAR(sv.ScrollablePixels(), 2000, 1e-3f);

  sv.SetHorizontalNormalizedPosition(0.5f);
  ui.Layout();
  EXPECT_NEAR(crt->ScreenRect().Min.x, viewLeft - 1000, 1e-3f);
  // The change is reported in the first of these steps and must not be repeated in the second.
  engine.Step();
  engine.Step();
  EXPECT_EQ(changes, (std::vector<float>{0.5f}));

  // Dragging 500 pixels left over the card moves a quarter of the range, and is no click.
  Vec2 at(viewLeft + 50, 960);
  ui.PointerDown(at);
  for (int i = 1; i <= 5; ++i) ui.PointerMove(at - Vec2(100.0f * i, 0));
  ui.PointerUp(at - Vec2(500, 0));
  engine.Step();
  // The drag of 500 pixels is a quarter of the 2000 that can scroll, which takes 0.5 to 0.75. Its
  // five moves fall into one frame and give one report.
  EXPECT_NEAR(sv.HorizontalNormalizedPosition(), 0.75f, 1e-4f);
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_EQ(clicks, 0);

  // Clamped at the end; a position that does not move reports nothing.
  ui.PointerDown(at);
  ui.PointerMove(at - Vec2(3000, 0));
  ui.PointerUp(at - Vec2(3000, 0));
  engine.Step();
  // Only 500 pixels were left to scroll, so the drag of 3000 stops at the end.
  EXPECT_FLOAT_EQ(sv.HorizontalNormalizedPosition(), 1);
  sv.SetHorizontalNormalizedPosition(1);
  engine.Step();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_NEAR(changes[1], 0.75f, 1e-4f);
  EXPECT_EQ(changes[2], 1);

  // A move without notice reports nothing, then or later.
  sv.SetHorizontalNormalizedPositionWithoutNotify(0.25f);
  engine.Step();
  engine.Step();
  EXPECT_FLOAT_EQ(sv.HorizontalNormalizedPosition(), 0.25f);
  EXPECT_EQ(changes.size(), 3u);
  // But it does not swallow a change made before it in the same frame.
  sv.SetHorizontalNormalizedPosition(0.5f);
  sv.SetHorizontalNormalizedPositionWithoutNotify(0.45f);
  engine.Step();
  ASSERT_EQ(changes.size(), 4u);
  // Both calls fall into one frame, so there is a single report, and it carries the final position
  // 0.45 instead of the 0.5 that caused it.
  EXPECT_FLOAT_EQ(changes[3], 0.45f);
}

TEST_F(UiTest, ScrollViewClipsItsContent) {
  SceneObject& canvas = MakeCanvas();
  SceneObject& view =
      MakeElement("View", canvas, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0), Vec2(200, 200)});
  view.AddComponent<ScrollView>();
  int clicks = 0;
  Button& wide = MakeButton("Wide", view,
                            {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(0), Vec2(800, 100)}, &clicks);
  ui.Layout();
  const auto& items = ui.DisplayList();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Type, UiDrawItem::Kind::PushClip);
  // At 540 x 960 the scale is 0.5, so the 200 unit view is 100 pixels wide around (270, 480).
  // Drawing its content between the push and the pop keeps the clip from reaching later elements.
  ExpectRect(items[0].Rect, {220, 430}, {320, 530});
  EXPECT_EQ(items[2].Type, UiDrawItem::Kind::PopClip);
  // Visible part clicks; the part outside the viewport does not.
  Tap(Vec2(270, 480));
  Tap(Vec2(100, 480));
  EXPECT_EQ(clicks, 1);
  // The button itself spans x from 70 to 470. The second tap thus did hit its rectangle, and it
  // was the clip that refused it.
  EXPECT_TRUE(wide.GetComponent<RectTransform>()->ScreenRect().Contains(Vec2(100, 480)));
}

// Expects an event only when a marked object really changes between visible and hidden. Being
// hidden again, being unmarked, or being in its first state gives none.
TEST_F(UiTest, HudObjectsTraceBeingShownAndHiddenOnly) {
  SceneObject& canvas = MakeCanvas();
  SceneObject& shown = MakeElement("StartCanvas", canvas, {});
  SceneObject& hidden = MakeElement("VictoryCanvas", canvas, {});
  SceneObject& plain = MakeElement("Decoration", canvas, {});
  shown.GetComponent<RectTransform>()->Hud = true;
  hidden.GetComponent<RectTransform>()->Hud = true;
  hidden.SetActive(false);
  engine.Step();
  EXPECT_TRUE(trace.Of("ui").empty());

  shown.SetActive(false);
  hidden.SetActive(true);
  plain.SetActive(false);
  shown.SetActive(false);
  canvas.SetActive(false);  // hides both from above
  auto ev = trace.Of("ui");
  // StartCanvas hidden, VictoryCanvas shown, then VictoryCanvas hidden through its parent.
  // StartCanvas was already hidden by then, so the parent adds nothing for it.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].Fields["object"], Value("StartCanvas"));
  EXPECT_EQ(ev[0].Fields["active"], Value(false));
  EXPECT_EQ(ev[1].Fields["object"], Value("VictoryCanvas"));
  EXPECT_EQ(ev[1].Fields["active"], Value(true));
  EXPECT_EQ(ev[2].Fields["object"], Value("VictoryCanvas"));
  EXPECT_EQ(ev[2].Fields["active"], Value(false));
  // Unloading the scene hides nothing in the trace.
  canvas.SetActive(true);
  // Counted after the canvas is shown again, because that may add events of its own and only the
  // unloading is of interest.
  std::size_t before = trace.Of("ui").size();
  engine.NewEmptyScene("Next");
  EXPECT_EQ(trace.Of("ui").size(), before);
}

TEST_F(UiContentTest, HudObjectHiddenAtLoadTracesItsFirstShowing) {
  Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Fail", "active": false, "components": [{"type": "RectTransform", "Hud": true}]},
    {"name": "Start", "components": [{"type": "RectTransform", "Hud": true}]}]}]})");
  engine.Step();
  FindObject("Fail")->SetActive(true);
  FindObject("Start")->SetActive(false);
  auto ev = trace.Of("ui");
  // Two events also mean that Start, visible from the beginning, was not traced when the scene
  // loaded.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].Fields["object"], Value("Fail"));
  EXPECT_EQ(ev[0].Fields["active"], Value(true));
  EXPECT_EQ(ev[1].Fields["object"], Value("Start"));
}

TEST_F(UiTest, WorldCanvasFollowsItsObjectThroughTheCamera) {
  SceneObject& cam = CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  SceneObject& gate = CreateObject("Gate");
  gate.GetTransform().SetPosition(Vec3(0, 0, 10));
  SceneObject& c = CreateObject("GateCanvas", &gate.GetTransform());
  auto& canvas = c.AddComponent<Canvas>();
  canvas.WorldSpace = true;
  canvas.Size = Vec2(200, 100);
  // The size in units times this scale gives metres: 200 * 0.01 = 2 and 100 * 0.01 = 1.
  canvas.WorldScale = 0.01f;  // 2 m x 1 m
  SceneObject& label = MakeElement("Number", c, {Vec2(0), Vec2(1), Vec2(0.5f), Vec2(0), Vec2(0)});
  label.AddComponent<Label>().Text = "+ 5";
  auto* rt = label.GetComponent<RectTransform>();

  ui.SetWindowSize(Vec2(540, 960));
  ui.Layout();
  // 10 m ahead, dead centre; at 60 degrees a metre at 10 m spans 480 / tan(30) / 10 pixels.
  float ppm = 480.0f / std::tan(30 * kDeg2Rad) / 10;
  EXPECT_NEAR(rt->ScreenRect().Center().x, 270, 1e-2f);
  EXPECT_NEAR(rt->ScreenRect().Center().y, 480, 1e-2f);
  EXPECT_NEAR(rt->ScreenRect().Size().x, 2 * ppm, 1e-2f);

  gate.GetTransform().SetPosition(Vec3(1, 2, 20));  // right, up, twice as far
  ui.Layout();
  // At 20 m a metre covers half the pixels, about 41.6 instead of 83.1. One metre to the right
  // adds that to 270, and two metres up take 83.1 from 480, since screen y grows downward.
  EXPECT_NEAR(rt->ScreenRect().Center().x, 270 + 1 * ppm / 2, 1e-2f);
  EXPECT_NEAR(rt->ScreenRect().Center().y, 480 - 2 * ppm / 2, 1e-2f);
  EXPECT_NEAR(rt->ScreenRect().Size().x, ppm, 1e-2f);

  gate.GetTransform().SetPosition(Vec3(0, 0, -5));  // behind the camera
  ui.Layout();
  // A point behind the camera would project mirrored onto the screen, so the element must not be
  // laid out at all.
  EXPECT_FALSE(rt->LaidOut());

  // The renderer's camera replaces the tagged object.
  gate.GetTransform().SetPosition(Vec3(0, 0, 10));
  ui.SetCameraSource([](Engine&) {
    CameraView v;
    v.Rotation = Euler(0, 90, 0);  // looking along +x
    return std::optional<CameraView>(v);
  });
  ui.Layout();
  // With this view the gate lies to the side and not ahead, so it vanishes. The tagged camera,
  // which still has the gate in front of it, would have shown it.
  EXPECT_FALSE(rt->LaidOut());
}

TEST(Projection, PointsProjectLikeAPinholeCamera) {
  CameraView cam;
  cam.Position = Vec3(0, 5, -10);
  cam.Rotation = Euler(30, 0, 0);  // pitched down
  Vec2 window(540, 960);
  // A point along the view direction lands in the middle at its distance.
  Vec3 ahead = cam.Position + cam.Rotation * Vec3(0, 0, 7);
  auto p = ProjectToScreen(cam, ahead, window);
  // The result is empty for a point that cannot be projected, so it is checked before its fields
  // are read.
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->Position.x, 270, 1e-3f);
  EXPECT_NEAR(p->Position.y, 480, 1e-3f);
  EXPECT_NEAR(p->Depth, 7, 1e-4f);
  // The camera's up is the screen's up, its right the screen's right.
  auto up = ProjectToScreen(cam, ahead + cam.Rotation * Vec3(0, 1, 0), window);
  auto right = ProjectToScreen(cam, ahead + cam.Rotation * Vec3(1, 0, 0), window);
  EXPECT_LT(up->Position.y, 480);
  EXPECT_GT(right->Position.x, 270);
  // One metre across the view at depth 7 must measure what PixelsPerMetre gives for that depth,
  // which ties the two functions together.
  EXPECT_NEAR(480 - up->Position.y, PixelsPerMetre(cam, 7, window), 1e-2f);
  EXPECT_FALSE(ProjectToScreen(cam, cam.Position - cam.Rotation * Vec3(0, 0, 1), window));
}

class UiScriptTest : public UiContentTest {
 protected:
  // Returns 0 when all steps ran and 1 when one failed while running, such as a tap on a hidden
  // button. A malformed step comes out as a ContentError instead. Each call has its own touch
  // source, so no touch is carried over.
  int RunScript(const std::string& text) {
    ScriptedTouchSource touches;
    ScriptRunner runner(engine, touches);
    runner.Load(Content::ParseJson(text, "script.json"), "script.json");
    return runner.Run();
  }
};

TEST_F(UiScriptTest, TapClicksTheNamedButtonAndRefusesHiddenOnes) {
  Load(R"({"objects": [
    {"name": "Counter", "components": [{"type": "UiTestCounter"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Go", "components": [{"type": "Button", "OnClick": ["UiTestCounter.Bump"]}]},
      {"name": "Later", "active": false, "components": [{"type": "Button", "OnClick": ["UiTestCounter.Bump"]}]},
      {"name": "Text", "components": [{"type": "Label"}]}]}]})");
  auto* counter = FindObject("Counter")->GetComponent<UiTestCounter>();
  // A button can be named alone or by its path from the root; both taps reach the same one and
  // bring the count to 2.
  EXPECT_EQ(RunScript(R"([{"tap": "Go"}, {"frames": 1}, {"tap": "Canvas/Go"}])"), 0);
  EXPECT_EQ(counter->Count, 2);
  for (const char* bad :
       {R"([{"tap": "Later"}])", R"([{"tap": "Text"}])", R"([{"tap": "Nope"}])"}) {
    EXPECT_EQ(RunScript(bad), 1) << bad;
  }
  // "Later" is bound to the same counter, so an unchanged count shows that the refused tap did not
  // run its binding.
  EXPECT_EQ(counter->Count, 2);
  EXPECT_GE(log.Count(LogLevel::Error, {"not shown"}), 1);
  EXPECT_THROW(RunScript(R"([{"tap": 3}])"), ContentError);
  // A step may hold only one command, so combining a tap with frames is refused.
  EXPECT_THROW(RunScript(R"([{"tap": "Go", "frames": 2}])"), ContentError);
}

// The scripts are raw strings, so the escapes are decoded by the JSON parser and the names really
// contain a zero character, a line break or a backslash. The log writes these back as escapes,
// which keeps the message whole and on one line.
TEST_F(UiScriptTest, ATappedNameShowsWholeInTheLogWhateverItHolds) {
  Load(R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Hid\u0000den", "active": false, "components": [{"type": "Button"}]}]}]})");
  struct Case {
    const char* script;
    const char* logged;
  } cases[] = {
      {R"([{"tap": "No\u0000pe"}])", R"(tap: no object 'No\u0000pe' in scene)"},
      {R"([{"tap": "Two\nLines\\"}])", R"(tap: no object 'Two\u000aLines\\' in scene)"},
      {R"([{"tap": "Hid\u0000den"}])", R"(tap: button 'Hid\u0000den' is not shown)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Starts each case with an empty log, so that the count of 1 belongs to this script.
    log.Clear();
    EXPECT_EQ(RunScript(c.script), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, {c.logged}), 1) << testing::PrintToString(log.Lines());
  }
}

TEST_F(UiScriptTest, SafeAreaSetsTheWindowsInsetsAndRefusesBadOnes) {
  Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}]}]})");
  EXPECT_EQ(RunScript(R"([{"safe_area": [0, 88, 0, 34.5]}])"), 0);
  EXPECT_EQ(ui.SafeInsets(), (UiInsets{0, 88, 0, 34.5f}));
  for (const char* bad :
       {R"([{"safe_area": [0, 88, 0]}])", R"([{"safe_area": [0, -1, 0, 0]}])",
        R"([{"safe_area": [0, 1, 0, 9000]}])", R"([{"safe_area": "top"}])",
        R"([{"safe_area": [0, "a", 0, 0]}])", R"([{"safe_area": [0, 0, 0, 0], "frames": 1}])"})
    EXPECT_THROW(RunScript(bad), ContentError) << bad;
  // None of the refused scripts changed the insets; those of the first, valid one still apply.
  EXPECT_EQ(ui.SafeInsets(), (UiInsets{0, 88, 0, 34.5f}));
}

TEST_F(UiScriptTest, EveryClickPlaysTheButtonsClickSoundAndRefusedOnesPlayNone) {
  files.Write("audio/tick.json", R"({"length": 0.02, "layers": [{"type": "tone", "freq": 900}]})");
  Load(R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Quiet", "components": [{"type": "Button"}]},
      {"name": "Off", "components": [{"type": "Button", "ClickSound": "tick", "Interactable": false}]},
      {"name": "Later", "active": false, "components": [{"type": "Button", "ClickSound": "tick"}]},
      {"name": "Tick", "components": [{"type": "RectTransform", "Size": [300, 300]},
        {"type": "Button", "ClickSound": "tick"}]}]}]})");
  std::vector<RecordingDevice::Played> plays;
  float listener = -1;
  // The device writes what it plays and the listener volume into the two locals above, where the
  // test reads them.
  engine.AddSystem<AudioSystem>(std::make_unique<RecordingDevice>(plays, listener));
  // Clicks and sounds in trace order, from the event at `from` on.
  auto clicksAndSounds = [&](std::size_t from) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < trace.events.size(); ++i) {
      const auto& e = trace.events[i];
      if (e.Ev == "click") out.push_back("click " + e.Fields.at("object").AsString());
      if (e.Ev == "sound") out.push_back("sound " + e.Fields.at("clip").AsString());
    }
    return out;
  };
  using Seq = std::vector<std::string>;
  Button* tick = FindObject("Tick")->GetComponent<Button>();
  ui.Layout();
  const Vec2 centre = tick->GetComponent<RectTransform>()->ScreenRect().Center();

  std::size_t at = trace.events.size();
  // The three ways to click, by call, by pointer and by script, must each give the same pair of
  // events.
  EXPECT_TRUE(tick->Click());
  EXPECT_EQ(clicksAndSounds(at), (Seq{"click Tick", "sound tick"}));
  at = trace.events.size();
  Tap(centre);
  EXPECT_EQ(clicksAndSounds(at), (Seq{"click Tick", "sound tick"}));
  at = trace.events.size();
  EXPECT_EQ(RunScript(R"([{"tap": "Tick"}])"), 0);
  EXPECT_EQ(clicksAndSounds(at), (Seq{"click Tick", "sound tick"}));

  // No click, no sound: released off the button, not interactable, not shown.
  at = trace.events.size();
  ui.PointerDown(centre);
  ui.PointerUp(Vec2(2, 2));
  engine.Step();
  EXPECT_FALSE(FindObject("Off")->GetComponent<Button>()->Click());
  EXPECT_FALSE(FindObject("Later")->GetComponent<Button>()->Click());
  tick->Interactable = false;
  Tap(centre);
  tick->Interactable = true;
  EXPECT_EQ(clicksAndSounds(at), Seq{});
  // A button without a clip clicks silently, and that is no warning.
  EXPECT_TRUE(FindObject("Quiet")->GetComponent<Button>()->Click());
  // The start index has not moved since before the refused clicks, so this also confirms that they
  // left nothing behind.
  EXPECT_EQ(clicksAndSounds(at), (Seq{"click Quiet"}));
  EXPECT_EQ(log.Count(LogLevel::Warning, {}), 0);

  // Muted by the listener volume: the click is still played and traced, the device at 0.
  Audio::SetListenerVolume(0);
  at = trace.events.size();
  EXPECT_TRUE(tick->Click());
  EXPECT_EQ(clicksAndSounds(at), (Seq{"click Tick", "sound tick"}));
  EXPECT_FLOAT_EQ(listener, 0);
  Audio::SetListenerVolume(1);
  // Three audible clicks and the muted one. Each clip is played at its own volume of 1, because
  // muting acts on the listener and not on the clip.
  ASSERT_EQ(plays.size(), 4u);
  for (const auto& p : plays) {
    EXPECT_EQ(p.Clip, "tick");
    EXPECT_FLOAT_EQ(p.Volume, 1);
  }

  // A clip that does not exist is found when the template loads, not at the first click, and the
  // message names both the field and the file looked for.
  std::string err =
      TemplateErrorOf(engine, R"({"components": [{"type": "Button", "ClickSound": "nope"}]})");
  EXPECT_NE(err.find("(Button).ClickSound"), std::string::npos) << err;
  EXPECT_NE(err.find("audio/nope.json"), std::string::npos) << err;
}

}  // namespace
}  // namespace fm::test
