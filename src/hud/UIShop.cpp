// The shop carousel: the snap toward the card under the scroll position, the card in focus
// with its buttons and prices, and the card order. Unscaled time throughout, so it works
// while paused and during a run alike.
#include <cmath>

#include "army/PlayerMilitary.h"
#include "hud/Nudge.h"
#include "hud/UI.h"
#include "hud/UIParts.h"
#include "platform/core/Engine.h"
#include "platform/ui/Button.h"
#include "progress/Progress.h"

namespace fm {

namespace {

constexpr const char* kShopState = "UI_Shop_Animation";

// The click handlers of the button on that object, replaced by one call.
void Rebind(const Ref<SceneObject>& o, UI& ui, void (UI::*handler)()) {
  if (!o) return;
  auto* b = o->GetComponent<Button>();
  if (!b) return;
  b->OnClick().RemoveAllListeners();
  b->OnClick().AddListener([self = Ref<UI>(&ui), handler] {
    if (UI* u = self.Get()) (u->*handler)();
  });
}

}  // namespace

void UI::OnUpdate() {
  if (Progress::Stored(Progress::FirstStart) != 0) SelectShopItem();
  TrackRun();
  ShowReloads();
  if (noticeLeft_ > 0) {
    noticeLeft_ -= Time::UnscaledDelta();
    if (noticeLeft_ <= 0 && ShopNoticeText) ShopNoticeText->Owner().SetActive(false);
  }
}

void UI::ShowReloads() {
  PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get();
  if (!army) return;
  ShowReload(GrenadeReload, GrenadeReloadFill, GrenadeReloadText, army->GrenadeTimer,
             army->GrenadeReloading);
  ShowReload(AirStrikeReload, AirStrikeReloadFill, AirStrikeReloadText, army->AirStrikeTimer,
             army->AirStrikeReloading);
}

// "2.4" over a bar as wide as the share of the reload still to run; nothing once ready.
void UI::ShowReload(const Ref<SceneObject>& shown, const Ref<Image>& fill, const Ref<Label>& text,
                    float left, float full) {
  const bool reloading = left > 0 && full > 0;
  if (shown && shown->ActiveSelf() != reloading) shown->SetActive(reloading);
  if (!reloading) return;
  if (fill) fill->FillAmount = Clamp01(left / full);
  // Tenths, rounded up: "0.0" never shows while the weapon still reloads.
  const int tenths = std::max(1, static_cast<int>(std::ceil(left * 10 - 1e-3f)));
  hud::SetText(text, std::to_string(tenths / 10) + "." + std::to_string(tenths % 10));
}

// A tap that does nothing says so: the control shakes, the shop says why, the trace has it.
void UI::Refuse(const Ref<SceneObject>& control, Refusal why) {
  if (control)
    if (Nudge* n = control->GetComponent<Nudge>()) n->Play();
  const char* notice = why == Refusal::Coins ? "NOT ENOUGH COINS"
                       : why == Refusal::Max ? "MAXED OUT"
                                             : nullptr;
  if (notice && ShopNoticeText) {
    ShopNoticeText->SetText(notice);
    ShopNoticeText->Owner().SetActive(true);
    noticeLeft_ = NoticeSeconds;
  }
  static constexpr const char* kWhy[] = {"reload", "coins", "max", "target"};
  Engine::Current().Emit("nudge", {{"object", control ? control->Name() : std::string()},
                                   {"why", kWhy[static_cast<int>(why)]}});
}

void UI::SelectShopItem() {
  if (!ShopAnimator) return;
  const float dt = Time::UnscaledDelta();
  if (ShopChangeItemTimer <= 1) {
    ShopChangeItemTimer += dt * 3;
    const float a = ShopAnimator->NormalizedTime(0);
    const float f = Clamp01(ShopChangeItemTimer);
    ShopAnimator->Play(kShopState, 0, a + (static_cast<float>(NextAnimState) - a) * f);
    if (ShopSelectItem) {
      // The view follows the cards; that is no change of the player's.
      const float p = ShopSelectItem->HorizontalNormalizedPosition();
      const float t = ShopAnimator->NormalizedTime(0);
      const float step = 0.8f * dt;
      ShopSelectItem->SetHorizontalNormalizedPositionWithoutNotify(p > t ? p - step : p + step);
    }
  }
  const float t = ShopAnimator->NormalizedTime(0);
  // Exactly 0.33 or 0.67 keeps the focus as it was.
  if (t < 0.33f) {
    AddNewListenerGrenade();
    hud::Show(BuyPriceButton, true);
    hud::Show(UpgradeButton, true);
    if (ShopNumberGrenade) ShopNumberGrenade->Owner().SetActive(true);
    if (ShopNumberAirStrike) ShopNumberAirStrike->Owner().SetActive(false);
    if (_UI_Shop_Animator) _UI_Shop_Animator->ChangeLayerOrder(0);
    CurrentBuyPrice = GrenadeBuyPrice;
    CurrentUpgradePrice = GrenadeUpgradePrice;
    ShowShopButtons(kGrenadePrice, kGrenadeUpgradeCost, GrenadeUpgradeMaxed());
  }
  if (t > 0.33f && t < 0.67f) {
    AddListenerAirStrike();
    hud::Show(BuyPriceButton, true);
    hud::Show(UpgradeButton, true);
    if (ShopNumberGrenade) ShopNumberGrenade->Owner().SetActive(false);
    if (ShopNumberAirStrike) ShopNumberAirStrike->Owner().SetActive(true);
    if (_UI_Shop_Animator) _UI_Shop_Animator->ChangeLayerOrder(1);
    CurrentBuyPrice = AirStrakeBuyPrice;
    CurrentUpgradePrice = AirStrikeupgradePrice;
    ShowShopButtons(kAirStrikePrice, kAirStrikeUpgradeCost, AirStrikeUpgradeMaxed());
  }
  if (t > 0.67f) {
    hud::Show(BuyPriceButton, false);
    hud::Show(UpgradeButton, false);
    if (ShopNumberGrenade) ShopNumberGrenade->Owner().SetActive(false);
    if (ShopNumberAirStrike) ShopNumberAirStrike->Owner().SetActive(false);
    if (_UI_Shop_Animator) _UI_Shop_Animator->ChangeLayerOrder(2);
  }
}

// The prices of the card in focus, and its buttons greyed where the money doesn't reach (by
// the amounts charged) or the upgrade is maxed out.
void UI::ShowShopButtons(int buyCost, int upgradeCost, bool maxed) {
  const int money = Progress::Get(Progress::Money);
  hud::SetText(BuyPriceText, std::to_string(CurrentBuyPrice));
  hud::SetText(UpgradeByePriceText, maxed ? "MAX" : std::to_string(CurrentUpgradePrice));
  auto grey = [](const Ref<SceneObject>& o, bool greyed) {
    if (Button* b = o ? o->GetComponent<Button>() : nullptr) b->Greyed = greyed;
  };
  grey(BuyPriceButton, money < buyCost);
  grey(UpgradeButton, maxed || money < upgradeCost);
}

// The cards' own rectangles decide: the one in front takes the tap where it lies; elsewhere
// the card under the point comes to the front.
void UI::ShopTapped(Vec2 at) {
  UI_Shop_Animator* sorter = _UI_Shop_Animator.Get();
  if (!sorter || Progress::Stored(Progress::FirstStart) == 0) return;
  const Ref<Transform>* cards[3] = {&sorter->Child1, &sorter->Child2, &sorter->Child3};
  auto under = [&](int i) {
    Transform* t = cards[i]->Get();
    const RectTransform* rt = t ? t->Owner().GetComponent<RectTransform>() : nullptr;
    return rt && rt->LaidOut() && t->Owner().ActiveInHierarchy() && rt->ScreenRect().Contains(at);
  };
  const int front = static_cast<int>(std::lround(NextAnimState * 2));
  if (front >= 0 && front < 3 && under(front)) return;
  for (int i = 0; i < 3; ++i)
    if (i != front && under(i)) return FocusShopCard(i);
}

void UI::FocusShopCard(int card) {
  if (!ShopSelectItem || card < 0 || card > 2) return;
  ShopSelectItem->SetHorizontalNormalizedPosition(card * 0.5f);
  OnScrollRectChange();
}

void UI::AddNewListenerGrenade() {
  Rebind(BuyPriceButton, *this, &UI::AddGrenade);
  Rebind(UpgradeButton, *this, &UI::UpgradeGrenade);
}

void UI::AddListenerAirStrike() {
  Rebind(BuyPriceButton, *this, &UI::AddAirStrike);
  Rebind(UpgradeButton, *this, &UI::UpgradeAirStrike);
}

FM_COMPONENT(UI_Shop_Animator);

void UI::OnScrollRectChange() {
  if (!ShopSelectItem) return;
  const float p = ShopSelectItem->HorizontalNormalizedPosition();
  // Exactly 0.33 or 0.67 keeps the snap as it is.
  if (p < 0.33f) {
    ShopChangeItemTimer = 0;
    NextAnimState = 0;
  }
  if (p > 0.33f && p < 0.67f) {
    ShopChangeItemTimer = 0;
    NextAnimState = 0.5;
  }
  if (p > 0.67f) {
    ShopChangeItemTimer = 0;
    NextAnimState = 1;
  }
}

void UI_Shop_Animator::Describe(Schema<UI_Shop_Animator>& s) {
  s.Field("Child1", &UI_Shop_Animator::Child1)
      .Field("Child2", &UI_Shop_Animator::Child2)
      .Field("Child3", &UI_Shop_Animator::Child3)
      .Field("ScrollRect", &UI_Shop_Animator::ScrollRect)
      .Method("ChangeLayerOrder", &UI_Shop_Animator::ChangeLayerOrder);
}

void UI_Shop_Animator::OnStart() {
  tr = &GetTransform();
}

void UI_Shop_Animator::ChangeLayerOrder(int TargetLayerToFace) {
  // Sibling indices of the grenade card, the air-strike card, the third card, the view.
  static constexpr int kOrders[3][4] = {{2, 1, 0, 3}, {0, 2, 1, 3}, {0, 1, 2, 3}};
  if (TargetLayerToFace < 0 || TargetLayerToFace > 2) return;
  const int* order = kOrders[TargetLayerToFace];
  const Ref<Transform>* parts[4] = {&Child1, &Child2, &Child3, &ScrollRect};
  for (int i = 0; i < 4; ++i)
    if (Transform* t = parts[i]->Get()) t->SetSiblingIndex(order[i]);
}

}  // namespace fm
