#pragma once

namespace fm {

// How much of the way to the finish the player's runner has covered; the run display's
// progress bar implements this.
class IRunDistance {
 public:
  virtual ~IRunDistance() = default;
  // 0 at the start line to 1 at the finish (1 where the level has no finish line).
  virtual float Share() const = 0;
};

}  // namespace fm
