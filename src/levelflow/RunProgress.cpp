/*
 * Measures the player's way along z from where the army stood at start to the finish line.
 * OnUpdate draws it on the bar, and Share gives other callers the same figure.
 */
#include "levelflow/RunProgress.h"

#include "army/PlayerMilitary.h"
#include "levelflow/Finish.h"

namespace fm {

FM_COMPONENT(RunProgress);

void RunProgress::Describe(Schema<RunProgress>& s) {
  s.Field("Bar", &RunProgress::Bar).Field("Fill", &RunProgress::Fill);
}

void RunProgress::OnStart() {
  if (PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get())
    startZ_ = army->GetTransform().Position().z;
}

float RunProgress::Share() const {
  return ShareTo(finish_.First());
}

// From a start at z 5 to a finish at 105, an army at 30 gives 25 / 100 = 0.25. Without a way to
// measure the share is 1, which also avoids dividing by zero.
float RunProgress::ShareTo(const Finish* finish) const {
  PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get();
  if (!finish || !army) return 1;
  const float length = finish->GetTransform().Position().z - startZ_;
  const float run = army->GetTransform().Position().z - startZ_;
  return length > 0 ? Clamp01(run / length) : 1;
}

void RunProgress::OnUpdate() {
  const Finish* finish = finish_.First();
  const bool shown = finish && PlayerMilitary::_PlayerMilitary.Get();
  if (Bar && Bar->ActiveSelf() != shown) Bar->SetActive(shown);
  if (shown && Fill) Fill->FillAmount = ShareTo(finish);
}

}  // namespace fm
