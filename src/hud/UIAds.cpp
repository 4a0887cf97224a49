// The start interstitial and the reward window's rewarded advertisements.
#include "hud/UI.h"
#include "hud/UIParts.h"
#include "platform/services/Services.h"
#include "progress/Progress.h"

namespace fm {

// Advertisements reach the run and the store through callbacks given to the publisher services,
// and each callback holds a Ref so that it does nothing once this component is gone. A first start
// skips the interstitial. Each reward button hands its grant to AskForReward, which runs it only
// on a true result.
void UI::InterstitialOnStart() {
  if (Progress::Stored(Progress::FirstStart) == 0) {
    StartGame();
    return;
  }
  Services::Current().Publisher().ShowInterstitial(
      [self = Ref<UI>(this)] {
        if (self) self->StartGame();
      },
      -1, false);
}

void UI::ShowRewardWindow() {
  hud::Show(Reward, true);
}

void UI::CloseRewarWindow() {
  hud::Show(Reward, false);
  hud::Show(StartCanvas, true);
}

void UI::AskForReward(void (UI::*grant)()) {
  Services::Current().Publisher().ShowRewarded([self = Ref<UI>(this), grant](bool ok) {
    // Skipped: nothing, and the window stays open.
    UI* u = self.Get();
    if (!ok || !u) return;
    (u->*grant)();
    u->CloseRewarWindow();
  });
}

void UI::RewardGrenade() {
  AskForReward(&UI::GrantGrenade);
}

void UI::RewardAirStrike() {
  AskForReward(&UI::GrantAirStrike);
}

void UI::RewardMoney() {
  AskForReward(&UI::GrantMoney);
}

void UI::GrantGrenade() {
  SetGrenadeLabels(Progress::Add(Progress::Grenade, 1));
}

void UI::GrantAirStrike() {
  SetAirStrikeLabels(Progress::Add(Progress::AirStrike, 1));
}

void UI::GrantMoney() {
  // Added to the store directly, not through AddMoney, so the reward never counts among the run's
  // coins.
  hud::SetText(MoneyCanvasText, std::to_string(Progress::Add(Progress::Money, kRewardMoney)));
}

}  // namespace fm
