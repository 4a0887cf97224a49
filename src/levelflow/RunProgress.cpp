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

void RunProgress::OnUpdate() {
  Finish* finish = FindFirst<Finish>();
  PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get();
  const bool shown = finish && army;
  if (Bar && Bar->ActiveSelf() != shown) Bar->SetActive(shown);
  if (!shown || !Fill) return;
  const float length = finish->GetTransform().Position().z - startZ_;
  const float run = army->GetTransform().Position().z - startZ_;
  Fill->FillAmount = length > 0 ? Clamp01(run / length) : 1;
}

}  // namespace fm
