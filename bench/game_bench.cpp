// The game as tools/balance plays it: the Start scene with samples none, the store's "level"
// set, the autopilot switched on by the script, headless at 60 fps, until the level is
// decided; levels 1 and 12, five seeds each. Counters, all from the same frames:
//   autopilot_share  the autopilot's wall-clock time (its whole frame's work, timed) / frame time
//   lookup_share     time in component lookups (GetComponent, FindFirst, FindAll and the casts
//                    under them) / frame time, by sampling: a timer interrupts the game 10 000
//                    times a second and each tick counts whether it fell inside a frame and
//                    inside a lookup (the bench build marks both regions; see Probe.h)
//   autopilot_share_sampled  the autopilot's share by the same sampling, as a check of it
//   index_share      keeping the scene's index by type up to date (components attached and
//                    destroyed), by the same sampling: the price of the lookups' speed
//   frame_ms, frames, samples (ticks inside a frame)
#include <benchmark/benchmark.h>

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/ComposeGame.h"
#include "levelflow/AB_Test.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/core/Probe.h"

namespace fm {
namespace {

constexpr int kSeeds = 5;
constexpr int kFrameCap = 15000;          // tools/balance's
constexpr long kSamplePeriodNs = 100000;  // 10 000 ticks a second

ProbeRegion frameProbe("frame", /*timed=*/true);

// Counts, at every tick of a POSIX timer, which regions the game is inside.
class Sampler {
 public:
  explicit Sampler(std::vector<ProbeRegion*> regions) {
    watched_ = std::move(regions);
    Reset();
    struct sigaction sa {};
    sa.sa_handler = &Tick;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPROF, &sa, &previous_);
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGPROF;
    timer_create(CLOCK_MONOTONIC, &ev, &timer_);
    itimerspec period{};
    period.it_interval.tv_nsec = kSamplePeriodNs;
    period.it_value.tv_nsec = kSamplePeriodNs;
    timer_settime(timer_, 0, &period, nullptr);
  }
  ~Sampler() {
    timer_delete(timer_);
    sigaction(SIGPROF, &previous_, nullptr);
  }
  static void Reset() {
    inFrame_ = 0;
    for (auto& c : inside_) c = 0;
  }
  // Ticks inside a frame, and of those inside watched region i.
  static uint64_t Frame() { return inFrame_; }
  static uint64_t Inside(std::size_t i) { return inside_[i]; }

