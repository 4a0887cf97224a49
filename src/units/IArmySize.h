#pragma once
// An army's size as the screen shows it, and where to show it. The player's and the rival's
// army controllers and crowd leaders implement this; the counts over the runners read it.

namespace fm {

class Transform;

class IArmySize {
 public:
  virtual ~IArmySize() = default;
  virtual int ArmySize() const = 0;
  virtual bool RivalSide() const = 0;
  // What the count follows on screen: the runner, or what stands in for it; null to show
  // no count.
  virtual const Transform* CountAnchor() const = 0;
  // The anchor stands in for the runner (a boss, with its own health label over it).
  virtual bool AnchorIsStandIn() const { return false; }
};

}  // namespace fm
