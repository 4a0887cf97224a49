/*
 * Each late update finds the army, points the anchor at it, shows or hides the count by the run
 * state, and rewrites the text and wipe-out display only when the size changes. The pulse is then
 * advanced separately, as it has to run on while the size stays the same.
 */
#include "hud/ArmyCount.h"

#include <algorithm>
#include <string>

#include "units/IArmySize.h"
#include "units/IRunState.h"

namespace fm {

FM_COMPONENT(ArmyCount);

void ArmyCount::Describe(Schema<ArmyCount>& s) {
  s.Field("Rival", &ArmyCount::Rival)
      .Field("Count", &ArmyCount::Count)
      .Field("Anchor", &ArmyCount::Anchor)
      .Field("WipedOut", &ArmyCount::WipedOut)
      .Field("WipedOutColor", &ArmyCount::WipedOutColor)
      .Field("PulseScale", &ArmyCount::PulseScale)
      .Field("PulseSeconds", &ArmyCount::PulseSeconds)
      .Field("StandInLift", &ArmyCount::StandInLift);
}

void ArmyCount::OnStart() {
  if (Count) colour_ = Count->Color;
  if (Anchor) offset_ = Anchor->Offset;
  if (WipedOut) WipedOut->SetActive(false);
}

IArmySize* ArmyCount::Army() {
  // The raw pointer is used only while the Ref shows the component is alive; once it is gone, the
  // search runs again.
  if (army_) return armySize_;
  for (IArmySize* a : FindAll<IArmySize>())
    if (a->RivalSide() == Rival) {
      // IArmySize is no Component, so the cast goes across to the object's other base.
      army_ = Ref<Component>(dynamic_cast<Component*>(a));
      armySize_ = a;
      return a;
    }
  return nullptr;
}

void ArmyCount::OnLateUpdate() {
  IArmySize* army = Army();
  if (Anchor) {
    const Transform* at = army ? army->CountAnchor() : nullptr;
    Anchor->Target = Ref<Transform>(const_cast<Transform*>(at));
    const bool standIn = army && army->AnchorIsStandIn();
    Anchor->Offset = offset_ + Vec3(0, standIn ? StandInLift : 0, 0);
  }
  const int n = army ? army->ArmySize() : 0;
  const IRunState* run = run_.First();
  // A scene with no run state counts as running.
  const bool running = !run || run->RunStarted();
  // Keeps an army that has not had units yet from being shown as wiped out.
  if (n > 0) hadUnits_ = true;
  // Nothing to count on the start screen: the count shows once the run is going.
  if (Count && Count->Enabled() != running) Count->SetEnabled(running);
  // shown_ starts at -1, so a first size of 0 is written too.
  if (n != shown_) {
    shown_ = n;
    if (Count) Count->SetText(std::to_string(n));
    const bool wiped = n == 0 && hadUnits_ && running;
    if (wiped != wipedOut_) {
      wipedOut_ = wiped;
      pulse_ = wiped ? PulseSeconds : 0;
      if (Count) Count->Color = wiped ? WipedOutColor : colour_;
      if (WipedOut) WipedOut->SetActive(wiped);
    }
  }
  if (RectTransform* rt = Count ? Count->GetComponent<RectTransform>() : nullptr) {
    pulse_ = std::max(0.0f, pulse_ - Time::UnscaledDelta());
    float share = PulseSeconds > 0 ? pulse_ / PulseSeconds : 0;
    // With the default 1.6 over 0.6 s, 0.3 s left gives a share of 0.5 and a scale of 1.3; at 0
    // the scale is 1.
    rt->Scale = Vec2(1 + (PulseScale - 1) * share);
  }
}

}  // namespace fm
