#pragma once
#include <vector>

#include "camera/IViewFraming.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/KeptLookup.h"

namespace fm {

class GateMilitary;

// What the main camera keeps in view: while running, the player's runner and army and the
// next gate rows ahead of the runner; from the player's arrival at the finish line, both
// armies. Units further than Reach from their army's place (thrown by a blast, or a wreck)
// are left out so that one stray unit does not pull the view away.
class RunView : public Component, public IViewFraming {
 public:
  int Rows = 3;          // gate rows ahead kept in view
  float Reach = 20;      // metres from the army's gathering point (the line-up at the finish)
  float UnitRadius = 1;  // framed around each unit's feet
  float UnitHeight = 2;  // framed above them
  float GateHeight = 3;
  float GateHalfWidth = 1.4f;

  static void Describe(Schema<RunView>& s);
  ViewFit PointsToFrame(std::vector<Vec3>& points) override;

 private:
  float spacing_ = 0;  // between the rows, as last seen with two ahead
  // Asked every frame.
  KeptLookup<GateMilitary> gates_;
};

}  // namespace fm
