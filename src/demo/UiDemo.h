#pragma once
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/core/ComponentApi.h"
#include "platform/ui/Label.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollView.h"

namespace fm {

// The UI demo's buttons: advertisements, the settings window, reports, and a flyover
// animation whose event lands here.
class UiDemo : public Component {
 public:
  Ref<Label> Status;
  Ref<Label> LevelLabel;
  Ref<Label> MoneyLabel;
  Ref<SceneObject> RewardToast;  // shown for a while after an earned reward
  Ref<SceneObject> FlyoverDone;  // shown when the flyover's event arrives
  int Level = 1;
  int Money = 0;
  int Interstitials = 0;
  int Rewards = 0;
  int Skipped = 0;
  int Arrivals = 0;
  int LastLane = 0;

  static void Describe(Schema<UiDemo>& s);
  void OnStart() override;

  void ShowInterstitial();
  void ShowRewarded();
  void OpenSettings();
  void Fly();
  void FinishLevel();
  void HideToast();
  // The flyover clip's event.
  void FlyoverArrived(int lane);

 private:
  void Say(const std::string& text);
};

// The shop-like carousel: the card under the scroll position is where the "Slide" animation
// is scrubbed to (in unscaled time, a third of a second per snap), and it is drawn in front.
class CarouselDemo : public Component {
 public:
  Ref<ScrollView> Scroll;
  std::vector<Ref<RectTransform>> Cards;
  Ref<Label> FocusLabel;
  float SnapTimer = 2;  // a snap runs while this is at most 1
  float Target = 0;     // normalized time of the card to snap to: 0, 0.5 or 1
  int Focus = 0;

  static void Describe(Schema<CarouselDemo>& s);
  void OnStart() override;
  void OnUpdate() override;
  void OnScrollChanged();
};

}  // namespace fm
