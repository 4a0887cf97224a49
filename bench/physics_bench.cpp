// Two crowds of capsule units pulled towards their armies' moving gathering points, plus four
// heavier box vehicles, for 600 frames at 60 fps: 920 units apart, and 300, 600 and 920
// pushing into each other. Measured in one run, each world stepped on its own: our whole frame
// against a bare Bullet world of the same bodies set up by hand, and our tuned step against
// Bullet's stock configuration. Quality counters say how deep units sink into each other and
// whether any were thrown out of their crowd.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchParts.h"
#include "camera/FollowTarget.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsBaseline.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace fm {
namespace {

using bench::Clock;
using bench::Percentile;
using bench::Seconds;

constexpr int kFrames = 600;
constexpr double kFrameDelta = 1.0 / 60.0;
constexpr float kRadius = 0.3f, kHeight = 1.4f;  // unit capsule, feet at the transform
constexpr float kUnitMass = 1, kUnitDrag = 4;
constexpr Vec3 kVehicleSize{1.6f, 1.2f, 2.6f};
constexpr float kVehicleMass = 5, kVehicleDrag = 1;
constexpr float kStiffness = FollowTarget::kStiffness;
constexpr int kQualityFrom = 120;  // the crowds have formed from their starting grids
constexpr float kDeep = 0.1f;      // an overlap deeper than this is a fault
constexpr float kThrown = 15;      // further than this from the gathering point: thrown out

// Gathering points march along +z between 5 and 7 m/s.
float MarchSpeed(double t) {
  return 6 + static_cast<float>(std::sin(0.7 * t));
}

struct Layout {
  Vec3 start[2];
};
Layout LayoutFor(bool pushing) {
  // Apart: side by side with a gap and one well ahead. Pushing: the discs overlap.
  if (pushing) return Layout{{Vec3(-2.5f, 0, 0), Vec3(2.5f, 0, 0)}};
  return Layout{{Vec3(-7.5f, 0, 0), Vec3(7.5f, 0, 30)}};
}

Vec3 VehicleOffset(int v) {
  return Vec3(v == 0 ? -2.0f : 2.0f, 0, -3.0f);
}

// How deep touching units sink into each other, and who got thrown out.
struct Quality {
  long touching = 0, deep = 0;
  std::vector<bool> thrown;
  float deepest = 0;

  void Sample(const std::vector<Vec3>& feet, const std::vector<int>& army, const Vec3 target[2]) {
    if (thrown.size() != feet.size()) thrown.assign(feet.size(), false);
    std::unordered_map<int64_t, std::vector<int>> cells;
    auto key = [](int x, int z) { return (static_cast<int64_t>(x) << 32) ^ (z & 0xffffffff); };
    for (std::size_t i = 0; i < feet.size(); ++i) {
      const Vec3& p = feet[i];
      Vec3 d = p - target[army[i]];
      if (std::hypot(d.x, d.z) > kThrown || p.y > 1.5f || p.y < -1) thrown[i] = true;
      cells[key(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.z)))].push_back(
          static_cast<int>(i));
    }
    for (std::size_t i = 0; i < feet.size(); ++i) {
      int cx = static_cast<int>(std::floor(feet[i].x)),
          cz = static_cast<int>(std::floor(feet[i].z));
      for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz) {
          auto it = cells.find(key(cx + dx, cz + dz));
          if (it == cells.end()) continue;
          for (int j : it->second) {
            if (j <= static_cast<int>(i)) continue;
            Vec3 d = feet[static_cast<std::size_t>(j)] - feet[i];
            if (std::abs(d.y) > kHeight - 2 * kRadius) continue;  // upright: sides meet
            float overlap = 2 * kRadius - std::hypot(d.x, d.z);
            if (overlap < -0.01f) continue;
            ++touching;
            if (overlap > kDeep) ++deep;
            deepest = std::max(deepest, overlap);
          }
        }
    }
  }
  double DeepFraction() const { return touching ? static_cast<double>(deep) / touching : 0; }
  int Thrown() const { return static_cast<int>(std::count(thrown.begin(), thrown.end(), true)); }
};

struct EngineRun {
  double frameSeconds = 0;  // all frames, whole
  PhysicsStats stats;
  std::vector<double> frameTimes, stepTimes, fixedTimes;
  Quality quality;
};

