#pragma once
// The unit contracts (this file and the other I*.h beside it). Their names keep the
// spelling the rest of the game and its content use: IDamageble, IPlayerMIlitary and
// IShootble are written so on purpose.

namespace fm {

// Anything a hit can hurt. `from` is the weapon class (see WeaponClass).
class IDamageble {
 public:
  virtual ~IDamageble() = default;
  virtual void Damage(int amount, int from) = 0;
};

// The most health, and the most damage of one hit, content may give: far beyond any level,
// and small enough that health and damage sums cannot overflow an int.
inline constexpr int kMaxHitPoints = 1000000;

}  // namespace fm
