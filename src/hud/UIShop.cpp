// The shop carousel: the snap toward the card under the scroll position, the card in focus
// with its buttons and prices, and the card order. Unscaled time throughout, so it works
// while paused and during a run alike.
#include "hud/UI.h"
#include "hud/UIParts.h"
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
    hud::SetText(BuyPriceText, std::to_string(CurrentBuyPrice));
    hud::SetText(UpgradeByePriceText, std::to_string(CurrentUpgradePrice));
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
    hud::SetText(BuyPriceText, std::to_string(CurrentBuyPrice));
    hud::SetText(UpgradeByePriceText, std::to_string(CurrentUpgradePrice));
  }
  if (t > 0.67f) {
    hud::Show(BuyPriceButton, false);
    hud::Show(UpgradeButton, false);
    if (ShopNumberGrenade) ShopNumberGrenade->Owner().SetActive(false);
    if (ShopNumberAirStrike) ShopNumberAirStrike->Owner().SetActive(false);
    if (_UI_Shop_Animator) _UI_Shop_Animator->ChangeLayerOrder(2);
  }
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