 private:
  static constexpr std::size_t kMax = 4;
  static void Tick(int) {
    if (!frameProbe.Inside()) return;
    inFrame_.fetch_add(1, std::memory_order_relaxed);
    for (std::size_t i = 0; i < watched_.size() && i < kMax; ++i)
      if (watched_[i]->Inside()) inside_[i].fetch_add(1, std::memory_order_relaxed);
  }
  static inline std::vector<ProbeRegion*> watched_;
  static inline std::atomic<uint64_t> inFrame_{0};
  static inline std::atomic<uint64_t> inside_[kMax];
  struct sigaction previous_ {};
  timer_t timer_{};
};

// Notes the level's end from the trace, as tools/balance does.
class FinishWatch : public TraceSink {
 public:
  void Write(uint64_t, double, std::string_view ev, const Value::Object& fields) override {
    if (ev != "report") return;
    auto kind = fields.find("kind");
    if (kind != fields.end() && kind->second.IsString() &&
        kind->second.AsString() == "level_finished")
      Finished = true;
  }
  bool Finished = false;
};

struct Totals {
  double frameSeconds = 0, autopilotSeconds = 0;
  uint64_t frames = 0;
};

// One run of the level on a fresh engine, with the frames counted into `t`.
void Play(int level, uint64_t seed, ProbeRegion& autopilot, Totals& t) {
  EngineOptions eo;
  eo.seed = seed;
  Engine engine(eo);
  FinishWatch watch;
  engine.SetTrace(&watch);
  GameSetup setup;
  setup.Scene = "Start";
  setup.Services = {{}, "none", true, seed, AB_Test::Samples(), nullptr};
  setup.Render.Window = false;
  setup.ScriptFile = "start.json";
  setup.Script = Content::ParseJson(
      "[{\"store\": {\"level\": " + std::to_string(level) + "}}, {\"autopilot\": true}]",
      setup.ScriptFile);
  ScriptedTouchSource touches;
  ScriptRunner runner(engine, touches);
  ComposeGame(engine, setup, runner);
  engine.LoadSceneNow(setup.Scene);
  runner.Run();
  frameProbe.ResetTime();
  autopilot.ResetTime();
  int frames = 0;
  for (; !watch.Finished && frames < kFrameCap; ++frames) {
    ProbeScope inFrame(frameProbe);
    engine.Step();
  }
  engine.SetTrace(nullptr);
  t.frameSeconds += frameProbe.Seconds();
  t.autopilotSeconds += autopilot.Seconds();
  t.frames += static_cast<uint64_t>(frames);
}

void BM_Level(benchmark::State& state) {
  Log::SetStderr(false);
  ProbeRegion* autopilot = ProbeRegion::Find("autopilot");
  ProbeRegion* lookup = ProbeRegion::Find("lookup");
  ProbeRegion* index = ProbeRegion::Find("index");
  if (!autopilot || !lookup || !index) {
    state.SkipWithError("the probe regions are missing");
    return;
  }
  const int level = static_cast<int>(state.range(0));
  Totals t;
  uint64_t frameTicks = 0, lookupTicks = 0, autopilotTicks = 0, indexTicks = 0;
  for (auto _ : state) {
    Totals run;
    Sampler sampler({lookup, autopilot, index});
    for (int seed = 1; seed <= kSeeds; ++seed)
      Play(level, static_cast<uint64_t>(seed), *autopilot, run);
    frameTicks += Sampler::Frame();
    lookupTicks += Sampler::Inside(0);
    autopilotTicks += Sampler::Inside(1);
    indexTicks += Sampler::Inside(2);
    state.SetIterationTime(run.frameSeconds);
    t.frameSeconds += run.frameSeconds;
    t.autopilotSeconds += run.autopilotSeconds;
    t.frames += run.frames;
  }
  const double ticks = static_cast<double>(frameTicks);
  state.counters["autopilot_share"] = t.autopilotSeconds / t.frameSeconds;
  state.counters["lookup_share"] = ticks > 0 ? static_cast<double>(lookupTicks) / ticks : 0;
  state.counters["autopilot_share_sampled"] =
      ticks > 0 ? static_cast<double>(autopilotTicks) / ticks : 0;
  state.counters["index_share"] = ticks > 0 ? static_cast<double>(indexTicks) / ticks : 0;
  state.counters["frame_ms"] = t.frames ? t.frameSeconds * 1000 / static_cast<double>(t.frames) : 0;
  state.counters["frames"] = static_cast<double>(t.frames);
  state.counters["samples"] = ticks;
}
BENCHMARK(BM_Level)->ArgNames({"level"})->Arg(1)->Arg(12)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// Keeps the counters for the goal lines.
class CounterReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      for (const auto& [name, c] : r.counters) counters[r.benchmark_name()][name] = c.value;
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::map<std::string, double>> counters;
};

}  // namespace
}  // namespace fm

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  fm::CounterReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Goal {
    const char* counter;
    double limit;
  } goals[] = {{"autopilot_share", 0.05}, {"lookup_share", 0.02}};
  std::printf("\ngoals (each measured in the same run):\n");
  for (const auto& [name, counters] : reporter.counters)
    for (const Goal& g : goals)
      if (auto it = counters.find(g.counter); it != counters.end())
        std::printf("  %-32s %-16s = %.4f  (goal <= %.2f: %s)\n", name.c_str(), g.counter,
                    it->second, g.limit, it->second <= g.limit ? "met" : "NOT met");
  benchmark::Shutdown();
  return 0;
}
