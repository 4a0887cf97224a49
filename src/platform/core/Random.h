#pragma once
#include <cstdint>

#include "platform/core/Math.h"

namespace fm {

// xoshiro256**: the same sequence for the same seed on every platform.
class RandomGenerator {
 public:
  explicit RandomGenerator(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);
  uint64_t Next();
  // Uniform in [0, 1], both ends included.
  float Unit();
  float Range(float a, float b);
  // a up to b, b excluded; a when the range is empty.
  int Range(int a, int b);

 private:
  uint64_t s_[4];
};

// The current engine's generator.
class Random {
 public:
  static float Range(float a, float b);
  static int Range(int a, int b);
  static float Value();
  static Vec3 InsideUnitSphere();
};

}  // namespace fm
