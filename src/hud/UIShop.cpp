// The shop's snap target and its card sorter's fields.
#include "hud/UI.h"

namespace fm {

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
      .Field("ScrollRect", &UI_Shop_Animator::ScrollRect);
}

void UI_Shop_Animator::OnStart() {
  tr = &GetTransform();
}

}  // namespace fm
