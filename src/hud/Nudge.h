#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

// A short sideways shake of a control that said no (pressed while reloading, too little money),
// in unscaled time so it shows while the game is paused too.
class Nudge : public Component {
 public:
  float Seconds = 0.35f;  // the shake's length
  float Pixels = 24;      // its widest swing, in canvas units
  float Swings = 3;       // full swings over its length

  static void Describe(Schema<Nudge>& s);
  void OnUpdate() override;
  void OnDisable() override;

  void Play();
  bool Playing() const { return left_ > 0; }

 private:
  void Apply(float offset);
  float left_ = 0;
  float applied_ = 0;  // the offset on the rectangle now, taken off before the next
};

}  // namespace fm
