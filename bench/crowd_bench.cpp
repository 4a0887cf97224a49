// A crowd run at its heaviest: the real Crowd scene, started as the start tap would, with
// both crowds held at the cap for 10 simulated seconds at 60 frames a second, headless. The
// leaders run the track through its gates, the crowds follow, fire and throw across the
// lanes. Followers lost to gates and rocks are made up after each frame, outside the timing,
// so the load stays at the cap. Counters: simulated seconds per wall second; frame p95 /
// median; the frame time spent outside the physics step against the step; live throwables.
#include <benchmark/benchmark.h>

#include "BenchParts.h"
#include "Ratios.h"
#include "platform/core/ComponentApi.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "crowd/BotBrain.h"
#include "crowd/Player.h"
#include "crowd/Rock.h"
#include "hud/UI.h"
#include "levelflow/AB_Test.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/services/Services.h"
#include "platform/ui/UiSystem.h"

namespace fm {
namespace {

using bench::Clock;
using bench::Percentile;

constexpr double kSimSeconds = 10;
constexpr double kFrameDelta = 1.0 / 60.0;

void BM_CrowdRunAtCap(benchmark::State& state) {
  Log::SetStderr(false);
  auto engine = std::make_unique<Engine>(EngineOptions{});
  engine->AddSystem<AudioSystem>();
  engine->AddSystem<AnimationSystem>();
  auto& ui = engine->AddSystem<UiSystem>(*engine);
  ServicesOptions so;
  so.Samples = "none";
  so.SampleNames = AB_Test::Samples();
  engine->AddSystem<Services>(*engine, &ui, so);
  PhysicsWorld& world = PhysicsWorld::Get(*engine);
  engine->LoadSceneNow("Crowd");
  engine->Step();
  Player* player = Player::_player_.Get();
  BotBrain* bot = FindFirst<BotBrain>();
  const int cap = state.range(0) > 0 ? static_cast<int>(state.range(0)) : player->MaxFollowers;
  player->MaxFollowers = bot->MaxFollowers = cap;
  UI::ui->StartGame();
  auto topUp = [&] {
    player->SpawnFollower(cap - static_cast<int>(player->followers.size()));
    bot->SpawnFollower(cap - static_cast<int>(bot->EnemyFollowers.size()));
  };
  engine->Step();
  topUp();
  engine->Step();
  world.SetTiming(true);
  world.ResetStats();

  std::vector<double> frameTimes;
  double wall = 0, step = 0, rocks = 0;
  int samples = 0;
  const int frames = static_cast<int>(kSimSeconds / kFrameDelta + 0.5);
  for (auto _ : state) {
    for (int f = 0; f < frames; ++f) {
      const double stepBefore = world.Stats().StepSeconds;
      auto t0 = Clock::now();
      engine->Step();
      const double frame = std::chrono::duration<double>(Clock::now() - t0).count();
      wall += frame;
      frameTimes.push_back(frame);
      step += world.Stats().StepSeconds - stepBefore;
      topUp();
      if (f % 6 == 0) {
        int live = 0;
        engine->GetScene().ForEachObject(
            [&](SceneObject& o) { live += o.GetComponent<Rock>() != nullptr; });
        rocks += live;
        ++samples;
      }
    }
  }
  const double median = Percentile(frameTimes, 0.5), p95 = Percentile(frameTimes, 0.95);
  state.counters["followers_per_crowd"] = cap;
  state.counters["sim_s_per_wall_s"] = kSimSeconds / wall;
  state.counters["frame_p95_per_median"] = p95 / median;
  state.counters["frame_median_ms"] = median * 1000;
  state.counters["outside_step_per_step"] = (wall - step) / step;
  state.counters["live_throwables"] = samples ? rocks / samples : 0;
}
// 0: the scene's own cap; 240: twice that, for the headroom.
BENCHMARK(BM_CrowdRunAtCap)
    ->ArgNames({"cap"})
    ->Arg(0)
    ->Arg(240)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace fm

BENCHMARK_MAIN();
