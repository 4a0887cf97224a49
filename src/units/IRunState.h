#pragma once

namespace fm {

// Whether the run has started (the player has left the start screen); the overlay that
// starts it implements this.
class IRunState {
 public:
  virtual ~IRunState() = default;
  virtual bool RunStarted() const = 0;
};

}  // namespace fm
