// The HUD's flow: set-up at scene load, the start of a run, victory and failure, next level
// and restart, the sound and vibration toggles, pause and resume.
#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "hud/UI.h"

#include <algorithm>
#include <cmath>
#include "hud/UIParts.h"
#include "platform/audio/Audio.h"
#include "platform/services/Services.h"
#include "progress/Progress.h"
#include "units/IArmySize.h"
#include "units/IRunDistance.h"

namespace fm {

// Carries a level from scene load to reload, with phase_ guarding the steps: Before, then Running
// and Paused in turn, then Over. OnStart fills the screen from the stored progress and holds both
// runners at speed 0; StartGame looks up what the run is tracked by, hands the stored damages to
// the army and lets the runners go. Victory and Fail both pass through EndRun, and the next level
// and both restarts go through ReloadActiveScene. GameStarted is the flag others see through
// RunStarted, and it is false during a pause.
FM_COMPONENT(UI);

// _UI_Shop_Animator has no entry here because OnStart finds it on the object of ShopAnimator.
void UI::Describe(Schema<UI>& s) {
  s.Field("ShopAnimator", &UI::ShopAnimator)
      .Field("ShopSelectItem", &UI::ShopSelectItem)
      .Field("LevelCanvas", &UI::LevelCanvas)
      .Field("MoneyCanvasText", &UI::MoneyCanvasText)
      .Field("GrenadeNumberText", &UI::GrenadeNumberText)
      .Field("AirStrikeNumberText", &UI::AirStrikeNumberText)
      .Field("HaveGrenade", &UI::HaveGrenade)
      .Field("HaveAirStrike", &UI::HaveAirStrike)
      .Field("TrowGrenadeButton", &UI::TrowGrenadeButton)
      .Field("CallAirStrikeButton", &UI::CallAirStrikeButton)
      .Field("StartCanvas", &UI::StartCanvas)
      .Field("VictoryCanvas", &UI::VictoryCanvas)
      .Field("FailCanvas", &UI::FailCanvas)
      .Field("VictoryMoneyText", &UI::VictoryMoneyText)
      .Field("ExecuteOnce", &UI::ExecuteOnce)
      .Field("WritesProgress", &UI::WritesProgress)
      .Field("Shop", &UI::Shop)
      .Field("Reward", &UI::Reward)
      .Field("BuyPriceButton", &UI::BuyPriceButton)
      .Field("UpgradeButton", &UI::UpgradeButton)
      .Field("BuyPriceText", &UI::BuyPriceText)
      .Field("UpgradeByePriceText", &UI::UpgradeByePriceText)
      .Field("ShopNumberGrenade", &UI::ShopNumberGrenade)
      .Field("ShopNumberAirStrike", &UI::ShopNumberAirStrike)
      .Field("GrenadeDamageText", &UI::GrenadeDamageText)
      .Field("AirStrikeDamageText", &UI::AirStrikeDamageText)
      .Field("GrenadeBuyPrice", &UI::GrenadeBuyPrice)
      .Field("GrenadeUpgradePrice", &UI::GrenadeUpgradePrice)
      .Field("AirStrakeBuyPrice", &UI::AirStrakeBuyPrice)
      .Field("AirStrikeupgradePrice", &UI::AirStrikeupgradePrice)
      .Field("CurrentBuyPrice", &UI::CurrentBuyPrice)
      .Field("CurrentUpgradePrice", &UI::CurrentUpgradePrice)
      .Field("SoundButtonImage", &UI::SoundButtonImage)
      .Field("VibrationButtonImage", &UI::VibrationButtonImage)
      .Field("SoundOffSprite", &UI::SoundOffSprite)
      .Field("SoundOnSprite", &UI::SoundOnSprite)
      .Field("VibrationOffSprite", &UI::VibrationOffSprite)
      .Field("VibrationOnSprite", &UI::VibrationOnSprite)
      .Field("SoundIs", &UI::SoundIs)
      .Field("VibrationIs", &UI::VibrationIs)
      .Field("GameStarted", &UI::GameStarted)
      .Field("ShopChangeItemTimer", &UI::ShopChangeItemTimer)
      .Field("NextAnimState", &UI::NextAnimState)
      .Field("VictorySound", &UI::VictorySound)
      .Field("FailSound", &UI::FailSound)
      .Field("PauseButton", &UI::PauseButton)
      .Field("PauseMenu", &UI::PauseMenu)
      .Field("SettingsMenu", &UI::SettingsMenu)
      .Field("VersionText", &UI::VersionText)
      .Field("SoundToggleImages", &UI::SoundToggleImages)
      .Field("VibrationToggleImages", &UI::VibrationToggleImages)
      .Field("FailProgressText", &UI::FailProgressText)
      .Field("FailProgressFill", &UI::FailProgressFill)
      .Field("FailArmiesText", &UI::FailArmiesText)
      .Field("GrenadeReload", &UI::GrenadeReload)
      .Field("GrenadeReloadFill", &UI::GrenadeReloadFill)
      .Field("GrenadeReloadText", &UI::GrenadeReloadText)
      .Field("AirStrikeReload", &UI::AirStrikeReload)
      .Field("AirStrikeReloadFill", &UI::AirStrikeReloadFill)
      .Field("AirStrikeReloadText", &UI::AirStrikeReloadText)
      .Field("ShopNoticeText", &UI::ShopNoticeText)
      .Field("UnaffordableTint", &UI::UnaffordableTint)
      .Field("NoticeSeconds", &UI::NoticeSeconds)
      .Method("StartGame", &UI::StartGame)
      .Method("Victory", &UI::Victory)
      .Method("Fail", &UI::Fail)
      .Method("NextLevel", &UI::NextLevel)
      .Method("RestartLevel", &UI::RestartLevel)
      .Method("_ButtonPress", &UI::_ButtonPress)
      .Method("TrowGrenade", &UI::TrowGrenade)
      .Method("_ShowGDPR", &UI::_ShowGDPR)
      .Method("Sound_Off_On", &UI::Sound_Off_On)
      .Method("Vibration_On_off", &UI::Vibration_On_off)
      .Method("Pause", &UI::Pause)
      .Method("Resume", &UI::Resume)
      .Method("PauseRestart", &UI::PauseRestart)
      .Method("OpenSettings", &UI::OpenSettings)
      .Method("CloseSettings", &UI::CloseSettings)
      .Method("CallAirStrike", &UI::CallAirStrike)
      .Method("FocusShopCard", &UI::FocusShopCard)
      .Method("SetMoney", &UI::SetMoney)
      .Method("AddMoney", &UI::AddMoney)
      .Method("CanSpendMoney", &UI::CanSpendMoney)
      .Method("SetGrenadeNumber", &UI::SetGrenadeNumber)
      .Method("AddGrenade", &UI::AddGrenade)
      .Method("UpgradeGrenade", &UI::UpgradeGrenade)
      .Method("SpendGrenade", &UI::SpendGrenade)
      .Method("SetAirStrikeNumber", &UI::SetAirStrikeNumber)
      .Method("AddAirStrike", &UI::AddAirStrike)
      .Method("UpgradeAirStrike", &UI::UpgradeAirStrike)
      .Method("SpendAirStrike", &UI::SpendAirStrike)
      .Method("OnScrollRectChange", &UI::OnScrollRectChange)
      .Method("SelectShopItem", &UI::SelectShopItem)
      .Method("AddNewListenerGrenade", &UI::AddNewListenerGrenade)
      .Method("AddListenerAirStrike", &UI::AddListenerAirStrike)
      .Method("InterstitialOnStart", &UI::InterstitialOnStart)
      .Method("ShowRewardWindow", &UI::ShowRewardWindow)
      .Method("CloseRewarWindow", &UI::CloseRewarWindow)
      .Method("RewardGrenade", &UI::RewardGrenade)
      .Method("RewardAirStrike", &UI::RewardAirStrike)
      .Method("RewardMoney", &UI::RewardMoney);
}

void UI::OnCreate() {
  // Each UI takes the static Ref over as it is created, so the Ref points at the latest one.
  ui = this;
}

void UI::OnStart() {
  IPublisherServices& services = Services::Current().Publisher();
  // A first start is left out because HideFirstStartItems below hides the reward window: with the
  // start screen hidden here as well, the player would have neither.
  if (services.InSample("bonus") && Progress::Stored(Progress::FirstStart) != 0) {
    hud::Show(StartCanvas, false);
    hud::Show(Reward, true);
  }
  // The shop shows the Fake damage keys, which an upgrade raises by 10, while the real damages
  // rise by 5 and 3. StartGame gives the army the real ones.
  hud::SetText(GrenadeDamageText, DamageText(Progress::Get(Progress::FakeGrenadeDamage)));
  hud::SetText(AirStrikeDamageText, DamageText(Progress::Get(Progress::FakeAirStrikeDamage)));
  // Has to come before HideFirstStartItems, which switches the card sorter's object off through
  // this Ref.
  if (ShopAnimator) _UI_Shop_Animator = ShopAnimator->GetComponent<UI_Shop_Animator>();
  if (WritesProgress) {
    // These three write back the value they read as well as showing it; the other branch shows the
    // same three values and leaves the store untouched.
    SetMoney();
    SetGrenadeNumber();
    SetAirStrikeNumber();
  } else {
    hud::SetText(MoneyCanvasText, std::to_string(Progress::Get(Progress::Money)));
    SetGrenadeLabels(Progress::Get(Progress::Grenade));
    SetAirStrikeLabels(Progress::Get(Progress::AirStrike));
  }
  // Both sides stand still until StartGame gives them a speed.
  HoldOrRunRunners(0);
  hud::SetText(LevelCanvas, "Level " + std::to_string(Progress::Get(Progress::Level)));
  hud::SetText(VersionText, std::string("Version ").append(FM_VERSION));
  hud::Show(PauseButton, false);
  hud::Show(PauseMenu, false);
  if (ShopSelectItem)
    ShopSelectItem->OnTap().AddListener([self = Ref<UI>(this)](Vec2 at) {
      if (UI* u = self.Get()) u->ShopTapped(at);
    });

  // A switch holding anything but 0 or 1 is left as it is.
  const int sound = Progress::Stored(Progress::Sound);
  // At load a switch is written back only where the scene writes progress; a tap on the switch is
  // written in either case.
  if (sound == 0 || sound == 1) SetSound(sound == 1, WritesProgress);
  const int vibration = Progress::Stored(Progress::Vibration);
  if (vibration == 0 || vibration == 1) SetVibration(vibration == 1, WritesProgress);

  if (Progress::Stored(Progress::FirstStart) == 0) {
    // These two are hidden only here, not in HideFirstStartItems, which StartGame runs a second
    // time.
    hud::Show(UpgradeButton, false);
    hud::Show(BuyPriceButton, false);
    HideFirstStartItems();
  }
  OnScrollRectChange();
}

// What first-start mode withholds: the shop, the ability buttons with their badges and the
// reward window.
void UI::HideFirstStartItems() {
  if (ShopAnimator) ShopAnimator->SetEnabled(false);
  hud::Show(TrowGrenadeButton, false);
  hud::Show(HaveGrenade, false);
  hud::Show(CallAirStrikeButton, false);
  hud::Show(HaveAirStrike, false);
  if (_UI_Shop_Animator) _UI_Shop_Animator->Owner().SetActive(false);
  hud::Show(Reward, false);
  hud::Show(Shop, false);
}

// The rival runs at whatever speed the player's runner is given.
void UI::HoldOrRunRunners(float speed) {
  PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get();
  PlayerMove* move = army ? army->playerMove.Get() : nullptr;
  if (move) move->MoveForwardSpeed = speed;
  // With no player's runner the rival gets 0 whatever speed was asked for, so it never sets off
  // alone from here.
  if (BotMilitary* bot = FindFirst<BotMilitary>()) bot->SpeedZ = move ? move->MoveForwardSpeed : 0;
}

void UI::StartGame() {
  // Once a run: the start control and its interstitial can't start a second one.
  if (phase_ != Phase::Before) return;
  phase_ = Phase::Running;
  GameStarted = true;
  // The loop doesn't stop at the first match: with several armies on the player's side, the last
  // one found is tracked.
  for (IArmySize* a : FindAll<IArmySize>())
    if (!a->RivalSide()) {
      army_ = a;
      // army_ is a plain pointer that can't tell when its object is gone. The Ref beside it can,
      // and TrackRun asks the Ref before it touches the pointer. If the cast fails the Ref is
      // empty and the army counts as absent.
      armyOwner_ = Ref<Component>(dynamic_cast<Component*>(a));
    }
  distance_ = FindFirst<IRunDistance>();
  // The cast of a null pointer gives null, so a scene without a distance leaves both members
  // empty.
  distanceOwner_ = Ref<Component>(dynamic_cast<Component*>(distance_));
  if (PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get()) {
    // The damages are copied once, at the start tap, so upgrades bought before it count in this
    // run.
    army->GrenadeDamage = Progress::Get(Progress::GrenadeDamage);
    if (army->_AirStrike) army->_AirStrike->Damage = Progress::Get(Progress::AirStrikeDamage);
  }
  hud::Show(TrowGrenadeButton, true);
  hud::Show(HaveGrenade, true);
  hud::Show(CallAirStrikeButton, true);
  hud::Show(HaveAirStrike, true);
  hud::Show(StartCanvas, false);
  hud::Show(SettingsMenu, false);
  hud::Show(PauseButton, true);
  // One real second is 1.2 seconds of game time from here on.
  Time::SetScale(kRunTimeScale);
  // The hiding has to follow the showing above. With a stock of 0 the button goes but its badge
  // stays; on a first start the next step takes the badges away too.
  if (Progress::Get(Progress::Grenade) <= 0) hud::Show(TrowGrenadeButton, false);
  if (Progress::Get(Progress::AirStrike) <= 0) hud::Show(CallAirStrikeButton, false);
  if (Progress::Stored(Progress::FirstStart) == 0) HideFirstStartItems();
  // The "design" sample runs at 7 and everyone else at 5. The rival is given the same speed, so
  // the sample doesn't change the balance of speeds between the sides.
  HoldOrRunRunners(Services::Current().Publisher().InSample("design") ? kDesignRunSpeed
                                                                      : kRunSpeed);
}

void UI::Victory() {
  // Keeps one win from counting twice: the first call takes a stored level of 4 to 5, and a later
  // one returns here before anything is shown or added.
  if (!ExecuteOnce) return;
  ShowVictoryScreen();
  // Stored as soon as the level is won, not on the tap for the next level, so the step doesn't
  // depend on that tap.
  Progress::Add(Progress::Level, 1);
  ExecuteOnce = false;
}

void UI::ShowVictoryScreen() {
  EndRun();
  // Appended, not "+" + …: GCC 12 warns falsely of overlapping copies there (-Wrestrict).
  hud::SetText(VictoryMoneyText, std::string("+").append(std::to_string(runCoins_)));
  // A run that keeps no progress (the crowd run) has no coins to count.
  if (VictoryMoneyText) {
    // The label's parent is switched, so everything else in that row comes and goes with the
    // number.
    if (Transform* row = VictoryMoneyText->GetTransform().Parent())
      row->Owner().SetActive(WritesProgress);
  }
  hud::Show(VictoryCanvas, true);
  PlayEndSound(VictorySound);
}

void UI::Fail() {
  // Runs before the details are written: once the phase is Over, TrackRun no longer moves the
  // share they show. The level counter isn't touched by a defeat.
  EndRun();
  ShowDefeatDetails();
  hud::Show(FailCanvas, true);
  PlayEndSound(FailSound);
}

// The end of a run, by either outcome: nothing to pause any more.
void UI::EndRun() {
  // A run that ends while paused would otherwise leave the time scale at 0 behind the end screen.
  if (phase_ == Phase::Paused) Time::SetScale(kRunTimeScale);
  // A run that was never started stays in Before, so StartGame is still open to it.
  if (phase_ != Phase::Before) phase_ = Phase::Over;
  hud::Show(PauseButton, false);
  hud::Show(PauseMenu, false);
}

// Where the army fell ("FELL AT 62% OF THE WAY") or that it reached the finish, and each
// side's units left.
void UI::ShowDefeatDetails() {
  // Short of the finish never rounds up to it.
  const int percent =
      reachedShare_ >= 1 ? 100 : std::min(99, static_cast<int>(std::lround(reachedShare_ * 100)));
  // A share of 0.624 gives 62. A share of 0.997 rounds to 100 but is held at 99, so only a share
  // of 1 or more reads as the finish.
  hud::SetText(FailProgressText, percent >= 100
                                     ? std::string("REACHED THE FINISH")
                                     : "FELL AT " + std::to_string(percent) + "% OF THE WAY");
  if (FailProgressFill) FailProgressFill->FillAmount = reachedShare_;
  int sides[2] = {0, 0};
  // Slot 0 is the player's side and slot 1 the rival's. A side with no army keeps its 0, and with
  // several armies on one side the last one found sets the number.
  for (IArmySize* a : FindAll<IArmySize>()) sides[a->RivalSide() ? 1 : 0] = a->ArmySize();
  hud::SetText(FailArmiesText,
               "YOU " + std::to_string(sides[0]) + "   RIVAL " + std::to_string(sides[1]));
}

// Where the run has got to, while the player's army still has units.
void UI::TrackRun() {
  if (phase_ != Phase::Running) return;
  // The plain pointers are used only while the Ref to their owner still holds; otherwise they
  // count as null.
  IArmySize* mine = armyOwner_ ? army_ : nullptr;
  IRunDistance* progress = distanceOwner_ ? distance_ : nullptr;
  // Once the army is down to 0 units the share stays where it was: an army lost at 0.4 still reads
  // 40% however the distance changes later. With no army to ask, the share goes on following the
  // distance, and with no distance it is 1, which reads as the finish.
  if (!mine || mine->ArmySize() > 0) reachedShare_ = progress ? progress->Share() : 1;
}

// A level ends once: a screen shown again (by a script's call, say) stays quiet.
void UI::PlayEndSound(const AudioClip& clip) {
  if (endSounded_) return;
  endSounded_ = true;
  if (clip) Audio::PlayOneShot(clip);
}

// timeScale ≥ 0: the scale the reloaded scene runs at, set when the reload comes.
void UI::ReloadActiveScene(float timeScale) {
  // No capture of this: the callback outlives this scene, and the reload needs nothing of it.
  Services::Current().Publisher().ShowInterstitial(
      [timeScale] {
        // Set in the callback, not before the interstitial, so a paused world stays frozen until
        // the reload. The default of -1 leaves the scale as it stands.
        if (timeScale >= 0) Time::SetScale(timeScale);
        LoadScene(ActiveSceneName());
      },
      -1, false);
}

void UI::NextLevel() {
  // The same reload as a restart; what differs is the stored level, which Victory has already
  // moved on.
  ReloadActiveScene();
}

void UI::RestartLevel() {
  ReloadActiveScene();
}

void UI::_ButtonPress() {}

// A press while the weapon reloads says so; the throw and the call still decide for
// themselves (stock, a rival to aim at).
void UI::TrowGrenade() {
  PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get();
  if (!army) return;
  if (army->GrenadeTimer > 0) {
    Refuse(TrowGrenadeButton, Refusal::Reload);
    return;
  }
  // Read before the throw so that it can be compared afterwards. A stock of 3 that is still 3
  // means nothing was thrown, and 2 means it was. An empty stock gets no refusal here.
  const int stock = Progress::Get(Progress::Grenade);
  army->ThrowGrenade(false);
  // Ready, in stock, yet not thrown: nobody to throw it at.
  if (stock > 0 && Progress::Get(Progress::Grenade) == stock)
    Refuse(TrowGrenadeButton, Refusal::Target);
}

void UI::CallAirStrike() {
  PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get();
  if (!army) return;
  if (army->AirStrikeTimer > 0) {
    Refuse(CallAirStrikeButton, Refusal::Reload);
    return;
  }
  army->CallAirStrike(false);
}

void UI::_ShowGDPR() {
  Services::Current().Publisher().ShowSettingsWindow();
}

// The settings screen stands in for the start screen, as the reward window does.
void UI::OpenSettings() {
  // Without a settings screen nothing may happen at all, or the start screen would be hidden with
  // nothing in its place.
  if (!SettingsMenu || SettingsMenu->ActiveSelf()) return;
  hud::Show(SettingsMenu, true);
  hud::Show(StartCanvas, false);
}

void UI::CloseSettings() {
  if (!SettingsMenu || !SettingsMenu->ActiveSelf()) return;
  hud::Show(SettingsMenu, false);
  // Once the run has started the start screen must stay away, so it returns only in the Before
  // phase.
  if (phase_ == Phase::Before) hud::Show(StartCanvas, true);
}

void UI::Sound_Off_On() {
  const int sound = Progress::Stored(Progress::Sound);
  // The new state is the opposite of the stored one, not of SoundIs: a stored 0 switches the sound
  // on, a 1 switches it off. The tap is written even in a scene that otherwise keeps no progress.
  if (sound == 0 || sound == 1) SetSound(sound == 0, true);
}

void UI::Vibration_On_off() {
  const int vibration = Progress::Stored(Progress::Vibration);
  if (vibration == 0 || vibration == 1) SetVibration(vibration == 0, true);
}

void UI::SetSound(bool on, bool write) {
  SoundIs = on;
  // Turning the listener down silences what is heard without stopping the sounds themselves.
  Audio::SetListenerVolume(on ? 1 : 0);
  if (write) Progress::Set(Progress::Sound, on ? 1 : 0);
  hud::SetSprite(SoundButtonImage, on ? SoundOnSprite : SoundOffSprite);
  for (const Ref<Image>& i : SoundToggleImages)
    hud::SetSprite(i, on ? SoundOnSprite : SoundOffSprite);
}

void UI::SetVibration(bool on, bool write) {
  VibrationIs = on;
  // With no army in the scene, the flag, the store and the pictures still take the new state.
  if (PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get()) army->VibrationState = on;
  if (write) Progress::Set(Progress::Vibration, on ? 1 : 0);
  hud::SetSprite(VibrationButtonImage, on ? VibrationOnSprite : VibrationOffSprite);
  for (const Ref<Image>& i : VibrationToggleImages)
    hud::SetSprite(i, on ? VibrationOnSprite : VibrationOffSprite);
}

void UI::Pause() {
  if (phase_ != Phase::Running) return;
  phase_ = Phase::Paused;
  // RunStarted answers false during a pause, so whoever asks it sees no run going. Resume sets it
  // back.
  GameStarted = false;
  // Scaled time stops, while anything driven by unscaled time, such as the Nudge shake, goes on.
  Time::SetScale(0);
  hud::Show(PauseMenu, true);
}

void UI::Resume() {
  // Also keeps a late tap from setting a finished run going again.
  if (phase_ != Phase::Paused) return;
  phase_ = Phase::Running;
  GameStarted = true;
  Time::SetScale(kRunTimeScale);
  hud::Show(PauseMenu, false);
}

// The world stays still behind the interstitial; the reloaded level runs at the run's scale,
// as after a defeat.
void UI::PauseRestart() {
  if (phase_ != Phase::Paused) return;
  // Set before the interstitial is asked for, so that Resume can't bring the run back while the
  // reload is pending.
  phase_ = Phase::Over;
  hud::Show(PauseMenu, false);
  // The pause left the scale at 0, so the run's scale has to be passed along; with the default the
  // reloaded level would begin frozen.
  ReloadActiveScene(kRunTimeScale);
}

}  // namespace fm
