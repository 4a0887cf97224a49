// Loading a gameplay scene: both armies' pools (920 infantry objects) against empty pools.
#include <filesystem>
#include <fstream>

#include "Ratios.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/core/Engine.h"
#include "platform/services/Services.h"
#include "platform/ui/UiSystem.h"

namespace fm {
namespace {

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

void LoadScene(benchmark::State& state, const char* scene) {
  Log::SetStderr(false);
  EngineOptions eo;
  eo.contentDir = BenchContent();
  Engine engine(eo);
  // What the gameplay components use of the game's systems: UI and the service stand-ins.
  engine.AddSystem<AnimationSystem>();
  auto& ui = engine.AddSystem<UiSystem>(engine);
  engine.AddSystem<Services>(engine, &ui, ServicesOptions{});
  engine.GetContent().GetScene(scene);  // parse once, outside the timing
  std::size_t objects = 0;
  for (auto _ : state) {
    engine.LoadSceneNow(scene);
    engine.Step();  // the first frame builds the level and the track
    objects = engine.GetScene().ObjectCount();
  }
  state.counters["objects"] = static_cast<double>(objects);
}

void BM_LoadSceneWithPools(benchmark::State& s) {
  LoadScene(s, "Frontmarch_B");
}
void BM_LoadSceneEmptyPools(benchmark::State& s) {
  LoadScene(s, "Frontmarch_B_EmptyPools");
}
BENCHMARK(BM_LoadSceneWithPools)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSceneEmptyPools)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fm

int main(int argc, char** argv) {
  return fm::bench::RunWithRatios(argc, argv,
                                  {{"BM_LoadSceneWithPools", "BM_LoadSceneEmptyPools", "", -1}});
}
