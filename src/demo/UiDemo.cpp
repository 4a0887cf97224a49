/*
 * UiDemo's button methods call the platform services and write the outcome to counters and labels;
 * advertisement results come back later through callbacks, and the flyover's through an animation
 * event. CarouselDemo turns the scroll position into one of three snap targets, eases the "Slide"
 * clip towards it, and reads the focused card back from the clip.
 */
#include "demo/UiDemo.h"

#include "platform/services/Services.h"

namespace fm {

namespace {
// Has to match the name registered in Describe, since the toast is hidden through a delayed
// invocation.
const MethodName kHideToastMethod("HideToast");
}  // namespace

FM_COMPONENT(UiDemo);
FM_COMPONENT(CarouselDemo);

void UiDemo::Describe(Schema<UiDemo>& s) {
  s.Field("Status", &UiDemo::Status)
      .Field("LevelLabel", &UiDemo::LevelLabel)
      .Field("MoneyLabel", &UiDemo::MoneyLabel)
      .Field("RewardToast", &UiDemo::RewardToast)
      .Field("FlyoverDone", &UiDemo::FlyoverDone)
      .Field("Level", &UiDemo::Level)
      .Check(Counter())
      .Field("Money", &UiDemo::Money)
      .Check(Counter())
      .Field("Interstitials", &UiDemo::Interstitials)
      .Check(Counter())
      .Field("Rewards", &UiDemo::Rewards)
      .Check(Counter())
      .Field("Skipped", &UiDemo::Skipped)
      .Check(Counter())
      .Field("Arrivals", &UiDemo::Arrivals)
      .Check(Counter())
      .Field("LastLane", &UiDemo::LastLane)
      .Method("ShowInterstitial", &UiDemo::ShowInterstitial)
      .Method("ShowRewarded", &UiDemo::ShowRewarded)
      .Method("OpenSettings", &UiDemo::OpenSettings)
      .Method("Fly", &UiDemo::Fly)
      .Method("FinishLevel", &UiDemo::FinishLevel)
      .Method("HideToast", &UiDemo::HideToast)
      .Method("FlyoverArrived", &UiDemo::FlyoverArrived);
}

// Status is optional; without it the message is dropped.
void UiDemo::Say(const std::string& text) {
  if (Status) Status->Text = text;
}

void UiDemo::OnStart() {
  if (LevelLabel) LevelLabel->Text = "Level " + std::to_string(Level);
  if (MoneyLabel) MoneyLabel->Text = std::to_string(Money);
  Services::Current().Publisher().ReportLevelStarted(Level);
}

void UiDemo::ShowInterstitial() {
  Say("Interstitial requested");
  // A Ref, not `this`: the scene may be gone when the advertisement is over.
  Services::Current().Publisher().ShowInterstitial(
      [self = Ref<UiDemo>(this)] {
        if (!self) return;
        ++self->Interstitials;
        self->Say("Interstitial over");
      },
      -1, false);
}

void UiDemo::ShowRewarded() {
  Say("Rewarded requested");
  Services::Current().Publisher().ShowRewarded([self = Ref<UiDemo>(this)](bool ok) {
    if (!self) return;
    // The callback also runs when no reward was earned; that only counts as skipped, and Money and
    // the toast stay untouched.
    if (!ok) {
      ++self->Skipped;
      self->Say("No reward: skipped");
      return;
    }
    ++self->Rewards;
    self->Money += 500;
    // The label does not follow Money by itself, so each change has to write it again.
    if (self->MoneyLabel) self->MoneyLabel->Text = std::to_string(self->Money);
    if (self->RewardToast) self->RewardToast->SetActive(true);
    self->Invoke(kHideToastMethod, 1.5f);
    self->Say("Reward: +500");
  });
}

void UiDemo::OpenSettings() {
  Services::Current().Publisher().ShowSettingsWindow();
}

void UiDemo::Fly() {
  // This only starts the animation; the counting and effects wait for FlyoverArrived.
  if (auto* a = GetComponent<Animator>()) a->SetTrigger("Fly");
}

void UiDemo::FinishLevel() {
  auto& p = Services::Current().Publisher();
  // The finish is reported before Level goes up and the start after it, so each report belongs to
  // the right level: finishing level 1 is followed by starting level 2.
  p.ReportLevelFinished(true, 0);
  ++Level;
  if (LevelLabel) LevelLabel->Text = "Level " + std::to_string(Level);
  p.ReportLevelStarted(Level);
}

void UiDemo::HideToast() {
  if (RewardToast) RewardToast->SetActive(false);
}

void UiDemo::FlyoverArrived(int lane) {
  ++Arrivals;
  LastLane = lane;
  Services::Current().Haptics().Play(HapticPattern::Light);
  Services::Current().Shake().ShakeOnce(1.5f, 6, 0.1f, 0.6f);
  if (FlyoverDone) FlyoverDone->SetActive(true);
  Say("Flyover arrived");
}

void CarouselDemo::Describe(Schema<CarouselDemo>& s) {
  s.Field("Scroll", &CarouselDemo::Scroll)
      .Field("Cards", &CarouselDemo::Cards)
      .Field("FocusLabel", &CarouselDemo::FocusLabel)
      .Field("SnapTimer", &CarouselDemo::SnapTimer)
      .Field("Target", &CarouselDemo::Target)
      .Field("Focus", &CarouselDemo::Focus)
      .Method("OnScrollChanged", &CarouselDemo::OnScrollChanged);
}

void CarouselDemo::OnStart() {
  // Resets SnapTimer from its idle value, so the carousel settles on the card at the initial
  // scroll position without waiting for input.
  OnScrollChanged();
}

void CarouselDemo::OnScrollChanged() {
  if (!Scroll) return;
  float p = Scroll->HorizontalNormalizedPosition();
  // A position of 0.4 snaps to 0.5 and 0.7 snaps to 1. OnUpdate uses the same limits, so the
  // targets 0, 0.5 and 1 land on cards 0, 1 and 2.
  Target = p < 0.33f ? 0.0f : p < 0.67f ? 0.5f : 1.0f;
  SnapTimer = 0;
}

void CarouselDemo::OnUpdate() {
  auto* anim = GetComponent<Animator>();
  if (!anim) return;
  if (SnapTimer <= 1) {
    SnapTimer += Time::UnscaledDelta() * 3;
    float a = anim->NormalizedTime(0);
    // The blend starts from the clip's current time, not from where the snap began, so it closes
    // in quickly: with 0.1 s frames from 0 to 0.5, the weights 0.3, 0.6 and 0.9 give about 0.15,
    // 0.36 and 0.49.
    anim->Play("Slide", 0, Lerp(a, Target, SnapTimer));
  }
  float t = anim->NormalizedTime(0);
  // Taken from the clip and not from Target, so the front card changes as the slide passes it.
  int focus = t < 0.33f ? 0 : t < 0.67f ? 1 : 2;
  // Applied throughout a snap even if the focus stays the same; otherwise card 0 would get no
  // label at the start, as Focus already is 0.
  if (focus != Focus || SnapTimer <= 1) {
    Focus = focus;
    if (focus < static_cast<int>(Cards.size()) && Cards[focus]) Cards[focus]->SetAsLastSibling();
    // One name for each focus value; another card needs a name here and new limits above.
    static const char* names[] = {"Grenade", "Air strike", "Coming soon"};
    if (FocusLabel) FocusLabel->Text = names[focus];
  }
}

}  // namespace fm
