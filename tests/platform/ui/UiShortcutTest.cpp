// Actions (keys, controller buttons, a script's press) click the top-most shown button bound
// to them, and an overlay takes them all while it shows.
#include <gtest/gtest.h>

#include "platform/audio/Audio.h"
#include "platform/services/AdOverlay.h"
#include "platform/ui/UiTestSupport.h"
#include "support/RecordingAudio.h"

namespace fm::test {
namespace {

class UiShortcutTest : public UiTest {
 protected:
  // A full-window button bound to `action`, counting into clicks_[name].
  Button& Bound(const std::string& name, SceneObject& parent, const std::string& action) {
    Button& b = MakeButton(name, parent, {Vec2(0), Vec2(1), Vec2(0.5f), Vec2(0), Vec2(0)}, nullptr);
    b.Shortcut = action;
    b.OnClick().AddListener([this, name] { clicked_.push_back(name); });
    return b;
  }
  // What one press of the action clicked, by the trace's click events.
  std::vector<std::string> Press(const std::string& action) {
    clicked_.clear();
    const std::size_t from = trace.events.size();
    ui.PressAction(action);
    engine.Step();
    std::vector<std::string> traced;
    for (std::size_t i = from; i < trace.events.size(); ++i)
      if (trace.events[i].Ev == "click")
        traced.push_back(trace.events[i].Fields.at("object").AsString());
    EXPECT_EQ(traced, clicked_) << "every click is traced, as a tap's is";
    return clicked_;
  }
  using Names = std::vector<std::string>;
  std::vector<std::string> clicked_;
};

TEST_F(UiShortcutTest, TheTopMostBoundButtonInDrawingOrderIsClicked) {
  SceneObject& front = MakeCanvas("Front");
  SceneObject& back = MakeCanvas("Back");
  front.GetComponent<Canvas>()->SortOrder = 1;  // made first, drawn last
  Button& under = Bound("Under", back, "go");
  Button& top = Bound("Top", front, "go");
  Button& sibling = Bound("Sibling", back, "go");
  Bound("Other", front, "stop");

  EXPECT_EQ(Press("go"), Names{"Top"});
  EXPECT_EQ(Press("stop"), Names{"Other"});
  EXPECT_EQ(Press("jump"), Names{}) << "an action no button carries";
  EXPECT_EQ(Press(""), Names{}) << "an empty name is no shortcut";

  // Canvases by their sort order, then siblings by their order.
  front.GetComponent<Canvas>()->SortOrder = -1;
  EXPECT_EQ(Press("go"), Names{"Sibling"});
  sibling.GetComponent<RectTransform>()->SetSiblingIndex(0);
  EXPECT_EQ(Press("go"), Names{"Under"});

  // Hidden, disabled or not interactable: passed over for the next one down (unlike a tap,
  // an action does not land on a point that something could cover).
  under.Interactable = false;
  EXPECT_EQ(Press("go"), Names{"Sibling"});
  sibling.Owner().SetActive(false);
  EXPECT_EQ(Press("go"), Names{"Top"});
  top.SetEnabled(false);
  EXPECT_EQ(Press("go"), Names{});
  front.SetActive(false);
  under.Interactable = true;
  EXPECT_EQ(Press("go"), Names{"Under"});
}

TEST_F(UiShortcutTest, EachActionLandsOnTheUiThePreviousOneLeft) {
  // A pause button that opens a menu whose resume button, drawn over it, closes it again.
  SceneObject& canvas = MakeCanvas();
  Button& pause = Bound("Pause", canvas, "back");
  SceneObject& menu = MakeElement("Menu", canvas, {Vec2(0), Vec2(1), Vec2(0.5f), Vec2(0), Vec2(0)});
  Button& resume = Bound("Resume", menu, "back");
  menu.SetActive(false);
  pause.OnClick().AddListener([&] { menu.SetActive(true); });
  resume.OnClick().AddListener([&] { menu.SetActive(false); });

  clicked_.clear();
  ui.PressAction("back");
  ui.PressAction("back");
  ui.PressAction("back");
  engine.Step();
  EXPECT_EQ(clicked_, (Names{"Pause", "Resume", "Pause"}));
  EXPECT_TRUE(menu.ActiveInHierarchy());
}

// An overlay with a close control that is live or not.
class FakeOverlay : public UiOverlay {
 public:
  bool Visible() const override { return shown; }
  void Paint(std::vector<UiDrawItem>&, Vec2) const override {}
  void Pointer(UiPointerPhase, Vec2, Vec2) override {}
  bool PressClose() override {
    ++closeAsked;
    if (!closeLive) return false;
    shown = false;
    return true;
  }
  bool shown = true;
  bool closeLive = false;
  int closeAsked = 0;
};

TEST_F(UiShortcutTest, AVisibleOverlaySwallowsActionsAndBackAsksItToClose) {
  SceneObject& canvas = MakeCanvas();
  Bound("Behind", canvas, "back");
  Bound("Start", canvas, "primary");
  auto overlay = std::make_shared<FakeOverlay>();
  ui.AddOverlay(overlay);

  EXPECT_EQ(Press("primary"), Names{});
  EXPECT_EQ(overlay->closeAsked, 0) << "only back closes";
  EXPECT_EQ(Press("back"), Names{});
  EXPECT_EQ(overlay->closeAsked, 1);
  EXPECT_TRUE(overlay->shown) << "its close control was not live";
  overlay->closeLive = true;
  EXPECT_EQ(Press("back"), Names{}) << "closing the overlay is all that back did";
  EXPECT_FALSE(overlay->shown);
  EXPECT_EQ(Press("back"), Names{"Behind"});
  EXPECT_EQ(overlay->closeAsked, 2);
}

TEST(AdOverlayClose, BackClosesOnlyWhatItsButtonWouldCloseNow) {
  using Kind = AdOverlay::Kind;
  struct Case {
    Kind kind;
    float waited;  // seconds of the countdown gone by
    bool closes;
  } cases[] = {
      {Kind::Interstitial, 0, false},
      {Kind::Interstitial, AdOverlay::kInterstitialSeconds - 0.5f, false},
      {Kind::Interstitial, AdOverlay::kInterstitialSeconds, true},
      {Kind::Rewarded, 0, false},  // its button is a skip then: back gives nothing up
      {Kind::Rewarded, AdOverlay::kRewardedSeconds - 0.5f, false},
      {Kind::Rewarded, AdOverlay::kRewardedSeconds, true},
      {Kind::Settings, 0, true},
      {Kind::None, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind) * 100 + static_cast<int>(c.waited));
    AdOverlay o;
    std::vector<bool> closed;
    if (c.kind != Kind::None) o.Open(c.kind, [&](bool watched) { closed.push_back(watched); });
    o.Update(c.waited);
    EXPECT_EQ(o.PressClose(), c.closes);
    EXPECT_EQ(o.Visible(), !c.closes && c.kind != Kind::None);
    // Closed by back counts as watched, as the close button's tap does.
    EXPECT_EQ(closed, c.closes ? std::vector<bool>{true} : std::vector<bool>{});
  }
}

class UiShortcutContentTest : public UiTest {
 protected:
  TempContent files;
};

TEST_F(UiShortcutContentTest, ContentBindsTheShortcutAndItsClickSoundsAsATapDoes) {
  files.Write("audio/tick.json", R"({"length": 0.02, "layers": [{"type": "tone", "freq": 900}]})");
  files.Write("scenes/Main.json", R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Go", "components": [{"type": "Button", "Shortcut": "primary", "ClickSound": "tick"}]},
      {"name": "Plain", "components": [{"type": "Button"}]}]}]})");
  engine.GetContent().SetRoot(files.Root());
  engine.LoadSceneNow("Main");
  std::vector<RecordingDevice::Played> plays;
  float listener = -1;
  engine.AddSystem<AudioSystem>(std::make_unique<RecordingDevice>(plays, listener));
  EXPECT_EQ(FindObject("Plain")->GetComponent<Button>()->Shortcut, "");
  ui.PressAction("primary");
  engine.Step();
  ASSERT_EQ(trace.Of("click").size(), 1u);
  EXPECT_EQ(trace.Of("click")[0].Fields.at("object").AsString(), "Go");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].Clip, "tick");

  const std::string err =
      TemplateErrorOf(engine, R"({"components": [{"type": "Button", "Shortcut": 3}]})");
  EXPECT_NE(err.find("(Button).Shortcut"), std::string::npos) << err;
}

}  // namespace
}  // namespace fm::test
