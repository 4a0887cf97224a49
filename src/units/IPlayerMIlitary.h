#pragma once

namespace fm {

// An army controller, as gates and pickups see it.
class IPlayerMIlitary {
 public:
  virtual ~IPlayerMIlitary() = default;
  virtual void AddUnits(int amount, int index) = 0;
  virtual void ThrowGrenade(bool isTrigger) = 0;
  virtual void CallAirStrike(bool isTrigger) = 0;
  virtual void AddMoney(int Money) = 0;
};

}  // namespace fm