// The crowds as the game builds them: scene objects with colliders, bodies and FollowTarget.
class EngineCrowd {
 public:
  EngineCrowd(const PhysicsConfig& config, int perArmy, bool pushing)
      : engine_(std::make_unique<Engine>(EngineOptions{})) {
    Log::SetStderr(false);
    world_ = &engine_->AddSystem<PhysicsWorld>(*engine_, config);
    engine_->NewEmptyScene("Crowds");
    const Content& content = engine_->GetContent();
    SceneObject& ground = CreateObject("Ground");
    ground.SetLayer(content.LayerIndex("Ground"));
    ground.GetTransform().SetPosition(Vec3(0, -0.5f, 150));
    ground.AddComponent<BoxCollider>().Size = Vec3(40, 1, 400);
    Layout layout = LayoutFor(pushing);
    for (int a = 0; a < 2; ++a) {
      SceneObject& t = CreateObject(a ? "RivalGathering" : "Gathering");
      t.GetTransform().SetPosition(layout.start[a]);
      t.AddComponent<bench::March>().Speed = MarchSpeed;
      targets_[a] = &t.GetTransform();
      int layer = content.LayerIndex(a ? "EnemyFollower" : "Follower");
      for (const Vec3& p : bench::Places(layout.start[a], perArmy, 0.75f, 1.4f)) {
        SceneObject& u = CreateObject("Unit");
        u.SetLayer(layer);
        u.GetTransform().SetPosition(p + Vec3(0, 0.01f, 0));
        auto& c = u.AddComponent<CapsuleCollider>();
        c.Radius = kRadius;
        c.Height = kHeight;
        c.Center = Vec3(0, kHeight / 2, 0);
        auto& b = u.AddComponent<RigidBody>();
        b.Mass = kUnitMass;
        b.Drag = kUnitDrag;
        b.FreezeRotationX = b.FreezeRotationY = b.FreezeRotationZ = true;
        u.AddComponent<FollowTarget>().TargetToFollow = targets_[a];
        units_.push_back(&u.GetTransform());
        army_.push_back(a);
      }
      for (int v = 0; v < 2; ++v) {
        SceneObject& car = CreateObject("Vehicle");
        car.SetLayer(layer);
        car.GetTransform().SetPosition(layout.start[a] + VehicleOffset(v) + Vec3(0, 0.01f, 0));
        auto& c = car.AddComponent<BoxCollider>();
        c.Size = kVehicleSize;
        c.Center = Vec3(0, kVehicleSize.y / 2, 0);
        auto& b = car.AddComponent<RigidBody>();
        b.Mass = kVehicleMass;
        b.Drag = kVehicleDrag;
        b.FreezeRotationX = b.FreezeRotationY = b.FreezeRotationZ = true;
        car.AddComponent<FollowTarget>().TargetToFollow = targets_[a];
      }
    }
    world_->SetTiming(true);
    world_->ResetStats();
    feet_.resize(units_.size());
  }

  void Frame(int f) {
    uint64_t stepsBefore = world_->Stats().Steps;
    auto t0 = Clock::now();
    engine_->Step();
    double frame = Seconds(Clock::now() - t0);
    run.frameSeconds += frame;
    run.frameTimes.push_back(frame);
    const PhysicsStats& s = world_->Stats();
    if (s.Steps > stepsBefore) {
      double fixed = s.SyncSeconds + s.StepSeconds + s.WriteBackSeconds + s.EventSeconds;
      double n = static_cast<double>(s.Steps - stepsBefore);
      run.stepTimes.push_back((s.StepSeconds - stepBefore_) / n);
      run.fixedTimes.push_back((fixed - fixedBefore_) / n);
      stepBefore_ = s.StepSeconds;
      fixedBefore_ = fixed;
    }
    run.stats = s;
    if (f >= kQualityFrom && f % 5 == 0) {
      for (std::size_t i = 0; i < units_.size(); ++i) feet_[i] = units_[i]->Position();
      Vec3 at[2] = {targets_[0]->Position(), targets_[1]->Position()};
      run.quality.Sample(feet_, army_, at);
    }
  }

  EngineRun run;

 private:
  std::unique_ptr<Engine> engine_;
  PhysicsWorld* world_ = nullptr;
  Transform* targets_[2] = {};
  std::vector<Transform*> units_;
  std::vector<int> army_;
  std::vector<Vec3> feet_;
  double stepBefore_ = 0, fixedBefore_ = 0;
};

struct BareRun {
  double stepSeconds = 0;
  int steps = 0;
};

