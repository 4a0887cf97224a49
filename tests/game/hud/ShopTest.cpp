// The shop carousel in the real gameplay scene, and the reward window's rewarded ads.
#include <gtest/gtest.h>

#include "hud/UI.h"
#include "levelflow/AB_Test.h"
#include "platform/services/PublisherStandIn.h"
#include "platform/services/Services.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UiSystem.h"
#include "support/GameSceneFixture.h"

namespace fm {
namespace {

class ShopTest : public test::GameSceneTest {
 protected:
  PublisherStandIn& Publisher() { return dynamic_cast<PublisherStandIn&>(services->Publisher()); }
  // The player leaves the carousel at p; then `seconds` of frames pass.
  void ScrollTo(float p, float seconds = 0.6f) {
    ui->ShopSelectItem->SetHorizontalNormalizedPosition(p);
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) engine->Step();
  }
  // The card drawn in front: the last of the three among their siblings.
  std::string FrontCard() {
    Transform* cards[3] = {ui->_UI_Shop_Animator->Child1.Get(), ui->_UI_Shop_Animator->Child2.Get(),
                           ui->_UI_Shop_Animator->Child3.Get()};
    Transform* front = cards[0];
    for (Transform* c : cards)
      if (c->SiblingIndex() > front->SiblingIndex()) front = c;
    return front->Owner().Name();
  }
};

TEST_F(ShopTest, TheCardUnderTheScrollPositionComesToTheFrontWithItsPricesAndButtons) {
  struct Case {
    float p;
    double target;
    const char* front;
    const char* buy;
    const char* upgrade;
    bool buttons, grenadeStock, airStrikeStock;
  } cases[] = {
      {0.1f, 0, "GrenadeCard", "25", "50", true, true, false},
      {0.5f, 0.5, "AirStrikeCard", "200", "250", true, false, true},
      {0.9f, 1, "SoonCard", nullptr, nullptr, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p);
    Load({{"FirstStart", 1}});
    ScrollTo(c.p, 0.4f);
    EXPECT_EQ(ui->NextAnimState, c.target);
    // Snapped within about a third of a second, the view pulled onto the card.
    EXPECT_NEAR(ui->ShopAnimator->NormalizedTime(0), c.target, 1e-3);
    EXPECT_EQ(FrontCard(), c.front);
    EXPECT_EQ(Shown("BuyPriceButton"), c.buttons);
    EXPECT_EQ(Shown("UpgradeButton"), c.buttons);
    if (c.buy) {
      EXPECT_EQ(Text("BuyPriceText"), c.buy);
      EXPECT_EQ(Text("UpgradeByePriceText"), c.upgrade);
    }
    EXPECT_EQ(Shown("ShopNumberGrenade"), c.grenadeStock);
    EXPECT_EQ(Shown("ShopNumberAirStrike"), c.airStrikeStock);
    ScrollTo(c.p, 1);
    EXPECT_NEAR(ui->ShopSelectItem->HorizontalNormalizedPosition(), c.target, 0.02f);
  }
}

TEST_F(ShopTest, TheBuyAndUpgradeButtonsServeTheCardInFocus) {
  Load({{"FirstStart", 1}, {"money", 1000}});
  ScrollTo(0.1f);
  Tap("BuyPriceButton");
  EXPECT_EQ(Key("grenade"), 1);
  EXPECT_EQ(Key("money"), 975);
  ScrollTo(0.5f);
  Tap("BuyPriceButton");
  Tap("UpgradeButton");
  EXPECT_EQ(Key("grenade"), 1);
  EXPECT_EQ(Key("airstrike"), 1);
  EXPECT_EQ(Key("money"), 1000 - 25 - 200 - 250);
}

TEST_F(ShopTest, ExactlyAThirdOrTwoThirdsChangesNothing) {
  Load({{"FirstStart", 1}});
  ScrollTo(0.5f);
  for (float p : {0.33f, 0.67f}) {
    SCOPED_TRACE(p);
    ui->ShopChangeItemTimer = 2;
    ui->ShopSelectItem->SetHorizontalNormalizedPosition(p);
    ui->OnScrollRectChange();
    EXPECT_EQ(ui->ShopChangeItemTimer, 2);
    EXPECT_EQ(ui->NextAnimState, 0.5);
  }
  // And the focus stays put at an animation time of exactly a third.
  ui->ShopAnimator->Play("UI_Shop_Animation", 0, 0.33f);
  ui->ShopChangeItemTimer = 2;
  ui->SelectShopItem();
  EXPECT_EQ(FrontCard(), "AirStrikeCard");
  EXPECT_EQ(Text("BuyPriceText"), "200");
}

TEST_F(ShopTest, TheCarouselSnapsWhilePaused) {
  Load({{"FirstStart", 1}});
  Time::SetScale(0);
  ScrollTo(0.9f);
  EXPECT_NEAR(ui->ShopAnimator->NormalizedTime(0), 1, 1e-3);
  EXPECT_EQ(FrontCard(), "SoonCard");
}

TEST_F(ShopTest, InFirstStartModeTheShopNeitherMovesNorBindsItsButtons) {
  Load({{"money", 1000}});
  ScrollTo(0.9f);
  EXPECT_NEAR(ui->ShopAnimator->NormalizedTime(0), 0, 1e-3);
  auto* buy = FindObject("BuyPriceButton")->GetComponent<Button>();
  buy->Click();
  EXPECT_EQ(Key("grenade"), 0);
  EXPECT_EQ(Key("money"), 1000);
}

TEST_F(ShopTest, ARewardIsGrantedOnlyWhenTheAdWasWatched) {
  struct Case {
    const char* button;
    const char* key;
    int granted;
  } cases[] = {{"RewardGrenadeButton", "grenade", 1},
               {"RewardAirStrikeButton", "airstrike", 1},
               {"RewardMoneyButton", "money", 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Load({{"FirstStart", 1}, {c.key, 0}});
    Tap("ShowRewardButton");
    EXPECT_TRUE(Shown("Reward"));
    Publisher().SetRewardedOutcome(false);
    Tap(c.button);
    engine->Step();
    engine->Step();
    EXPECT_EQ(Key(c.key), 0);
    EXPECT_TRUE(Shown("Reward"));  // skipped: the window stays open
    Publisher().SetRewardedOutcome(true);
    Tap(c.button);
    engine->Step();
    engine->Step();
    EXPECT_EQ(Key(c.key), c.granted);
    EXPECT_FALSE(Shown("Reward"));
    EXPECT_TRUE(Shown("StartCanvas"));
  }
  // The label follows the money reward.
  EXPECT_EQ(Text("MoneyCanvasText"), "500");
}

TEST_F(ShopTest, ClosingTheRewardWindowShowsTheStartScreen) {
  Load({{"FirstStart", 1}}, "bonus");
  EXPECT_TRUE(Shown("Reward"));
  EXPECT_FALSE(Shown("StartCanvas"));
  Tap("CloseRewardButton");
  EXPECT_FALSE(Shown("Reward"));
  EXPECT_TRUE(Shown("StartCanvas"));
}

}  // namespace
}  // namespace fm

