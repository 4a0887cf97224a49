// Loading a gameplay scene: both armies' pools (920 infantry objects) against empty pools.
// Each load is the scene built and its first frame run, on an engine whose last scene was
// torn down outside the timing (teardowns are counted apart). The two scenes load in turns,
// so both see the same load on the machine, after a few untimed loads: the first load of a
// scene reads and compiles its templates and takes several times as long.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchParts.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/services/Services.h"
#include "platform/ui/UiSystem.h"

namespace fm {
namespace {

using bench::Clock;
using bench::Percentile;
using bench::Seconds;

constexpr const char* kWithPools = "Frontmarch_B";
constexpr const char* kEmptyPools = "Frontmarch_B_EmptyPools";
constexpr int kWarmUp = 3;   // loads of each scene before the timed ones
constexpr int kPairs = 100;  // timed loads of each scene

// The real content, plus the same scene without infantry templates (so no pools fill).
std::filesystem::path BenchContent() {
  static std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / "fm-scene-bench";
    std::filesystem::remove_all(d);
    std::filesystem::copy(DefaultContentDir(), d, std::filesystem::copy_options::recursive);
    std::ifstream in(d / "scenes" / "Frontmarch_B.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const char* key : {"\"MachineGunner\"", "\"RPGMen\""})
      for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + 1)) {
        auto colon = text.find(':', pos), end = text.find_first_of(",}", colon);
        text.replace(colon + 1, end - colon - 1, " null");
      }
    std::ofstream(d / "scenes" / "Frontmarch_B_EmptyPools.json") << text;
    return d;
  }();
  return dir;
}

struct Load {
  double seconds = 0;
  double teardownSeconds = 0;
  std::size_t objects = 0;
};

class SceneLoader {
 public:
  SceneLoader() {
    Log::SetStderr(false);
    EngineOptions eo;
    eo.contentDir = BenchContent();
    engine_ = std::make_unique<Engine>(eo);
    // What the gameplay components use of the game's systems: UI and the service stand-ins.
    engine_->AddSystem<AnimationSystem>();
    auto& ui = engine_->AddSystem<UiSystem>(*engine_);
    engine_->AddSystem<Services>(*engine_, &ui, ServicesOptions{});
    for (const char* scene : {kWithPools, kEmptyPools}) engine_->GetContent().GetScene(scene);
  }

  // Loads the scene into an empty engine, then tears it down again, each timed on its own.
  Load Run(const char* scene) {
    Load l;
    auto t0 = Clock::now();
    engine_->LoadSceneNow(scene);
    engine_->Step();  // the first frame builds the level and the track
    auto t1 = Clock::now();
    l.objects = engine_->GetScene().ObjectCount();
    engine_->NewEmptyScene("Between");
    l.seconds = Seconds(t1 - t0);
    l.teardownSeconds = Seconds(Clock::now() - t1);
    return l;
  }

 private:
  std::unique_ptr<Engine> engine_;
};

void BM_LoadScene(benchmark::State& state) {
  std::vector<double> with, empty, ratios, withTeardown, emptyTeardown;
  Load firstWith, firstEmpty, lastWith, lastEmpty;
  for (auto _ : state) {
    SceneLoader loader;
    firstWith = loader.Run(kWithPools);
    firstEmpty = loader.Run(kEmptyPools);
    for (int i = 1; i < kWarmUp; ++i) {
      loader.Run(kWithPools);
      loader.Run(kEmptyPools);
    }
    double total = 0;
    for (int i = 0; i < kPairs; ++i) {
      // The order turned round every pair, so neither scene always loads second.
      if (i % 2 == 0) {
        lastWith = loader.Run(kWithPools);
        lastEmpty = loader.Run(kEmptyPools);
      } else {
        lastEmpty = loader.Run(kEmptyPools);
        lastWith = loader.Run(kWithPools);
      }
      with.push_back(lastWith.seconds);
      empty.push_back(lastEmpty.seconds);
      withTeardown.push_back(lastWith.teardownSeconds);
      emptyTeardown.push_back(lastEmpty.teardownSeconds);
      ratios.push_back(lastWith.seconds / lastEmpty.seconds);
      total += lastWith.seconds;
    }
    state.SetIterationTime(total / kPairs);
  }
  const double ratio = Percentile(ratios, 0.5);
  // A pooled infantry object should cost no more to load than the scene's other objects do
  // on average: the time ratio at most the ratio of the object counts.
  const double goal =
      static_cast<double>(lastWith.objects) / static_cast<double>(lastEmpty.objects);
  state.counters["with_pools_ms"] = 1e3 * Percentile(with, 0.5);
  state.counters["empty_pools_ms"] = 1e3 * Percentile(empty, 0.5);
  state.counters["first_with_pools_ms"] = 1e3 * firstWith.seconds;
  state.counters["first_empty_pools_ms"] = 1e3 * firstEmpty.seconds;
  state.counters["ratio"] = ratio;
  state.counters["objects_ratio"] = goal;
  state.counters["ratio_p10"] = Percentile(ratios, 0.1);
  state.counters["ratio_p90"] = Percentile(ratios, 0.9);
  state.counters["with_pools_teardown_ms"] = 1e3 * Percentile(withTeardown, 0.5);
  state.counters["empty_pools_teardown_ms"] = 1e3 * Percentile(emptyTeardown, 0.5);
  state.counters["objects"] = static_cast<double>(lastWith.objects);
  state.counters["empty_objects"] = static_cast<double>(lastEmpty.objects);
  std::printf(
      "\nloading %s (%zu objects) against %s (%zu objects), %d pairs in turns after %d untimed:\n"
      "  median %.3f ms against %.3f ms (first loads %.3f and %.3f ms; teardowns %.3f and "
      "%.3f ms, untimed)\n"
      "  with pools / empty pools = %.2f, median of the pairs (p10 %.2f, p90 %.2f; goal <= %.2f, "
      "the objects' ratio: %s)\n",
      kWithPools, lastWith.objects, kEmptyPools, lastEmpty.objects, kPairs, kWarmUp,
      1e3 * Percentile(with, 0.5), 1e3 * Percentile(empty, 0.5), 1e3 * firstWith.seconds,
      1e3 * firstEmpty.seconds, 1e3 * Percentile(withTeardown, 0.5),
      1e3 * Percentile(emptyTeardown, 0.5), ratio, Percentile(ratios, 0.1), Percentile(ratios, 0.9),
      goal, ratio <= goal ? "met" : "NOT met");
}
BENCHMARK(BM_LoadScene)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fm

BENCHMARK_MAIN();
