#pragma once

namespace fm {

// A fighting member of an army: told when its army reaches the finish.
class IArmyUnit {
 public:
  virtual ~IArmyUnit() = default;
  virtual void OnFinish(bool isFinish) = 0;
  virtual void SetHP(int HP) = 0;
};

}  // namespace fm