namespace fm {
namespace {

TEST_F(ShopTest, DraggingTheCardsLeftByOneCardBringsTheNextToTheFront) {
  Load({{"FirstStart", 1}});
  UiSystem& uis = *UiSystem::Of(*engine);
  uis.SetWindowSize(Vec2(540, 960));
  engine->Step();
  uis.Layout();
  // A finger on the grenade card, moved 160 px left (a card's width at this size).
  Vec2 at(330, 360);
  uis.PointerDown(at);
  for (int i = 1; i <= 8; ++i) {
    uis.PointerMove(at - Vec2(20.0f * i, 0));
    engine->Step();
  }
  uis.PointerUp(at - Vec2(160, 0));
  for (int i = 0; i < 60; ++i) engine->Step();
  EXPECT_EQ(ui->NextAnimState, 0.5);
  EXPECT_EQ(FrontCard(), "AirStrikeCard");
}

// A tap where only a side card shows brings that card to the front; a tap on the card in
// front, or a drag, does not.
TEST_F(ShopTest, TappingASideCardBringsItToTheFront) {
  Load({{"FirstStart", 1}});
  UiSystem& uis = *UiSystem::Of(*engine);
  uis.SetWindowSize(Vec2(540, 960));
  for (int i = 0; i < 30; ++i) engine->Step();
  uis.Layout();
  auto rect = [](const Ref<Transform>& t) {
    return t->Owner().GetComponent<RectTransform>()->ScreenRect();
  };
  auto tap = [&](Vec2 at) {
    uis.PointerDown(at);
    engine->Step();
    uis.PointerUp(at);
    for (int i = 0; i < 60; ++i) engine->Step();
    uis.Layout();
  };
  const UiRect front = rect(ui->_UI_Shop_Animator->Child1);
  ASSERT_EQ(FrontCard(), "GrenadeCard");
  tap(front.Center());
  EXPECT_EQ(FrontCard(), "GrenadeCard");
  EXPECT_EQ(ui->NextAnimState, 0);
  // The air-strike card shows beside the grenade card: a point of it outside the front card.
  const UiRect side = rect(ui->_UI_Shop_Animator->Child2);
  const Vec2 at(side.Min.x > front.Center().x ? (front.Max.x + side.Max.x) / 2
                                              : (front.Min.x + side.Min.x) / 2,
                side.Center().y);
  ASSERT_TRUE(side.Contains(at) && !front.Contains(at));
  tap(at);
  EXPECT_EQ(ui->NextAnimState, 0.5);
  EXPECT_EQ(FrontCard(), "AirStrikeCard");
  EXPECT_EQ(Text("BuyPriceText"), "200");
}

}  // namespace
}  // namespace fm
