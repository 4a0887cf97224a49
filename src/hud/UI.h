#pragma once
#include <string>
#include <vector>

#include "army/IStocks.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/ComponentApi.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Sprite.h"
#include "units/IRunState.h"

namespace fm {

class IArmySize;
class IRunDistance;
class UI_Shop_Animator;

// The gameplay scene's overlay and the one component behind every on-screen control: the
// start screen, the run display, the victory and fail screens, the shop, the reward window,
// the toggles and pause. Money, stocks and upgrades live in the settings store; every
// operation reads them afresh and writes them back at once.
class UI : public Component, public IStocks, public IRunState {
 public:
  static inline Ref<UI> ui;

  Ref<Animator> ShopAnimator;
  Ref<UI_Shop_Animator> _UI_Shop_Animator;
  Ref<ScrollView> ShopSelectItem;
  Ref<Label> LevelCanvas;
  Ref<Label> MoneyCanvasText;
  Ref<Label> GrenadeNumberText;
  Ref<Label> AirStrikeNumberText;
  Ref<SceneObject> HaveGrenade;
  Ref<SceneObject> HaveAirStrike;
  Ref<SceneObject> TrowGrenadeButton;
  Ref<SceneObject> CallAirStrikeButton;
  Ref<SceneObject> StartCanvas;
  Ref<SceneObject> VictoryCanvas;
  Ref<SceneObject> FailCanvas;
  Ref<Label> VictoryMoneyText;  // the coins this level brought, on the victory screen
  bool ExecuteOnce = true;      // the level counter has not been advanced in this scene yet
  // False in a scene that leaves the progress keys alone (the crowd run): the start reads
  // and shows them but writes none back.
  bool WritesProgress = true;
  Ref<SceneObject> Shop;
  Ref<SceneObject> Reward;
  Ref<SceneObject> BuyPriceButton;
  Ref<SceneObject> UpgradeButton;
  Ref<Label> BuyPriceText;
  Ref<Label> UpgradeByePriceText;
  Ref<Label> ShopNumberGrenade;
  Ref<Label> ShopNumberAirStrike;
  Ref<Label> GrenadeDamageText;
  Ref<Label> AirStrikeDamageText;
  // Prices as the shop shows them; the amounts charged are the constants below.
  int GrenadeBuyPrice = 25;
  int GrenadeUpgradePrice = 50;
  int AirStrakeBuyPrice = 200;
  int AirStrikeupgradePrice = 250;
  int CurrentBuyPrice = 0;
  int CurrentUpgradePrice = 0;
  Ref<Image> SoundButtonImage;
  Ref<Image> VibrationButtonImage;
  Sprite SoundOffSprite;
  Sprite SoundOnSprite;
  Sprite VibrationOffSprite;
  Sprite VibrationOnSprite;
  bool SoundIs = true;
  bool VibrationIs = true;
  bool GameStarted = false;
  float ShopChangeItemTimer = 2.0f;
  double NextAnimState = 0;
  // Played with the victory or the fail screen, once per level end.
  AudioClip VictorySound;
  AudioClip FailSound;
  // Shown only while a run is going; the menu it opens.
  Ref<SceneObject> PauseButton;
  Ref<SceneObject> PauseMenu;
  // The players' settings screen and the game's version on it.
  Ref<SceneObject> SettingsMenu;
  Ref<Label> VersionText;
  // The other pictures of the two switches (pause menu, settings screen).
  std::vector<Ref<Image>> SoundToggleImages;
  std::vector<Ref<Image>> VibrationToggleImages;
  // The defeat screen: how far the army got and what each side has left.
  Ref<Label> FailProgressText;
  Ref<Image> FailProgressFill;
  Ref<Label> FailArmiesText;
  // The reload over each ability button, shown while it runs: a bar as wide as the share
  // still to run, and the seconds left.
  Ref<SceneObject> GrenadeReload;
  Ref<Image> GrenadeReloadFill;
  Ref<Label> GrenadeReloadText;
  Ref<SceneObject> AirStrikeReload;
  Ref<Image> AirStrikeReloadFill;
  Ref<Label> AirStrikeReloadText;
  // The shop's word on a tap it refuses ("NOT ENOUGH COINS", "MAXED OUT").
  Ref<Label> ShopNoticeText;
  fm::Color UnaffordableTint{0.45f, 0.45f, 0.5f, 1};  // a shop button the player can't pay for
  float NoticeSeconds = 1.5f;

