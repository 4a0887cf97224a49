// The HUD in the real gameplay scene: set-up, the start of a run, victory, next level and
// restart, the toggles, pause; and the economy's money, stocks and upgrades.
#include <gtest/gtest.h>

#include "levelflow/AB_Test.h"

#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "hud/UI.h"
#include "platform/audio/Audio.h"
#include "platform/services/Services.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "support/GameSceneFixture.h"
#include "support/TraceEvents.h"
#include "units/IDamageble.h"

namespace fm {
namespace {

// Adds a movable starting point in the trace to the scene fixture. A test seeds the store through
// Load, acts through Tap or direct calls on ui, then compares labels, stored keys, visibility and
// the trace events Count finds. What a Load itself emits counts too, unless the test calls Mark
// again after it.
class HudTest : public test::GameSceneTest {
 protected:
  // The listener volume is global to the process rather than part of a scene, so a test that ends
  // muted would hand its 0 to the next one.
  ~HudTest() override { Audio::SetListenerVolume(1); }
  void BeforeLoad() override { Mark(); }
  // Trace events from here on are what Count sees.
  void Mark() { mark_ = test::TraceLines(trace.Text()); }
  // Only the fields given have to match: Count("ad") finds every ad event since the mark, while
  // adding a kind, delay or force narrows it.
  int Count(std::string_view ev, const Value::Object& fields = {}) const {
    return test::CountEvents(trace.Text(), ev, fields, mark_);
  }
  // This and RivalSpeed dereference what the scene provides without a check, so call them only
  // after a Load.
  float RunSpeed() { return PlayerMilitary::_PlayerMilitary->playerMove->MoveForwardSpeed; }
  float RivalSpeed() { return FindFirst<BotMilitary>()->SpeedZ; }

