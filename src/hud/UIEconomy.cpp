// Money, the two stocks and the two damage upgrades: each operation reads the store, shows
// the new value and writes it back at once.
#include "hud/UI.h"
#include "hud/UIParts.h"
#include "progress/Progress.h"

namespace fm {

std::string DamageText(int damage) {
  return "DAMAGE: " + std::to_string(damage);
}

void UI::SetMoney() {
  const int money = Progress::Get(Progress::Money);
  hud::SetText(MoneyCanvasText, std::to_string(money));
  Progress::Set(Progress::Money, money);
}

void UI::AddMoney(int Money) {
  const int before = Progress::Get(Progress::Money);
  const int money = Progress::Add(Progress::Money, Money);
  hud::SetText(MoneyCanvasText, std::to_string(money));
  // What the run brought, as the store took it (it stops at its largest value).
  if (phase_ != Phase::Before) runCoins_ += money - before;
}

bool UI::CanSpendMoney(int Money) {
  if (Progress::Get(Progress::Money) < Money) return false;
  SpendMoney(Money);
  return true;
}

void UI::SpendMoney(int Money) {
  const int money = Progress::Add(Progress::Money, -int64_t{Money});
  hud::SetText(MoneyCanvasText, std::to_string(money));
}

void UI::SetGrenadeLabels(int n) {
  hud::SetText(GrenadeNumberText, std::to_string(n));
  hud::SetText(ShopNumberGrenade, std::to_string(n));
}

void UI::SetAirStrikeLabels(int n) {
  hud::SetText(AirStrikeNumberText, std::to_string(n));
  hud::SetText(ShopNumberAirStrike, std::to_string(n));
}

void UI::SetGrenadeNumber() {
  const int n = Progress::Get(Progress::Grenade);
  SetGrenadeLabels(n);
  Progress::Set(Progress::Grenade, n);
}

void UI::AddGrenade() {
  if (!CanSpendMoney(kGrenadePrice)) return Refuse(BuyPriceButton, Refusal::Coins);
  SetGrenadeLabels(Progress::Add(Progress::Grenade, 1));
}

void UI::SpendGrenade() {
  if (Progress::Get(Progress::Grenade) <= 0) return;
  SetGrenadeLabels(Progress::Add(Progress::Grenade, -1));
  if (Progress::Get(Progress::Grenade) <= 0) hud::Show(TrowGrenadeButton, false);
}

// An upgrade that would no longer raise the real damage is maxed out: it shows "MAX" and takes
// no money.
bool UI::GrenadeUpgradeMaxed() const {
  return Progress::Get(Progress::GrenadeDamage) >= kGrenadeDamageCap;
}

bool UI::AirStrikeUpgradeMaxed() const {
  return Progress::Get(Progress::AirStrikeDamage) >= kAirStrikeDamageCap;
}

void UI::UpgradeGrenade() {
  if (GrenadeUpgradeMaxed()) return Refuse(UpgradeButton, Refusal::Max);
  if (!CanSpendMoney(kGrenadeUpgradeCost)) return Refuse(UpgradeButton, Refusal::Coins);
  const int real = Progress::Get(Progress::GrenadeDamage);
  // Before the first upgrade the shop counts on from the real damage.
  const int shown = Progress::Add(Progress::FakeGrenadeDamage, 10, real);
  hud::SetText(GrenadeDamageText, DamageText(shown));
  Progress::Add(Progress::GrenadeDamage, 5);
}

void UI::SetAirStrikeNumber() {
  const int n = Progress::Get(Progress::AirStrike);
  SetAirStrikeLabels(n);
  Progress::Set(Progress::AirStrike, n);
}

void UI::AddAirStrike() {
  if (!CanSpendMoney(kAirStrikePrice)) return Refuse(BuyPriceButton, Refusal::Coins);
  SetAirStrikeLabels(Progress::Add(Progress::AirStrike, 1));
}

void UI::SpendAirStrike() {
  if (Progress::Get(Progress::AirStrike) <= 0) return;
  SetAirStrikeLabels(Progress::Add(Progress::AirStrike, -1));
  if (Progress::Get(Progress::AirStrike) <= 0) hud::Show(CallAirStrikeButton, false);
}

void UI::UpgradeAirStrike() {
  if (AirStrikeUpgradeMaxed()) return Refuse(UpgradeButton, Refusal::Max);
  if (!CanSpendMoney(kAirStrikeUpgradeCost)) return Refuse(UpgradeButton, Refusal::Coins);
  const int shown = Progress::Add(Progress::FakeAirStrikeDamage, 10);
  hud::SetText(AirStrikeDamageText, DamageText(shown));
  Progress::Add(Progress::AirStrikeDamage, 3);
}

}  // namespace fm
