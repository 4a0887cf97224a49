#pragma once
#include <cstdint>

namespace fm {

// Game time (scaled by the time scale) and real frame time of the current engine.
class Time {
 public:
  static float Now();
  static double NowPrecise();
  static float Delta();
  static float UnscaledDelta();
  static float Scale();
  static void SetScale(float scale);
  static uint64_t FrameCount();
  static float FixedDelta();
};

}  // namespace fm
