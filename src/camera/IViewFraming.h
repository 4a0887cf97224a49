#pragma once
#include <vector>

#include "platform/core/Math.h"

namespace fm {

// What the main camera frames this frame.
enum class ViewFit {
  None,    // nothing: the camera only follows its target
  Track,   // points along the track: the camera keeps its rotation
  Battle,  // two armies facing each other: the camera may also turn to fill the view better
};

// What the main camera must keep in view this frame, as world points; the level flow knows
// the armies and the track and implements this.
class IViewFraming {
 public:
  virtual ~IViewFraming() = default;
  virtual ViewFit PointsToFrame(std::vector<Vec3>& points) = 0;
};

}  // namespace fm
