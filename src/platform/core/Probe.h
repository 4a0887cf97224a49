#pragma once
// Regions of code that mark themselves while they run, so that a sampling profiler (the
// benchmarks run one) can tell what share of a frame each takes; a timed region also adds up
// its own wall-clock time. FM_PROBE(region) marks the rest of its block; it is compiled in
// where FM_PROBES is defined (the bench preset) and is nothing elsewhere. The mark is a load
// and a store, so it can sit on paths as short as a component lookup.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fm {

class ProbeRegion {
 public:
  // Regions live as long as the program (namespace-scope statics); they register by name.
  explicit ProbeRegion(const char* name, bool timed = false);
  ProbeRegion(const ProbeRegion&) = delete;
  ProbeRegion& operator=(const ProbeRegion&) = delete;

  const char* Name() const { return name_; }
  bool Timed() const { return timed_; }
  // Inside the region now (on any depth of nesting). Safe to read from a signal handler.
  bool Inside() const { return depth_.load(std::memory_order_relaxed) > 0; }
  // Wall-clock seconds spent inside a timed region, counted once however deep it nests.
  double Seconds() const { return static_cast<double>(nanos_) * 1e-9; }
  void ResetTime() { nanos_ = 0; }

  void Enter() {
    const int d = depth_.load(std::memory_order_relaxed);
    if (timed_ && d == 0) since_ = std::chrono::steady_clock::now();
    depth_.store(d + 1, std::memory_order_relaxed);
  }
  void Leave() {
    const int d = depth_.load(std::memory_order_relaxed) - 1;
    depth_.store(d, std::memory_order_relaxed);
    if (timed_ && d == 0)
      nanos_ += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now() - since_)
                                          .count());
  }

  static ProbeRegion* Find(std::string_view name);
  static const std::vector<ProbeRegion*>& All();

 private:
  const char* name_;
  bool timed_;
  std::atomic<int> depth_{0};
  std::chrono::steady_clock::time_point since_{};
  uint64_t nanos_ = 0;
};

class ProbeScope {
 public:
  explicit ProbeScope(ProbeRegion& region) : region_(region) { region_.Enter(); }
  ~ProbeScope() { region_.Leave(); }
  ProbeScope(const ProbeScope&) = delete;
  ProbeScope& operator=(const ProbeScope&) = delete;

 private:
  ProbeRegion& region_;
};

// The engine's lookups of components by type ("lookup").
extern ProbeRegion gLookupProbe;

#define FM_PROBE_JOIN2(a, b) a##b
#define FM_PROBE_JOIN(a, b) FM_PROBE_JOIN2(a, b)
#ifdef FM_PROBES
#define FM_PROBE(region) ::fm::ProbeScope FM_PROBE_JOIN(fmProbeScope, __LINE__)(region)
#else
#define FM_PROBE(region) static_cast<void>(0)
#endif

}  // namespace fm
