#pragma once

namespace fm {

// The player's money and grenade and air-strike stocks, as the army adds to them and spends
// them; the overlay keeps them in the settings store and shows them.
class IStocks {
 public:
  virtual ~IStocks() = default;
  virtual void AddMoney(int Money) = 0;
  virtual void AddGrenade() = 0;
  virtual void SpendGrenade() = 0;
  virtual void AddAirStrike() = 0;
  virtual void SpendAirStrike() = 0;
};

}  // namespace fm
