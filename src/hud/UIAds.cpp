// The start control: an interstitial first, except in first-start mode.
#include "hud/UI.h"
#include "platform/services/Services.h"

namespace fm {

void UI::InterstitialOnStart() {
  if (Store::GetInt("FirstStart", 0) == 0) {
    StartGame();
    return;
  }
  Services::Current().Publisher().ShowInterstitial(
      [self = Ref<UI>(this)] {
        if (self) self->StartGame();
      },
      -1, false);
}

}  // namespace fm
