// A crowd run at its heaviest: the real Crowd scene, started as the start tap would, with
// both crowds held at the cap for 10 simulated seconds at 60 frames a second, headless. The
// leaders run the track through its gates, the crowds follow, fire and throw across the
// lanes. Followers lost to gates and rocks are made up after each frame, outside the timing,
// so the load stays at the cap. The scene's own cap and twice it are run in turns, each turn
// a fresh engine and scene. Counters: simulated seconds per wall second; frame p95 / median;
// the frame time spent outside the physics step against the step (outside_step_per_step, the
// median of the turns, with _min and _max); live throwables. It ends with a line for the goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchParts.h"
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
using bench::Seconds;

constexpr double kSimSeconds = 10;
constexpr double kFrameDelta = 1.0 / 60.0;
constexpr int kCaps[] = {0, 240};  // 0: the scene's own cap; 240: twice that, for the headroom
constexpr int kTurns = 3;
constexpr double kOutsideGoal = 0.25;

struct Result {
  int cap = 0;
  double wall = 0, step = 0, rocks = 0;
  int samples = 0;
  std::vector<double> frameTimes;

  double OutsidePerStep() const { return (wall - step) / step; }
};

// One run of 10 s at the cap (0: the scene's own).
Result RunAtCap(int capArg) {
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
  const int cap = capArg > 0 ? capArg : player->MaxFollowers;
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

  Result r;
  r.cap = cap;
  const int frames = static_cast<int>(kSimSeconds / kFrameDelta + 0.5);
  for (int f = 0; f < frames; ++f) {
    const double stepBefore = world.Stats().StepSeconds;
    auto t0 = Clock::now();
    engine->Step();
    const double frame = Seconds(Clock::now() - t0);
    r.wall += frame;
    r.frameTimes.push_back(frame);
    r.step += world.Stats().StepSeconds - stepBefore;
    topUp();
    if (f % 6 == 0) {
      int live = 0;
      engine->GetScene().ForEachObject(
          [&](SceneObject& o) { live += o.GetComponent<Rock>() != nullptr; });
      r.rocks += live;
      ++r.samples;
    }
  }
  return r;
}

// Both caps' turns, run once, when the first is asked for.
std::map<int, std::vector<Result>>& Turns() {
  static std::map<int, std::vector<Result>> turns;
  if (!turns.empty()) return turns;
  std::vector<std::function<Result()>> sides;
  for (int cap : kCaps) sides.push_back([cap] { return RunAtCap(cap); });
  auto bySide = bench::InTurns<Result>(sides, kTurns);
  for (std::size_t i = 0; i < std::size(kCaps); ++i) turns[kCaps[i]] = std::move(bySide[i]);
  return turns;
}

void BM_CrowdRunAtCap(benchmark::State& state) {
  const std::vector<Result>& turns = Turns().at(static_cast<int>(state.range(0)));
  double wall = 0, rocks = 0;
  int samples = 0;
  std::vector<double> frameTimes, outside;
  for (const Result& r : turns) {
    wall += r.wall;
    rocks += r.rocks;
    samples += r.samples;
    frameTimes.insert(frameTimes.end(), r.frameTimes.begin(), r.frameTimes.end());
    outside.push_back(r.OutsidePerStep());
  }
  for (auto _ : state) state.SetIterationTime(wall / kTurns);
  const double median = Percentile(frameTimes, 0.5), p95 = Percentile(frameTimes, 0.95);
  const bench::Spread share = bench::SpreadOf(outside);
  state.counters["followers_per_crowd"] = turns.front().cap;
  state.counters["sim_s_per_wall_s"] = kTurns * kSimSeconds / wall;
  state.counters["frame_p95_per_median"] = p95 / median;
  state.counters["frame_median_ms"] = median * 1000;
  bench::CountSpread(state, "outside_step_per_step", share);
  state.counters["live_throwables"] = samples ? rocks / samples : 0;
  if (state.range(0) == 0)
    bench::AddGoal("outside_step_per_step, crowd run at the cap (" +
                       std::to_string(turns.front().cap) + " a crowd)",
                   share, kTurns, kOutsideGoal);
}
BENCHMARK(BM_CrowdRunAtCap)
    ->ArgName("cap")
    ->Arg(kCaps[0])
    ->Arg(kCaps[1])
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fm

int main(int argc, char** argv) {
  return fm::bench::RunWithGoalLines(argc, argv);
}
