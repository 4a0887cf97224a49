#pragma once

namespace fm {

// A unit that fires on its own timer.
class IShootble {
 public:
  virtual ~IShootble() = default;
  virtual void Fire() = 0;
};

}  // namespace fm
