// Money, the two stocks and the two damage upgrades: each operation reads the store, shows
// the new value and writes it back at once.
#include "hud/UI.h"
#include "hud/UIParts.h"

namespace fm {

std::string DamageText(int damage) {
  return "DAMAGE: " + std::to_string(damage);
}

void UI::SetMoney() {
  const int money = Store::GetInt("money", 0);
  hud::SetText(MoneyCanvasText, std::to_string(money));
  Store::SetInt("money", money);
}

void UI::AddMoney(int Money) {
  const int money = Store::GetInt("money", 0) + Money;
  hud::SetText(MoneyCanvasText, std::to_string(money));
  Store::SetInt("money", money);
}

bool UI::CanSpendMoney(int Money) {
  if (Store::GetInt("money", 0) < Money) return false;
  SpendMoney(Money);
  return true;
}

void UI::SpendMoney(int Money) {
  const int money = Store::GetInt("money", 0) - Money;
  hud::SetText(MoneyCanvasText, std::to_string(money));
  Store::SetInt("money", money);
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
  const int n = Store::GetInt("grenade", 0);
  SetGrenadeLabels(n);
  Store::SetInt("grenade", n);
}

void UI::AddGrenade() {
  if (!CanSpendMoney(kGrenadePrice)) return;
  const int n = Store::GetInt("grenade", 0) + 1;
  SetGrenadeLabels(n);
  Store::SetInt("grenade", n);
}

void UI::SpendGrenade() {
  if (Store::GetInt("grenade", 0) <= 0) return;
  const int n = Store::GetInt("grenade", 0) - 1;
  SetGrenadeLabels(n);
  Store::SetInt("grenade", n);
  if (Store::GetInt("grenade", 0) <= 0) hud::Show(TrowGrenadeButton, false);
}

void UI::UpgradeGrenade() {
  if (!CanSpendMoney(kGrenadeUpgradeCost)) return;
  const int real = Store::GetInt("GrenadeDamage", 10);
  const int shown = Store::GetInt("FakeGrenadeDamage", real) + 10;
  hud::SetText(GrenadeDamageText, DamageText(shown));
  Store::SetInt("FakeGrenadeDamage", shown);
  if (Store::GetInt("GrenadeDamage", 10) < 60) Store::SetInt("GrenadeDamage", real + 5);
}

void UI::SetAirStrikeNumber() {
  const int n = Store::GetInt("airstrike", 0);
  SetAirStrikeLabels(n);
  Store::SetInt("airstrike", n);
}

void UI::AddAirStrike() {
  if (!CanSpendMoney(kAirStrikePrice)) return;
  const int n = Store::GetInt("airstrike", 0) + 1;
  SetAirStrikeLabels(n);
  Store::SetInt("airstrike", n);
}

void UI::SpendAirStrike() {
  if (Store::GetInt("airstrike", 0) <= 0) return;
  const int n = Store::GetInt("airstrike", 0) - 1;
  SetAirStrikeLabels(n);
  Store::SetInt("airstrike", n);
  if (Store::GetInt("airstrike", 0) <= 0) hud::Show(CallAirStrikeButton, false);
}

void UI::UpgradeAirStrike() {
  if (!CanSpendMoney(kAirStrikeUpgradeCost)) return;
  const int real = Store::GetInt("AirStrikeDamage", 1);
  const int shown = Store::GetInt("FakeAirStrikeDamage", 40) + 10;
  hud::SetText(AirStrikeDamageText, DamageText(shown));
  Store::SetInt("FakeAirStrikeDamage", shown);
  if (Store::GetInt("AirStrikeDamage", 1) < 30) Store::SetInt("AirStrikeDamage", real + 3);
}

}  // namespace fm
