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
  const int money = Progress::Add(Progress::Money, Money);
  hud::SetText(MoneyCanvasText, std::to_string(money));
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
  if (!CanSpendMoney(kGrenadePrice)) return;
  SetGrenadeLabels(Progress::Add(Progress::Grenade, 1));
}

void UI::SpendGrenade() {
  if (Progress::Get(Progress::Grenade) <= 0) return;
  SetGrenadeLabels(Progress::Add(Progress::Grenade, -1));
  if (Progress::Get(Progress::Grenade) <= 0) hud::Show(TrowGrenadeButton, false);
}

void UI::UpgradeGrenade() {
  if (!CanSpendMoney(kGrenadeUpgradeCost)) return;
  const int real = Progress::Get(Progress::GrenadeDamage);
  // Before the first upgrade the shop counts on from the real damage.
  const int shown = Progress::Add(Progress::FakeGrenadeDamage, 10, real);
  hud::SetText(GrenadeDamageText, DamageText(shown));
  if (real < 60) Progress::Add(Progress::GrenadeDamage, 5);
}

void UI::SetAirStrikeNumber() {
  const int n = Progress::Get(Progress::AirStrike);
  SetAirStrikeLabels(n);
  Progress::Set(Progress::AirStrike, n);
}

void UI::AddAirStrike() {
  if (!CanSpendMoney(kAirStrikePrice)) return;
  SetAirStrikeLabels(Progress::Add(Progress::AirStrike, 1));
}

void UI::SpendAirStrike() {
  if (Progress::Get(Progress::AirStrike) <= 0) return;
  SetAirStrikeLabels(Progress::Add(Progress::AirStrike, -1));
  if (Progress::Get(Progress::AirStrike) <= 0) hud::Show(CallAirStrikeButton, false);
}

void UI::UpgradeAirStrike() {
  if (!CanSpendMoney(kAirStrikeUpgradeCost)) return;
  const int shown = Progress::Add(Progress::FakeAirStrikeDamage, 10);
  hud::SetText(AirStrikeDamageText, DamageText(shown));
  if (Progress::Get(Progress::AirStrikeDamage) < 30) Progress::Add(Progress::AirStrikeDamage, 3);
}

}  // namespace fm
