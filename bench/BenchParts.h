#pragma once
// Helpers the benchmarks share: wall-clock seconds, percentiles, variants run in turns and
// the ratios of their turns, starting places for a crowd and a marching gathering point.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/ComponentApi.h"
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

// min / median / max of the turns' figures.
struct Spread {
  double min = 0, median = 0, max = 0;
};
inline Spread SpreadOf(const std::vector<double>& v) {
  return {Percentile(v, 0), Percentile(v, 0.5), Percentile(v, 1)};
}
// The median as `name`, the ends as `name_min` and `name_max`.
inline void CountSpread(benchmark::State& state, const std::string& name, const Spread& s) {
  state.counters[name] = s.median;
  state.counters[name + "_min"] = s.min;
  state.counters[name + "_max"] = s.max;
}

inline const char* Verdict(bool met) {
  return met ? "met" : "NOT met";
}

// The goal lines the benchmarks add as they run, printed when all have run.
inline std::vector<std::string>& GoalLines() {
  static std::vector<std::string> lines;
  return lines;
}
// "what: median (min, max of n turns; goal <= limit): met" for the median of the turns.
inline void AddGoal(const std::string& what, const Spread& s, int turns, double limit) {
  char line[300];
  std::snprintf(line, sizeof line, "%s: %.2f (min %.2f, max %.2f of %d turns; goal <= %.2f): %s",
                what.c_str(), s.median, s.min, s.max, turns, limit, Verdict(s.median <= limit));
  GoalLines().push_back(line);
}
inline int RunWithGoalLines(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (!GoalLines().empty()) std::printf("\n");
  for (const auto& g : GoalLines()) std::printf("%s\n", g.c_str());
  benchmark::Shutdown();
  return 0;
}

// Runs each side once a turn, the order turned round every turn, after `warmUp` untimed rounds:
// what each side's runs returned, by side. So the sides of a comparison see the same load on
// the machine.
template <class R = double>
std::vector<std::vector<R>> InTurns(const std::vector<std::function<R()>>& sides, int turns,
                                    int warmUp = 0) {
  std::vector<std::vector<R>> out(sides.size());
  for (int w = 0; w < warmUp; ++w)
    for (const auto& side : sides) side();
  for (int t = 0; t < turns; ++t)
    for (std::size_t k = 0; k < sides.size(); ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(t)) % sides.size();
      out[i].push_back(sides[i]());
    }
  return out;
}

// a[i] / b[i], turn by turn.
inline std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
  return r;
}

// Moves its object along +z at Speed(game time) metres per second: an army's gathering point
// on the run.
class March : public Component {
 public:
  float (*Speed)(double t) = nullptr;
  void OnUpdate() override {
    GetTransform().Translate(Vec3(0, 0, Speed(Time::NowPrecise()) * Time::Delta()));
  }
};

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
