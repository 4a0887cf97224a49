#pragma once
// Helpers the crowd and battle benchmarks share: wall-clock seconds, percentiles of frame
// times, and starting places for a crowd.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/core/Math.h"

namespace fm::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

inline double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// n places on a square grid of `step` metres around centre, nearest first; `room` is how
// much larger than n the grid is drawn.
inline std::vector<Vec3> Places(const Vec3& centre, int n, float step, float room) {
  std::vector<Vec3> out;
  int side = static_cast<int>(std::ceil(std::sqrt(n * room))) + 2;
  for (int i = -side; i <= side; ++i)
    for (int k = -side; k <= side; ++k) out.push_back(centre + Vec3(i * step, 0, k * step));
  std::stable_sort(out.begin(), out.end(), [&](const Vec3& a, const Vec3& b) {
    return glm::length(a - centre) < glm::length(b - centre);
  });
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace fm::bench
