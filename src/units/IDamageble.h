#pragma once

namespace fm {

// Anything a hit can hurt. `from` is the weapon class (see WeaponClass).
class IDamageble {
 public:
  virtual ~IDamageble() = default;
  virtual void Damage(int amount, int from) = 0;
};

}  // namespace fm
