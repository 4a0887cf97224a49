// The HUD laid out at every window shape from tall portrait to wide landscape, with and
// without a notch: on each screen every control a finger can use lies inside the window's
// safe area and clear of every other.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "support/GameSceneFixture.h"

namespace fm {
namespace {

const Vec2 kWindows[] = {{540, 960},   {720, 1280}, {1080, 1920},
                         {1080, 2400}, {1280, 720}, {1920, 1080}};

bool Within(const SceneObject& o, const SceneObject& ancestor) {
  for (const Transform* t = &o.GetTransform(); t; t = t->Parent())
    if (&t->Owner() == &ancestor) return true;
  return false;
}

class HudLayoutTest : public test::GameSceneTest {
 protected:
  // The controls in use on this screen: those a tap reaches, and those another control
  // covers (a fault the overlap check reports). One under a whole screen is out of play.
  static std::vector<UiControl> Live(const std::vector<UiControl>& all) {
    std::vector<UiControl> out;
    for (const UiControl& c : all) {
      bool underControl = c.CoveredBy && std::any_of(all.begin(), all.end(), [&](auto& o) {
                            return Within(c.CoveredBy->Owner(), o.Element->Owner());
                          });
      if (!c.CoveredBy || underControl) out.push_back(c);
    }
    return out;
  }

  void Check(const char* screen, std::set<std::string> expected) {
    UiSystem& system = *UiSystem::Of(*engine);
    for (int notch = 0; notch < 2; ++notch)
      for (Vec2 window : kWindows) {
        SCOPED_TRACE(std::string(screen) + " at " + std::to_string(int(window.x)) + "x" +
                     std::to_string(int(window.y)) + (notch ? " with a notch" : ""));
        system.SetWindowSize(window);
        // A notch and a home bar across the top and bottom of a portrait phone, at the sides
        // of a landscape one.
        UiInsets insets;
        if (notch && window.y > window.x) insets = {0, window.y * 0.05f, 0, window.y * 0.03f};
        if (notch && window.x > window.y)
          insets = {window.x * 0.05f, 0, window.x * 0.05f, window.y * 0.04f};
        system.SetSafeInsets(insets);
        system.Layout();
        const UiRect safe = system.SafeArea();
        const std::vector<UiControl> live = Live(system.Controls());
        std::set<std::string> names;
        for (const UiControl& c : live) {
          const std::string& name = c.Element->Owner().Name();
          names.insert(name);
          EXPECT_TRUE(c.CoveredBy == nullptr)
              << name << " is covered by " << c.CoveredBy->Owner().Name();
          const UiRect& r = c.Element->ScreenRect();
          EXPECT_TRUE(r.Min.x >= safe.Min.x && r.Min.y >= safe.Min.y && r.Max.x <= safe.Max.x &&
                      r.Max.y <= safe.Max.y)
              << name << " leaves the safe area: " << r.Min.x << "," << r.Min.y << " to " << r.Max.x
              << "," << r.Max.y;
        }
        for (const std::string& name : expected) EXPECT_TRUE(names.count(name)) << name;
        for (std::size_t i = 0; i < live.size(); ++i)
          for (std::size_t j = i + 1; j < live.size(); ++j) {
            const SceneObject& a = live[i].Element->Owner();
            const SceneObject& b = live[j].Element->Owner();
            if (Within(a, b) || Within(b, a)) continue;  // a button inside a scroll view
            EXPECT_TRUE(live[i].Rect.Intersect(live[j].Rect).Empty())
                << a.Name() << " overlaps " << b.Name();
          }
      }
  }
};

TEST_F(HudLayoutTest, EveryScreenOfTheRunKeepsItsControlsInsideTheWindowAndApart) {
  Load({{"FirstStart", 1}, {"grenade", 1}, {"airstrike", 1}, {"money", 999999}});
  Check("start and shop", {"StartButton", "BuyPriceButton", "UpgradeButton", "ShopSelectItem",
                           "ShowRewardButton", "SoundButton", "VibrationButton", "SettingsButton"});
  Tap("SettingsButton");
  Check("settings",
        {"SettingsSoundButton", "SettingsVibrationButton", "PrivacyButton", "CloseSettingsButton"});
  Tap("CloseSettingsButton");
  Tap("StartButton");
  engine->Step();
  Check("run", {"TrowGrenadeButton", "CallAirStrikeButton", "PauseButton"});
  Tap("PauseButton");
  Check("pause",
        {"ResumeButton", "PauseRestartButton", "PauseSoundButton", "PauseVibrationButton"});
  Tap("ResumeButton");
  ui->Victory();
  Check("victory", {"NextLevelButton"});
  FindObject("VictoryCanvas")->SetActive(false);
  ui->Fail();
  Check("defeat", {"RestartButton"});
}

TEST_F(HudLayoutTest, TheRewardWindowAndTheCrowdRunToo) {
  Load({{"FirstStart", 1}}, "bonus");
  ASSERT_TRUE(Shown("Reward"));
  Check("reward window",
        {"RewardGrenadeButton", "RewardAirStrikeButton", "RewardMoneyButton", "CloseRewardButton"});
  Load({{"FirstStart", 1}, {"grenade", 1}, {"airstrike", 1}}, "none", "Crowd");
  Tap("StartButton");
  engine->Step();
  Check("crowd run", {"PauseButton"});
}

}  // namespace
}  // namespace fm