// The same bodies and forces straight on Bullet: no scene objects, components or events.
class BareCrowd {
 public:
  BareCrowd(const PhysicsConfig& config, int perArmy, bool pushing) : bare_(config) {
    bare_.AddBox(Vec3(0, -0.5f, 150), Vec3(40, 1, 400), 0, 0, false);
    Layout layout = LayoutFor(pushing);
    for (int a = 0; a < 2; ++a) {
      target_[a] = layout.start[a];
      for (const Vec3& p : bench::Places(layout.start[a], perArmy, 0.75f, 1.4f))
        bodies_.push_back({bare_.AddCapsule(p + Vec3(0, 0.01f + kHeight / 2, 0), kRadius, kHeight,
                                            kUnitMass, kUnitDrag, true),
                           a, kHeight / 2});
      for (int v = 0; v < 2; ++v)
        bodies_.push_back({bare_.AddBox(layout.start[a] + VehicleOffset(v) +
                                            Vec3(0, 0.01f + kVehicleSize.y / 2, 0),
                                        kVehicleSize, kVehicleMass, kVehicleDrag, true),
                           a, kVehicleSize.y / 2});
    }
    pending_.assign(bodies_.size(), Vec3(0));
  }

  // As the engine's frame: due steps with the gathered forces, then the targets move and
  // each body gathers its follow force for the next step.
  void Frame() {
    const float dt = Engine::kFixedDelta;
    now_ += kFrameDelta;
    accumulator_ += kFrameDelta;
    while (accumulator_ >= dt - 1e-6) {
      accumulator_ -= dt;
      for (std::size_t i = 0; i < bodies_.size(); ++i) {
        bare_.AddImpulse(bodies_[i].id, pending_[i]);
        pending_[i] = Vec3(0);
      }
      auto t0 = Clock::now();
      bare_.Step(dt);
      run.stepSeconds += Seconds(Clock::now() - t0);
      ++run.steps;
    }
    for (auto& t : target_) t.z += MarchSpeed(now_) * static_cast<float>(kFrameDelta);
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
      Vec3 feet = bare_.Position(bodies_[i].id) - Vec3(0, bodies_[i].lift, 0);
      pending_[i] +=
          kStiffness * (target_[bodies_[i].army] - feet) * static_cast<float>(kFrameDelta) * dt;
    }
  }

  BareRun run;

 private:
  struct Body {
    int id, army;
    float lift;  // from the feet to the shape's centre
  };
  PhysicsBaseline bare_;
  std::vector<Body> bodies_;
  std::vector<Vec3> pending_;
  Vec3 target_[2];
  double accumulator_ = 0, now_ = 0;
};

PhysicsConfig Tuned() {
  return PhysicsConfig{};
}
PhysicsConfig Stock() {
  PhysicsConfig c;
  c.BulletDefaults = true;
  return c;
}

// Each world is built, run and torn down before the next one is built: stepped in lockstep,
// three crowds' bodies and pairs share the caches and every step reads ~1.6 times slower.
EngineRun RunEngine(const PhysicsConfig& config, int perArmy, bool pushing) {
  EngineCrowd crowd(config, perArmy, pushing);
  for (int f = 0; f < kFrames; ++f) crowd.Frame(f);
  return crowd.run;
}
BareRun RunBare(int perArmy, bool pushing) {
  BareCrowd crowd(Tuned(), perArmy, pushing);
  for (int f = 0; f < kFrames; ++f) crowd.Frame();
  return crowd.run;
}

// Every world runs this many times, the order turned round each time so that a slow spell
// of the machine does not fall on one world only; the median run counts.
constexpr int kRounds = 3;

template <class Run, class Key>
const Run& MedianRun(std::vector<Run>& runs, Key key) {
  std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return key(a) < key(b); });
  return runs[runs.size() / 2];
}

