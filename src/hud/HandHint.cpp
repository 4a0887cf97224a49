/*
 * Shows a swaying hand on the first level once the game has started, until the player steers;
 * nothing here clears steered_, so the hint then stays away.
 */
#include "hud/HandHint.h"

#include <cmath>

#include "hud/UI.h"
#include "platform/input/Touch.h"
#include "progress/Progress.h"

namespace fm {

FM_COMPONENT(HandHint);

void HandHint::Describe(Schema<HandHint>& s) {
  s.Field("Hint", &HandHint::Hint)
      .Field("Hand", &HandHint::Hand)
      .Field("Sweep", &HandHint::Sweep)
      .Field("SweepsPerSecond", &HandHint::SweepsPerSecond);
}

void HandHint::OnStart() {
  // Read once, so a level change during this object's life does not alter the hint.
  firstLevel_ = Progress::Get(Progress::Level) == 1;
  if (Hand) baseX_ = Hand->AnchoredPosition.x;
}

void HandHint::OnUpdate() {
  // One finger moving sideways is a steer.
  if (Touch::Count() == 1 && Touch::Get(0).DeltaPosition.x != 0) steered_ = true;
  UI* ui = UI::ui.Get();
  const bool shown = firstLevel_ && !steered_ && ui && ui->GameStarted;
  if (Hint && Hint->ActiveSelf() != shown) Hint->SetActive(shown);
  if (!shown || !Hand) return;
  // The phase advances only while the hint shows, so the sweep begins from the hand's own
  // position.
  phase_ += Time::UnscaledDelta() * SweepsPerSecond * 2 * 3.14159265f;
  Hand->AnchoredPosition.x = baseX_ + Sweep * std::sin(phase_);
}

}  // namespace fm