  static constexpr float kRunTimeScale = 1.2f;
  static constexpr float kRunSpeed = 5;
  static constexpr float kDesignRunSpeed = 7;
  static constexpr int kGrenadePrice = 25;
  static constexpr int kGrenadeUpgradeCost = 50;
  static constexpr int kAirStrikePrice = 200;
  static constexpr int kAirStrikeUpgradeCost = 250;
  static constexpr int kRewardMoney = 500;
  // An upgrade stops here: past it the real damage would not rise.
  static constexpr int kGrenadeDamageCap = 60;
  static constexpr int kAirStrikeDamageCap = 30;

  static void Describe(Schema<UI>& s);
  void OnCreate() override;
  void OnStart() override;

  // Flow.
  bool RunStarted() const override { return GameStarted; }
  void StartGame();
  void Victory();
  // The victory screen alone, for a run that keeps the level counter (the crowd run).
  void ShowVictoryScreen();
  void Fail();
  void NextLevel();
  void RestartLevel();
  void _ButtonPress();
  // The throw-grenade button: a throw from the stock (spent only when thrown).
  void TrowGrenade();
  void _ShowGDPR();
  void Sound_Off_On();
  void Vibration_On_off();
  // Pause and resume act only while a run is going.
  void Pause();
  void Resume();
  // The pause menu's restart: the level from its start, as after a defeat.
  void PauseRestart();
  void OpenSettings();
  void CloseSettings();
  // The air-strike button: a call from the stock.
  void CallAirStrike();
  // Coins picked up since the start tap.
  int RunCoins() const { return runCoins_; }

  // Economy.
  void SetMoney();
  void AddMoney(int Money) override;
  bool CanSpendMoney(int Money);
  void SetGrenadeNumber();
  void AddGrenade() override;
  void UpgradeGrenade();
  void SpendGrenade() override;
  void SetAirStrikeNumber();
  void AddAirStrike() override;
  void UpgradeAirStrike();
  void SpendAirStrike() override;
  bool GrenadeUpgradeMaxed() const;
  bool AirStrikeUpgradeMaxed() const;

  // Shop.
  void OnUpdate() override;
  void SelectShopItem();
  void OnScrollRectChange();
  void AddNewListenerGrenade();
  void AddListenerAirStrike();
  // A tap on the carousel away from the card in front brings the card under it to the front.
  void ShopTapped(Vec2 window);
  void FocusShopCard(int card);

  // Advertisements.
  void InterstitialOnStart();
  void ShowRewardWindow();
  void CloseRewarWindow();
  void RewardGrenade();
  void RewardAirStrike();
  void RewardMoney();

 private:
  enum class Phase { Before, Running, Paused, Over };
  Phase phase_ = Phase::Before;
  int runCoins_ = 0;
  bool endSounded_ = false;  // the level's end has played its sound
  float reachedShare_ = 0;   // of the way, the last time the player's army had units
  // What the run is tracked by, found at the start tap; each Ref keeps its pointer's liveness.
  Ref<Component> armyOwner_, distanceOwner_;
  IArmySize* army_ = nullptr;
  IRunDistance* distance_ = nullptr;
  float noticeLeft_ = 0;  // seconds the shop's notice still shows
  void EndRun();
  void TrackRun();
  void ShowReloads();
  void ShowReload(const Ref<SceneObject>& shown, const Ref<Image>& fill, const Ref<Label>& text,
                  float left, float full);
  void ShowShopButtons(int buyCost, int upgradeCost, bool maxed);
  enum class Refusal { Reload, Coins, Max, Target };
  void Refuse(const Ref<SceneObject>& control, Refusal why);
  void ShowDefeatDetails();
  void PlayEndSound(const AudioClip& clip);
  void AskForReward(void (UI::*grant)());
  void GrantGrenade();
  void GrantAirStrike();
  void GrantMoney();
  void SpendMoney(int Money);
  void SetGrenadeLabels(int n);
  void SetAirStrikeLabels(int n);
  void HoldOrRunRunners(float speed);
  void HideFirstStartItems();
  // A switch's state on screen, in its flag, in the listener or the army, and (write) in
  // the store.
  void SetSound(bool on, bool write);
  void SetVibration(bool on, bool write);
  static void ReloadActiveScene(float timeScale = -1);
};

// The shop's card sorter, on the object of the shop's animation controller.
class UI_Shop_Animator : public Component {
 public:
  Ref<Transform> tr;
  Ref<Transform> Child1;  // grenade card
  Ref<Transform> Child2;  // air-strike card
  Ref<Transform> Child3;  // third card
  Ref<Transform> ScrollRect;

  static void Describe(Schema<UI_Shop_Animator>& s);
  void OnStart() override;
  // Draws the card in focus (0 grenade, 1 air strike, 2 the third) in front.
  void ChangeLayerOrder(int TargetLayerToFace);
};

// "DAMAGE: 20"
std::string DamageText(int damage);

}  // namespace fm