  // A number of trace lines, not a byte offset. Count passes it on so that earlier lines are
  // skipped.
  std::size_t mark_ = 0;
};

// Load without arguments seeds no keys. The absent FirstStart is what puts the HUD in first-start
// mode; tests that need the shop, badges or ability buttons seed it with 1.
TEST_F(HudTest, AFreshInstallationShowsTheStartScreenWithoutShopAbilitiesOrBadges) {
  Load();
  EXPECT_TRUE(Shown("StartCanvas"));
  EXPECT_TRUE(Shown("StartButton"));
  for (const char* hidden : {"Shop", "Reward", "TrowGrenadeButton", "CallAirStrikeButton",
                             "HaveGrenade", "HaveAirStrike", "VictoryCanvas", "FailCanvas"})
    EXPECT_FALSE(Shown(hidden)) << hidden;
  EXPECT_EQ(Text("LevelCanvas"), "Level 1");
  EXPECT_EQ(Text("MoneyCanvasText"), "0");
  EXPECT_EQ(Text("GrenadeNumberText"), "0");
  EXPECT_EQ(Text("ShopNumberAirStrike"), "0");
  // These are the labels' own numbers. The damage used in play is stored separately and grows by
  // other steps, as the upgrade test below shows.
  EXPECT_EQ(Text("GrenadeDamageText"), "DAMAGE: 10");
  EXPECT_EQ(Text("AirStrikeDamageText"), "DAMAGE: 40");
  EXPECT_TRUE(ui->SoundIs);
  EXPECT_TRUE(PlayerMilitary::_PlayerMilitary->VibrationState);
  // The set-up's write-backs make the keys present with their defaults.
  for (const char* k : {"money", "grenade", "airstrike"}) EXPECT_EQ(Key(k), 0) << k;
  EXPECT_EQ(Key("sound"), 1);
  EXPECT_EQ(Key("vibration"), 1);
  // Both runners are held behind the start screen.
  engine->Step();
  // Read after a step, so that a first update which set the runners going would be caught.
  EXPECT_FLOAT_EQ(RunSpeed(), 0);
  EXPECT_FLOAT_EQ(RivalSpeed(), 0);
  EXPECT_FALSE(ui->GameStarted);
}

// In first-start mode no interstitial stands between the tap and the run, so speeds, time scale
// and GameStarted are checked right after Tap, with no step. Only the "design" sample changes the
// speed, from 5 to 7.
TEST_F(HudTest, TheStartTapRunsBothRunnersAtTheSampleSpeedWithoutAnAdvertisement) {
  struct Case {
    const char* samples;
    float speed;
  } cases[] = {{"none", 5}, {"bonus", 5}, {"design", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.samples);
    Load({}, c.samples);
    Tap("StartButton");
    EXPECT_FLOAT_EQ(RunSpeed(), c.speed);
    EXPECT_FLOAT_EQ(RivalSpeed(), c.speed);
    EXPECT_FLOAT_EQ(engine->TimeScale(), 1.2f);
    EXPECT_TRUE(ui->GameStarted);
    EXPECT_FALSE(Shown("StartCanvas"));
    // First-start mode withholds the buttons and badges during the run too.
    for (const char* hidden :
         {"TrowGrenadeButton", "CallAirStrikeButton", "HaveGrenade", "HaveAirStrike", "Shop"})
      EXPECT_FALSE(Shown(hidden)) << hidden;
    EXPECT_EQ(Count("ad"), 0);
    // The run goes on: the runner moves at speed x scale.
    float z = PlayerMilitary::_PlayerMilitary->GetTransform().Position().z;
    engine->Step();
    // One step is a sixtieth of a second of unscaled time. At speed 5 that gives 5 * 1.2 / 60 =
    // 0.1 units, and at 7 it gives 0.14.
    EXPECT_NEAR(PlayerMilitary::_PlayerMilitary->GetTransform().Position().z - z,
                c.speed * 1.2f / 60, 1e-4);
  }
}

// The two stocks differ on purpose: with 0 grenades the throw button stays away while its badge
// remains, and with 2 air strikes both button and badge show.
TEST_F(HudTest, StockDecidesWhichAbilityButtonsARunShowsButBothBadgesStay) {
  Load({{"FirstStart", 1}, {"grenade", 0}, {"airstrike", 2}});
  // Past first-start mode the shop and the badges are there before the run.
  EXPECT_TRUE(Shown("Shop"));
  EXPECT_TRUE(Shown("HaveGrenade"));
  EXPECT_EQ(Text("AirStrikeNumberText"), "2");
  Tap("StartButton");
  // The run waits for the interstitial's callback.
  EXPECT_EQ(Count("ad", {{"delay", -1.0}, {"force", false}, {"kind", "interstitial"}}), 1)
      << trace.Text();
  EXPECT_FALSE(ui->GameStarted);
  EXPECT_FLOAT_EQ(RunSpeed(), 0);
  // The ad's callback arrives during this step, and only then does the run begin. Other tests with
  // FirstStart set step once after the start tap for the same reason.
  engine->Step();
  EXPECT_TRUE(ui->GameStarted);
  EXPECT_FLOAT_EQ(RunSpeed(), 5);
  EXPECT_TRUE(Shown("HaveGrenade"));
  EXPECT_TRUE(Shown("HaveAirStrike"));
  EXPECT_FALSE(Shown("TrowGrenadeButton"));
  EXPECT_TRUE(Shown("CallAirStrikeButton"));
}

TEST_F(HudTest, TheRunCarriesTheStoredGrenadeDamage) {
  Load({{"GrenadeDamage", 35}});
  // The stored 35 is not applied when the scene loads. The start tap copies it to the army, so
  // before the tap the field still holds 0.
  EXPECT_EQ(PlayerMilitary::_PlayerMilitary->GrenadeDamage, 0);
  Tap("StartButton");
  EXPECT_EQ(PlayerMilitary::_PlayerMilitary->GrenadeDamage, 35);
}

// The first call clears ExecuteOnce, and the second finds it cleared and does nothing. Without
// that latch the level would go from 3 to 5 and the canvas would be activated twice.
TEST_F(HudTest, VictoryTwiceAdvancesTheLevelOnceAndShowsTheScreenOnce) {
  Load({{"level", 3}});
  ui->Victory();
  ui->Victory();
  EXPECT_EQ(Key("level"), 4);
  EXPECT_TRUE(Shown("VictoryCanvas"));
  EXPECT_EQ(Count("store", {{"key", "level"}, {"value", 4}}), 1);
  EXPECT_EQ(Count("ui", {{"active", true}, {"object", "VictoryCanvas"}}), 1);
  EXPECT_FALSE(ui->ExecuteOnce);
}

// Adding 100 to INT32_MAX - 5 would overflow, so the sum is held at INT32_MAX, and a level already
// at the limit stays there while the victory screen still appears. A negative stock is logged
// once, shown as 0 and written back as 0.
TEST_F(HudTest, CountersStopAtTheirLargestValueAndDamagedOnesStartAgain) {
  Load({{"level", INT32_MAX}, {"money", INT32_MAX - 5}, {"grenade", -3}});
  EXPECT_EQ(Text("MoneyCanvasText"), std::to_string(INT32_MAX - 5));
  EXPECT_EQ(Text("GrenadeNumberText"), "0");
  EXPECT_EQ(log.Count(LogLevel::Error, {"\"grenade\"", "-3"}), 1);
  EXPECT_EQ(Key("grenade"), 0);
  ui->AddMoney(100);
  EXPECT_EQ(Key("money"), INT32_MAX);
  EXPECT_EQ(Text("MoneyCanvasText"), std::to_string(INT32_MAX));
  ui->Victory();
  EXPECT_EQ(Key("level"), INT32_MAX);
  EXPECT_TRUE(Shown("VictoryCanvas"));
}

TEST_F(HudTest, NextLevelAndRestartAskForAnInterstitialThenReloadTheScene) {
  for (const char* op : {"NextLevel", "RestartLevel"}) {
    SCOPED_TRACE(op);
    Load({{"money", 70}});
    // Drops the events of the Load just made, so that the scene count below sees only the reload.
    Mark();
    // A Ref tests false once its object is destroyed. The fixture's plain ui pointer cannot tell,
    // and it is stale after the reload, which is why the checks below go through UI::ui.
    const Ref<UI> before(ui);
    if (std::string(op) == "NextLevel") {
      ui->Victory();
      Tap("NextLevelButton");
    } else {
      ui->Fail();
      EXPECT_TRUE(Shown("FailCanvas"));
      Tap("RestartButton");
    }
    EXPECT_EQ(Count("ad", {{"delay", -1.0}, {"force", false}, {"kind", "interstitial"}}), 1);
    EXPECT_EQ(Count("scene"), 0);  // not before the callback
    engine->Step();
    engine->Step();
    EXPECT_EQ(Count("scene", {{"name", "Frontmarch_B"}}), 1) << trace.Text();
    // A fresh HUD: the old one is gone (a freed one's address may be reused).
    EXPECT_FALSE(before);
    EXPECT_TRUE(UI::ui);
    EXPECT_EQ(Key("money"), 70);
    // The victory screen advanced the level; the failure changed nothing.
    EXPECT_EQ(Key("level"), std::string(op) == "NextLevel" ? 2 : 1);
  }
}

// A stored 1 is on and 0 is off. Any other value, here 5, behaves as on at load because neither
// branch applies, and the toggle then leaves it untouched instead of forcing it to 0 or 1.
TEST_F(HudTest, TheSoundToggleFollowsTheStoredSwitchAndLeavesOtherValuesAlone) {
  struct Case {
    int stored;
    bool soundIs;
    float volume;
    const char* picture;
    int afterToggle;
  } cases[] = {{1, true, 1, "hud/SoundOn", 0},
               {0, false, 0, "hud/SoundOff", 1},
               {5, true, 1, "hud/SoundOn", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Starts each case from full volume, so the silence expected for a stored 0 has to come from
    // the load and not from an earlier case.
    Audio::SetListenerVolume(1);
    Load({{"sound", c.stored}});
    auto* image = FindObject("SoundButton")->GetComponent<Image>();
    EXPECT_EQ(ui->SoundIs, c.soundIs);
    EXPECT_FLOAT_EQ(Audio::ListenerVolume(), c.volume);
    EXPECT_EQ(image->Sprite.Name(), c.picture);
    EXPECT_EQ(Key("sound"), c.stored);
    Mark();
    Tap("SoundButton");
    EXPECT_EQ(Key("sound"), c.afterToggle);
    if (c.stored == 5) {
      // Neither state applies: no write, the scene's picture and state stay.
      EXPECT_EQ(Count("store", {{"key", "sound"}}), 0);
      EXPECT_TRUE(ui->SoundIs);
      EXPECT_EQ(image->Sprite.Name(), "hud/SoundOn");
    } else {
      EXPECT_EQ(ui->SoundIs, !c.soundIs);
      EXPECT_FLOAT_EQ(Audio::ListenerVolume(), 1 - c.volume);
      EXPECT_EQ(image->Sprite.Name(), c.soundIs ? "hud/SoundOff" : "hud/SoundOn");
    }
  }
}

TEST_F(HudTest, TheVibrationToggleSwitchesTheArmysHaptics) {
  Load();
  auto* image = FindObject("VibrationButton")->GetComponent<Image>();
  Tap("VibrationButton");
  EXPECT_EQ(Key("vibration"), 0);
  EXPECT_FALSE(ui->VibrationIs);
  EXPECT_FALSE(PlayerMilitary::_PlayerMilitary->VibrationState);
  EXPECT_EQ(image->Sprite.Name(), "hud/VibrationOff");
  Tap("VibrationButton");
  EXPECT_EQ(Key("vibration"), 1);
  EXPECT_TRUE(PlayerMilitary::_PlayerMilitary->VibrationState);
  EXPECT_EQ(image->Sprite.Name(), "hud/VibrationOn");
  // A stored 2 leaves the controller's flag as the scene set it.
  Load({{"vibration", 2}});
  // False here, although a fresh store gives true: the HUD sets the flag only for a stored 0 or 1,
  // and the toggle likewise skips the 2.
  EXPECT_FALSE(PlayerMilitary::_PlayerMilitary->VibrationState);
  Tap("VibrationButton");
  EXPECT_EQ(Key("vibration"), 2);
}

TEST_F(HudTest, PauseOnlyDuringARunAndItsMenuRestartsWithoutWriting) {
  Load({{"FirstStart", 1}});
  // Before the start tap there is nothing to pause: no button, and the operations do nothing.
  EXPECT_FALSE(Shown("PauseButton"));
  ui->Pause();
  ui->Resume();
  EXPECT_FALSE(ui->GameStarted);
  EXPECT_FALSE(Shown("PauseMenu"));
  EXPECT_FALSE(Shown("HandHint"));
  // Outside a run the scale is 1. The start raises it to 1.2, pause drops it to 0, and resume has
  // to bring back 1.2 rather than 1.
  EXPECT_FLOAT_EQ(engine->TimeScale(), 1);

  Tap("StartButton");
  engine->Step();
  Tap("PauseButton");
  EXPECT_TRUE(Shown("PauseMenu"));
  EXPECT_FLOAT_EQ(engine->TimeScale(), 0);
  // GameStarted means that the run is moving now, not that it was once started: pause clears it
  // and resume sets it again.
  EXPECT_FALSE(ui->GameStarted);
  Tap("ResumeButton");
  EXPECT_FALSE(Shown("PauseMenu"));
  EXPECT_TRUE(ui->GameStarted);
  EXPECT_FLOAT_EQ(engine->TimeScale(), 1.2f);

  // The menu's toggles are the start screen's: one store key each, every picture follows.
  Tap("PauseButton");
  Tap("PauseSoundButton");
  EXPECT_EQ(Key("sound"), 0);
  EXPECT_FALSE(ui->SoundIs);
  EXPECT_EQ(FindObject("PauseSoundButton")->GetComponent<Image>()->Sprite, ui->SoundOffSprite);
  EXPECT_EQ(FindObject("SoundButton")->GetComponent<Image>()->Sprite, ui->SoundOffSprite);
  Tap("PauseVibrationButton");
  EXPECT_EQ(Key("vibration"), 0);
  EXPECT_FALSE(PlayerMilitary::_PlayerMilitary->VibrationState);

  // Restart: the level again from its start screen, through an interstitial, writing nothing.
  Mark();
  Tap("PauseRestartButton");
  EXPECT_EQ(Count("ad", {{"kind", "interstitial"}}), 1);
  // Steps until the reload appears in the trace, with a limit of three so that a lost callback
  // fails the next check instead of hanging. The game is still paused here, so the callback has to
  // arrive with the time scale at 0.
  for (int i = 0; i < 3 && Count("scene") == 0; ++i) engine->Step();
  EXPECT_EQ(Count("scene"), 1);
  EXPECT_EQ(Count("store"), 0);
  // The pause left the scale at 0. If the restart carried that over, the reloaded level would
  // stand still.
  EXPECT_FLOAT_EQ(engine->TimeScale(), 1.2f);
  // The reload destroyed the HUD that ui pointed at, so the pointer is fetched again before
  // anything else uses it.
  ui = UI::ui.Get();
  ASSERT_NE(ui, nullptr);
  EXPECT_TRUE(Shown("StartCanvas"));
  EXPECT_FALSE(Shown("PauseMenu"));
}

TEST_F(HudTest, TheSettingsScreenHoldsTheSwitchesTheVersionAndThePrivacyWindow) {
  Load();
  Tap("SettingsButton");
  EXPECT_TRUE(Shown("SettingsMenu"));
  EXPECT_FALSE(Shown("StartCanvas"));
  EXPECT_EQ(Text("VersionText"), std::string("Version ") + FM_VERSION);
  // Opening the settings screen alone must not raise the event; only the privacy button below
  // does.
  EXPECT_EQ(Count("settings"), 0);
  Tap("SettingsSoundButton");
  EXPECT_EQ(Key("sound"), 0);
  EXPECT_EQ(FindObject("SettingsSoundButton")->GetComponent<Image>()->Sprite, ui->SoundOffSprite);
  Tap("PrivacyButton");
  EXPECT_EQ(Count("settings"), 1);
  Tap("CloseSettingsButton");
  EXPECT_FALSE(Shown("SettingsMenu"));
  EXPECT_TRUE(Shown("StartCanvas"));
  // Back (Esc) closes it too; on the start screen it does nothing else.
  Tap("SettingsButton");
  // The action is only queued here and takes effect in the following step, so the checks have to
  // come after it.
  UiSystem::Of(*engine)->PressAction("back");
  engine->Step();
  EXPECT_FALSE(Shown("SettingsMenu"));
  EXPECT_TRUE(Shown("StartCanvas"));
  UiSystem::Of(*engine)->PressAction("back");
  engine->Step();
  EXPECT_TRUE(Shown("StartCanvas"));
  EXPECT_FALSE(Shown("PauseMenu"));
}

TEST_F(HudTest, InSampleBonusTheRewardWindowReplacesTheStartScreenOncePastTheFirstWin) {
  Load({{"FirstStart", 1}}, "bonus");
  EXPECT_FALSE(Shown("StartCanvas"));
  EXPECT_TRUE(Shown("Reward"));
  Load({}, "bonus");  // first-start mode: no reward window
  EXPECT_TRUE(Shown("StartCanvas"));
  EXPECT_FALSE(Shown("Reward"));
}

// Under a screen canvas and at full size: world labels shrink with distance and the shop's
// side cards are shrunk previews, as they should be.
bool FullSizeOnScreen(const SceneObject& o) {
  // Walks from the object up to its nearest canvas, which decides the answer. A scale below 1
  // anywhere on the way, the canvas itself included, rejects the object, and so does having no
  // canvas at all.
  for (const Transform* t = &o.GetTransform(); t; t = t->Parent()) {
    if (const auto* rt = t->Owner().GetComponent<RectTransform>())
      if (rt->Scale.x < 1 || rt->Scale.y < 1) return false;
    if (const Canvas* c = t->Owner().GetComponent<Canvas>()) return !c->WorldSpace;
  }
  return false;
}

// Every screen of the HUD at both window sizes: each control a finger can hit and inside
// the window, no two of them overlapping, and text large enough to read.
TEST_F(HudTest, EveryScreenIsTouchSizedAndLegibleAtPhoneSizes) {
  // One of each stock makes both ability buttons appear in the run, and six digits of money give
  // the counter a long text to fit.
  Load({{"FirstStart", 1}, {"grenade", 1}, {"airstrike", 1}, {"money", 999999}});
  UiSystem& system = *UiSystem::Of(*engine);
  auto check = [&](const char* screen) {
    for (Vec2 window : {Vec2(540, 960), Vec2(1080, 1920)}) {
      SCOPED_TRACE(std::string(screen) + " at " + std::to_string(int(window.x)));
      system.SetWindowSize(window);
      // Rectangles and the display list follow the last layout, so it has to run again after each
      // change of window size before anything is measured.
      system.Layout();
      // A phone about 65 mm wide; a touch target of at least 48 dp (7.6 mm).
      const float mm = window.x / 65.0f;
      std::vector<std::pair<std::string, UiRect>> buttons;
      engine->GetScene().ForEachObject([&](SceneObject& o) {
        auto* b = o.GetComponent<Button>();
        if (!b || !o.ActiveInHierarchy()) return;
        // Only what the pointer reaches counts: a control under a screen cannot be hit.
        const UiRect r = o.GetComponent<RectTransform>()->ScreenRect();
        if (system.HitButton(r.Center()) != b) return;
        // At a width of 540 a millimetre is about 8.3 pixels, so a button needs about 63 pixels
        // each way; at 1080 it needs about 126.
        EXPECT_GE(r.Size().x, 7.6f * mm) << o.Name();
        EXPECT_GE(r.Size().y, 7.6f * mm) << o.Name();
        EXPECT_GE(r.Min.x, 0) << o.Name();
        EXPECT_GE(r.Min.y, 0) << o.Name();
        EXPECT_LE(r.Max.x, window.x) << o.Name();
        EXPECT_LE(r.Max.y, window.y) << o.Name();
        buttons.emplace_back(o.Name(), r);
      });
      // Without this, a screen on which no button could be hit would pass the size and overlap
      // checks unnoticed.
      EXPECT_FALSE(buttons.empty());
      for (std::size_t i = 0; i < buttons.size(); ++i)
        for (std::size_t j = i + 1; j < buttons.size(); ++j)
          EXPECT_TRUE(buttons[i].second.Intersect(buttons[j].second).Empty())
              << buttons[i].first << " overlaps " << buttons[j].first;
      int texts = 0;
      for (const UiDrawItem& item : system.DisplayList()) {
        // Labels' text (an image's glyph is drawn as text too, at its own size).
        if (item.Type != UiDrawItem::Kind::Text || !item.Source) continue;
        const Label* label = item.Source->Owner().GetComponent<Label>();
        if (!label || label->Text != item.Text || !FullSizeOnScreen(item.Source->Owner())) continue;
        ++texts;
        // 2.4 mm is about 20 pixels at a width of 540 and about 40 at 1080.
        EXPECT_GE(item.FontSize, 2.4f * mm) << item.Text;
      }
      EXPECT_GT(texts, 0);
    }
  };
  check("start");
  Tap("StartButton");
  engine->Step();
  ASSERT_TRUE(Shown("TrowGrenadeButton"));
  check("run");
  Tap("PauseButton");
  check("pause");
  Tap("ResumeButton");
  ui->Victory();
  check("victory");
  ui->Fail();
  // Fail does not take the victory canvas away, so it is switched off by hand to leave the defeat
  // screen alone for the check.
  FindObject("VictoryCanvas")->SetActive(false);
  check("fail");
}

// --- Economy ---

TEST_F(HudTest, AGrenadeCostsTwentyFiveAndBuyingShowsNoAbilityButton) {
  struct Case {
    int money;
    int grenades;
    int moneyAfter;
  } cases[] = {{24, 0, 24}, {25, 1, 0}, {60, 1, 35}};
  // One coin short, the exact price, and some left over: 24 buys nothing, 25 leaves 0 and 60
  // leaves 35.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.money);
    Load({{"money", c.money}, {"FirstStart", 1}});
    Mark();
    ui->AddGrenade();
    EXPECT_EQ(Key("grenade"), c.grenades);
    EXPECT_EQ(Key("money"), c.moneyAfter);
    EXPECT_EQ(Text("MoneyCanvasText"), std::to_string(c.moneyAfter));
    EXPECT_EQ(Text("GrenadeNumberText"), std::to_string(c.grenades));
    EXPECT_EQ(Text("ShopNumberGrenade"), std::to_string(c.grenades));
    if (c.grenades == 0) {
      EXPECT_EQ(Count("store"), 0);  // silently nothing
    }
    EXPECT_FALSE(Shown("TrowGrenadeButton"));
  }
}

TEST_F(HudTest, AnAirStrikeCostsTwoHundred) {
  Load({{"money", 399}});
  ui->AddAirStrike();
  // The first strike leaves 399 - 200 = 199, so this second one is refused and changes nothing.
  ui->AddAirStrike();
  EXPECT_EQ(Key("airstrike"), 1);
  EXPECT_EQ(Key("money"), 199);
  EXPECT_EQ(Text("AirStrikeNumberText"), "1");
  EXPECT_FALSE(ui->CanSpendMoney(200));
  // Despite its name CanSpendMoney also takes the money when it answers true, so this call empties
  // the purse. Do not use it as a mere query.
  EXPECT_TRUE(ui->CanSpendMoney(199));
  EXPECT_EQ(Key("money"), 0);
}

// Each grenade upgrade costs 50 and adds 10 to the shown damage but 5 to the real one. Ten of them
// take the label from 10 to 110 and the stored damage from 10 to 60, where the table ends.
TEST_F(HudTest, TheUpgradeTablesStopAtTheirCapWithoutCharging) {
  Load({{"money", 100000}});
  ui->UpgradeGrenade();
  EXPECT_EQ(Text("GrenadeDamageText"), "DAMAGE: 20");
  EXPECT_EQ(Key("GrenadeDamage"), 15);
  ui->UpgradeGrenade();
  EXPECT_EQ(Text("GrenadeDamageText"), "DAMAGE: 30");
  EXPECT_EQ(Key("GrenadeDamage"), 20);
  for (int i = 2; i < 10; ++i) ui->UpgradeGrenade();
  EXPECT_EQ(Key("GrenadeDamage"), 60);
  EXPECT_EQ(Key("FakeGrenadeDamage"), 110);
  EXPECT_EQ(Key("money"), 100000 - 10 * 50);
  // At the cap: no money, no change of either damage, and the shop says so.
  Mark();
  ui->UpgradeGrenade();
  EXPECT_EQ(Key("money"), 100000 - 10 * 50);
  EXPECT_EQ(Key("GrenadeDamage"), 60);
  EXPECT_EQ(Key("FakeGrenadeDamage"), 110);
  EXPECT_EQ(Text("GrenadeDamageText"), "DAMAGE: 110");
  EXPECT_EQ(Count("store"), 0);
  EXPECT_EQ(Count("nudge", {{"object", "UpgradeButton"}, {"why", "max"}}), 1);

  const int before = Key("money");
  // Eleven calls but ten charges: 10 * 250 = 2500. The last call meets the cap and costs nothing.
  for (int i = 0; i < 11; ++i) ui->UpgradeAirStrike();
  EXPECT_EQ(before - Key("money"), 2500);
  EXPECT_EQ(Key("AirStrikeDamage"), 31);
  EXPECT_EQ(Key("FakeAirStrikeDamage"), 140);
  EXPECT_EQ(Text("AirStrikeDamageText"), "DAMAGE: 140");
}

TEST_F(HudTest, TheShopShowsMaxAndGreysWhatTheMoneyDoesNotReach) {
  struct Case {
    int money, grenadeDamage, airStrikeDamage;
    float card;  // scroll position: 0 grenade, 0.5 air strike
    bool buyGreyed, upgradeGreyed;
    const char* upgradePrice;
  };
  // Buying is greyed by money alone, below 25 for a grenade and 200 for a strike. Upgrading is
  // greyed by money, below 50 or 250, or by the cap, where the price reads MAX however many coins
  // there are; a damage of 55 or 29 still leaves one upgrade to sell.
  const Case cases[] = {
      {24, 10, 1, 0, true, true, "50"},         {25, 10, 1, 0, false, true, "50"},
      {50, 10, 1, 0, false, false, "50"},       {1000, 60, 1, 0, false, true, "MAX"},
      {1000, 55, 1, 0, false, false, "50"},     {199, 10, 1, 0.5f, true, true, "250"},
      {250, 10, 29, 0.5f, false, false, "250"}, {250, 10, 31, 0.5f, false, true, "MAX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.money) + " coins, card " + std::to_string(c.card));
    Load({{"FirstStart", 1},
          {"money", c.money},
          {"GrenadeDamage", c.grenadeDamage},
          {"AirStrikeDamage", c.airStrikeDamage}});
    ui->ShopSelectItem->SetHorizontalNormalizedPosition(c.card);
    // Ninety steps are one and a half seconds. The buttons and price describe the selected card,
    // so they are read only once the scroll has settled.
    for (int i = 0; i < 90; ++i) engine->Step();  // the snap to the card
    EXPECT_EQ(FindObject("BuyPriceButton")->GetComponent<Button>()->Greyed, c.buyGreyed);
    EXPECT_EQ(FindObject("UpgradeButton")->GetComponent<Button>()->Greyed, c.upgradeGreyed);
    EXPECT_EQ(Text("UpgradeByePriceText"), c.upgradePrice);
  }
}

TEST_F(HudTest, ARefusedPurchaseChargesNothingAndSaysWhy) {
  Load({{"FirstStart", 1}, {"money", 24}});
  Mark();
  Tap("BuyPriceButton");
  EXPECT_EQ(Key("money"), 24);
  EXPECT_EQ(Key("grenade"), 0);
  EXPECT_EQ(Count("nudge", {{"object", "BuyPriceButton"}, {"why", "coins"}}), 1);
  EXPECT_TRUE(Shown("ShopNoticeText"));
  EXPECT_EQ(Text("ShopNoticeText"), "NOT ENOUGH COINS");
  // The button shakes and comes back to where it was; the notice goes.
  RectTransform* rt = FindObject("BuyPriceButton")->GetComponent<RectTransform>();
  // Taken after the tap but before any step, while the button is still in its resting place.
  const Vec2 rest = rt->AnchoredPosition;
  bool moved = false;
  for (int i = 0; i < 150; ++i) {
    engine->Step();
    // The button ends where it began, so the shake can only be noticed by looking after every
    // step.
    moved = moved || rt->AnchoredPosition != rest;
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(rt->AnchoredPosition, rest);
  EXPECT_FALSE(Shown("ShopNoticeText"));
}

// No shown damage is stored, so the upgrade builds it from the real one: 40 + 10 = 50, not the
// label's 10 + 10 = 20. The real damage goes to 45, and the 50 coins are then used up.
TEST_F(HudTest, TheGrenadeUpgradeShowsFromTheRealDamageWhenNothingWasShownYet) {
  Load({{"money", 50}, {"GrenadeDamage", 40}});
  EXPECT_EQ(Text("GrenadeDamageText"), "DAMAGE: 10");  // the label's own default
  ui->UpgradeGrenade();
  EXPECT_EQ(Text("GrenadeDamageText"), "DAMAGE: 50");
  EXPECT_EQ(Key("GrenadeDamage"), 45);
  // Not enough money: nothing at all.
  ui->UpgradeGrenade();
  EXPECT_EQ(Key("GrenadeDamage"), 45);
  EXPECT_EQ(Key("FakeGrenadeDamage"), 50);
}

TEST_F(HudTest, SpendingTheLastStockHidesItsButtonAndKeepsTheBadge) {
  Load({{"FirstStart", 1}, {"grenade", 1}, {"airstrike", 1}});
  Tap("StartButton");
  engine->Step();
  ASSERT_TRUE(Shown("TrowGrenadeButton"));
  ui->SpendGrenade();
  EXPECT_FALSE(Shown("TrowGrenadeButton"));
  EXPECT_TRUE(Shown("HaveGrenade"));
  EXPECT_EQ(Text("GrenadeNumberText"), "0");
  // A second spend has to stop at 0; a stock of -1 would be reported as damaged at the next load.
  ui->SpendGrenade();  // at 0: nothing
  EXPECT_EQ(Key("grenade"), 0);
  ui->SpendAirStrike();
  EXPECT_FALSE(Shown("CallAirStrikeButton"));
  EXPECT_EQ(Key("airstrike"), 0);
  EXPECT_EQ(Text("ShopNumberAirStrike"), "0");
}

// The reload is on the button, whatever started it; a press before it ends spends nothing and
// says so.
TEST_F(HudTest, AnAbilityOnReloadShowsTheSecondsLeftAndAnEarlyPressIsNudged) {
  Load({{"FirstStart", 1}, {"grenade", 3}, {"airstrike", 2}});
  Tap("StartButton");
  engine->Step();
  PlayerMilitary& army = *PlayerMilitary::_PlayerMilitary;
  EXPECT_FALSE(Shown("GrenadeReload"));
  EXPECT_FALSE(Shown("AirStrikeReload"));
  army.AirStrikeReloading = 2.5f;
  // This starts the reload without taking from the stock, which is still 2 after the early press
  // below.
  army.CallAirStrike(true);  // a pickup's strike
  engine->Step();
  ASSERT_TRUE(Shown("AirStrikeReload"));
  const float left = army.AirStrikeTimer;
  EXPECT_NEAR(FindObject("AirStrikeReloadFill")->GetComponent<Image>()->FillAmount, left / 2.5f,
              0.02f);
  const float shown = std::stof(Text("AirStrikeReloadText"));
  // The label is rounded and may lag the timer slightly, so the range is wider upwards: with 2.4
  // seconds left, anything from 2.35 to 2.55 passes.
  EXPECT_GE(shown, left - 0.05f);
  EXPECT_LE(shown, left + 0.15f);

  Mark();
  Tap("CallAirStrikeButton");
  EXPECT_EQ(Key("airstrike"), 2);
  EXPECT_EQ(Count("nudge", {{"object", "CallAirStrikeButton"}, {"why", "reload"}}), 1);
  for (int i = 0; i < 600 && army.AirStrikeTimer > 0; ++i) engine->Step();
  // One more step after the timer runs out lets the HUD notice it and hide the reload display.
  engine->Step();
  EXPECT_FALSE(Shown("AirStrikeReload"));
  Tap("CallAirStrikeButton");
  EXPECT_EQ(Key("airstrike"), 1);

  army.GrenadeReloading = 2;
  // Set directly, with no throw made, to show that the display and the refusal follow the timer
  // itself.
  army.GrenadeTimer = 1;
  engine->Step();
  EXPECT_TRUE(Shown("GrenadeReload"));
  Tap("TrowGrenadeButton");
  EXPECT_EQ(Key("grenade"), 3);
  EXPECT_EQ(Count("nudge", {{"object", "TrowGrenadeButton"}, {"why", "reload"}}), 1);

  // Ready, but no rival unit to throw at: kept, and said so.
  for (int i = 0; i < 600 && army.GrenadeTimer > 0; ++i) engine->Step();
  BotMilitary& bot = *FindFirst<BotMilitary>();
  // Ends only because lethal damage removes the unit from EnemyFollowers. If removal were ever put
  // off to a later step, this loop would never finish.
  while (!bot.EnemyFollowers.empty())
    bot.EnemyFollowers.front()->GetComponent<IDamageble>()->Damage(100000, 3);
  Tap("TrowGrenadeButton");
  EXPECT_EQ(Key("grenade"), 3);
  EXPECT_EQ(Count("nudge", {{"object", "TrowGrenadeButton"}, {"why", "target"}}), 1);
}

TEST_F(HudTest, APickupsMoneyReachesTheLabelAtOnceDuringARun) {
  Load({{"money", 10}});
  Tap("StartButton");
  engine->Step();
  // The army holds its own reference to the HUD, and its AddMoney has to reach this one. The label
  // is then read without a step in between, so the update must be immediate.
  EXPECT_EQ(PlayerMilitary::_PlayerMilitary->ui.Get(), ui);
  PlayerMilitary::_PlayerMilitary->AddMoney(7);
  EXPECT_EQ(Text("MoneyCanvasText"), "17");
  EXPECT_EQ(Key("money"), 17);
}

}  // namespace
}  // namespace fm
