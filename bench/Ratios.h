/*
 * Keeps each benchmark's time by name while the console output goes on as usual, then divides the
 * times of each requested pair and judges the ratio against its limit.
 */
#pragma once
// Runs the registered benchmarks and prints ratios between pairs measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace fm::bench {

struct RatioSpec {
  // Both names must match the full reported name, arguments included; `goal` is only printed,
  // `limit` decides.
  std::string ours, baseline, goal;  // goal: "<= 2.0" for the printout
  double limit;
};

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregates are skipped, and a repeated name keeps its last run. Times are in each
    // benchmark's own unit, so a pair must share one.
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<RatioSpec>& ratios) {
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratios (same run):\n");
  for (const auto& r : ratios) {
    auto a = reporter.times.find(r.ours), b = reporter.times.find(r.baseline);
    // A pair filtered out of the run, or with a zero baseline, is dropped silently.
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
    double ratio = a->second / b->second;
    if (r.limit < 0)  // reported, no goal
      std::printf("  %-40s / %-40s = %.2f\n", r.ours.c_str(), r.baseline.c_str(), ratio);
    else
      std::printf("  %-40s / %-40s = %.2f  (goal %s: %s)\n", r.ours.c_str(), r.baseline.c_str(),
                  ratio, r.goal.c_str(), ratio <= r.limit ? "met" : "NOT met");
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace fm::bench