// Pushing or apart, the total of units: our whole frame against the bare step and the tuned
// step against Bullet's stock one, each world stepped alone.
void BM_Crowds(benchmark::State& state) {
  const bool pushing = state.range(0) != 0;
  const int perArmy = static_cast<int>(state.range(1)) / 2;
  EngineRun ours, stock;
  BareRun bare;
  for (auto _ : state) {
    std::vector<EngineRun> tunedRuns, stockRuns;
    std::vector<BareRun> bareRuns;
    for (int r = 0; r < kRounds; ++r) {
      auto tuned = [&] { tunedRuns.push_back(RunEngine(Tuned(), perArmy, pushing)); };
      auto stockWorld = [&] { stockRuns.push_back(RunEngine(Stock(), perArmy, pushing)); };
      auto bareWorld = [&] { bareRuns.push_back(RunBare(perArmy, pushing)); };
      if (r % 2 == 0) {
        tuned();
        stockWorld();
        bareWorld();
      } else {
        bareWorld();
        stockWorld();
        tuned();
      }
    }
    auto step = [](const EngineRun& r) { return r.stats.StepSeconds; };
    ours = MedianRun(tunedRuns, step);
    stock = MedianRun(stockRuns, step);
    bare = MedianRun(bareRuns, [](const BareRun& r) { return r.stepSeconds; });
    state.SetIterationTime(ours.frameSeconds);
  }
  const double steps = static_cast<double>(ours.stats.Steps);
  const double outside = (ours.frameSeconds - ours.stats.StepSeconds) / ours.stats.StepSeconds;
  const double vsStock = ours.stats.StepSeconds / stock.stats.StepSeconds;
  state.counters["frame_ms"] = 1e3 * ours.frameSeconds / kFrames;
  state.counters["step_ms"] = 1e3 * ours.stats.StepSeconds / steps;
  state.counters["stock_step_ms"] = 1e3 * stock.stats.StepSeconds / steps;
  state.counters["bare_step_ms"] = 1e3 * bare.stepSeconds / bare.steps;
  // Everything but Bullet's own step, per unit of that step.
  state.counters["outside_vs_step"] = outside;
  state.counters["frames_vs_bare"] = ours.frameSeconds / bare.stepSeconds;
  state.counters["tuned_vs_stock"] = vsStock;
  state.counters["step_med_ms"] = 1e3 * Percentile(ours.stepTimes, 0.5);
  state.counters["step_p95_ms"] = 1e3 * Percentile(ours.stepTimes, 0.95);
  state.counters["fixed_med_ms"] = 1e3 * Percentile(ours.fixedTimes, 0.5);
  state.counters["fixed_p95_ms"] = 1e3 * Percentile(ours.fixedTimes, 0.95);
  state.counters["frame_med_ms"] = 1e3 * Percentile(ours.frameTimes, 0.5);
  state.counters["frame_p95_ms"] = 1e3 * Percentile(ours.frameTimes, 0.95);
  state.counters["deep_pct"] = 100 * ours.quality.DeepFraction();
  state.counters["deepest_m"] = ours.quality.deepest;
  state.counters["thrown"] = ours.quality.Thrown();
  state.counters["stock_deep_pct"] = 100 * stock.quality.DeepFraction();
  state.counters["stock_thrown"] = stock.quality.Thrown();
  state.counters["peak_manifolds"] = ours.stats.PeakManifolds;
  state.counters["peak_pairs"] = ours.stats.PeakPairs;
  state.counters["stock_peak_manifolds"] = stock.stats.PeakManifolds;
  std::printf(
      "\n%s, %d units + 4 vehicles, %d frames, each world alone, median of %d runs:\n"
      "  our frame %.3f ms; inside Bullet %.3f ms/step (sync %.3f, write-back %.3f, events %.3f)\n"
      "  bare Bullet %.3f ms/step, stock Bullet %.3f ms/step, over %d steps\n"
      "  time outside the step / step = %.2f (goal <= 0.25: %s); all frames / bare steps = %.2f\n"
      "  tuned step / stock step = %.2f (goal <= 0.70: %s)\n"
      "  touching pairs deeper than %.1f m: %.2f %% (goal <= 1 %%: %s), deepest %.3f m; thrown "
      "out: %d (goal none); stock: %.2f %%, thrown %d\n",
      pushing ? "pushing" : "apart", 2 * perArmy, kFrames, kRounds,
      1e3 * ours.frameSeconds / kFrames, 1e3 * ours.stats.StepSeconds / steps,
      1e3 * ours.stats.SyncSeconds / steps, 1e3 * ours.stats.WriteBackSeconds / steps,
      1e3 * ours.stats.EventSeconds / steps, 1e3 * bare.stepSeconds / bare.steps,
      1e3 * stock.stats.StepSeconds / steps, bare.steps, outside,
      outside <= 0.25 ? "met" : "NOT met", ours.frameSeconds / bare.stepSeconds, vsStock,
      vsStock <= 0.70 ? "met" : "NOT met", kDeep, 100 * ours.quality.DeepFraction(),
      ours.quality.DeepFraction() <= 0.01 ? "met" : "NOT met", ours.quality.deepest,
      ours.quality.Thrown(), 100 * stock.quality.DeepFraction(), stock.quality.Thrown());
}
BENCHMARK(BM_Crowds)
    ->ArgNames({"pushing", "units"})
    ->Args({0, 920})
    ->Args({1, 300})
    ->Args({1, 600})
    ->Args({1, 920})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fm

BENCHMARK_MAIN();
