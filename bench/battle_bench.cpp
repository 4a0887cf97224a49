// The peak battle: two armies of infantry (half machine gunners, half RPG men) and four
// vehicles each, lined up facing each other as at the finish and all firing at their finish
// rates, for 10 simulated seconds at 60 frames a second, headless, from the game's real
// templates. Counters: simulated seconds per wall second; the frame time spent outside the
// physics step (Bullet's own stepping), against the step, and how it splits; frame p95 /
// median; live projectiles; blasts per second.
#include <benchmark/benchmark.h>

#include "Ratios.h"
#include "platform/core/ComponentApi.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "BenchParts.h"
#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "camera/FollowTarget.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/services/Services.h"
#include "platform/ui/UiSystem.h"
#include "projectiles/Bullet.h"
#include "projectiles/RPGrocket.h"
#include "units/IArmyUnit.h"
#include "units/SideMarker.h"

namespace fm {
namespace {

using bench::Clock;
using bench::Percentile;
using bench::Seconds;

constexpr double kSimSeconds = 10;
constexpr double kFrameDelta = 1.0 / 60.0;
constexpr float kGap = 14;  // metres between the two lines, along z

class Battlefield {
 public:
  // mortal false: nobody dies, so the load stays at its peak for the whole run.
  Battlefield(int infantry, bool mortal) : engine_(std::make_unique<Engine>(EngineOptions{})) {
    Log::SetStderr(false);
    engine_->AddSystem<AudioSystem>();
    engine_->AddSystem<AnimationSystem>();
    auto& ui = engine_->AddSystem<UiSystem>(*engine_);
    engine_->AddSystem<Services>(*engine_, &ui, ServicesOptions{.Samples = "none"});
    world_ = &PhysicsWorld::Get(*engine_);
    engine_->NewEmptyScene("Battle");
    const Content& content = engine_->GetContent();
    SceneObject& ground = CreateObject("Ground");
    ground.SetLayer(content.LayerIndex("Ground"));
    ground.SetTag("Ground");
    ground.GetTransform().SetPosition(Vec3(0, -0.5f, 0));
    ground.AddComponent<BoxCollider>().Size = Vec3(80, 1, 120);

    SceneObject& p = CreateObject("Player");
    auto& source = p.AddComponent<AudioSource>();
    player_ = &p.AddComponent<PlayerMilitary>();
    player_->audioSource = &source;
    player_->GunShot = AudioClip::Load("shot");
    player_->TankShot = AudioClip::Load("cannon");
    player_->RocketLaunch = AudioClip::Load("rocket");
    player_->Explosion = player_->GrenadeExplosion = AudioClip::Load("explosion");
    SceneObject& r = CreateObject("Rival");
    bot_ = &r.AddComponent<BotMilitary>();
    bot_->Think = false;
    bot_->SpeedZ = 0;

    for (int side = 0; side < 2; ++side) {
      const bool rival = side == 1;
      const Vec3 centre(0, 0, rival ? kGap : 0);
      SceneObject& gather = CreateObject(rival ? "RivalGather" : "Gather");
      gather.GetTransform().SetPosition(centre);
      (rival ? bot_->FollowerSpawnPoint : player_->FollowerSpawnPoint) = &gather.GetTransform();
      SceneObject& air = CreateObject(rival ? "RivalAir" : "Air");
      air.GetTransform().SetPosition(centre + Vec3(0, 6, rival ? 3 : -3));
      const char* pre = rival ? "units/Enemy" : "units/Player";
      const Quat facing = Euler(0, rival ? 180 : 0, 0);
      std::vector<Vec3> places =
          bench::Places(centre + Vec3(0, 0, rival ? 3.0f : -3.0f), infantry, 0.6f, 1.3f);
      for (int i = 0; i < infantry; ++i)
        Add(std::string(pre) + (i % 2 ? "RPG" : "Gunner"), places[static_cast<std::size_t>(i)],
            facing, gather.GetTransform(), rival);
      const float front = rival ? -1.0f : 1.0f;
      Add(std::string(pre) + "Tank", centre + Vec3(-4, 0, front), facing, gather.GetTransform(),
          rival);
      Add(std::string(pre) + "Car", centre + Vec3(4, 0, front), facing, gather.GetTransform(),
          rival);
      Add(std::string(pre) + "Tank", centre + Vec3(-7, 0, front), facing, gather.GetTransform(),
          rival);
      Add(std::string(pre) + "Helicopter", air.GetTransform().Position(), facing,
          air.GetTransform(), rival);
    }
    if (!mortal) {
      for (auto& m : player_->PlayerFollowers) m->GetComponent<IArmyUnit>()->SetHP(1 << 30);
      for (auto& m : bot_->EnemyFollowers) m->GetComponent<IArmyUnit>()->SetHP(1 << 30);
    }
    engine_->Step();  // everything starts
    // The finish: every unit of both lists fights on at its finish rate.
    for (auto& m : player_->PlayerFollowers) m->GetComponent<IArmyUnit>()->OnFinish(true);
    for (auto& m : bot_->EnemyFollowers) m->GetComponent<IArmyUnit>()->OnFinish(true);
    world_->SetTiming(true);
    world_->ResetStats();
  }

  void Add(const std::string& t, Vec3 at, Quat facing, Transform& follow, bool rival) {
    SceneObject* u = Instantiate(engine_->GetContent().GetTemplate(t), at, facing);
    if (auto* f = u->GetComponent<FollowTarget>()) f->TargetToFollow = &follow;
    if (rival)
      bot_->EnemyFollowers.push_back(&u->AddComponent<Enemy>());
    else
      player_->PlayerFollowers.push_back(&u->AddComponent<Ally>());
  }

  struct Result {
    double wall = 0, physicsStep = 0, physicsOther = 0, frames = 0;
    std::vector<double> frameTimes;
    double projectiles = 0;  // summed over samples
    int samples = 0;
    std::set<const void*> blasts;
    int playerLeft = 0, rivalLeft = 0;
  };

  Result Run() {
    Result r;
    const int frames = static_cast<int>(std::lround(kSimSeconds / kFrameDelta));
    for (int f = 0; f < frames; ++f) {
      const PhysicsStats before = world_->Stats();
      auto t0 = Clock::now();
      engine_->Step();
      const double frame = Seconds(Clock::now() - t0);
      r.wall += frame;
      r.frameTimes.push_back(frame);
      const PhysicsStats& after = world_->Stats();
      r.physicsStep += after.StepSeconds - before.StepSeconds;
      r.physicsOther += (after.SyncSeconds - before.SyncSeconds) +
                        (after.WriteBackSeconds - before.WriteBackSeconds) +
                        (after.EventSeconds - before.EventSeconds);
      if (f % 6 == 0) Sample(r);  // outside the timed part
    }
    r.frames = frames;
    r.playerLeft = static_cast<int>(player_->PlayerFollowers.size());
    r.rivalLeft = static_cast<int>(bot_->EnemyFollowers.size());
    return r;
  }

 private:
  void Sample(Result& r) {
    int live = 0;
    engine_->GetScene().ForEachObject([&](SceneObject& o) {
      if (!o.ActiveSelf()) return;  // a rocket that went off waits unseen for its end
      if (o.GetComponent<Bullet>() || o.GetComponent<RPGrocket>()) ++live;
      if (o.Name() == "RocketExplosion") r.blasts.insert(&o);  // lives 0.9 s: seen once at least
    });
    r.projectiles += live;
    ++r.samples;
  }

  std::unique_ptr<Engine> engine_;
  PhysicsWorld* world_ = nullptr;
  PlayerMilitary* player_ = nullptr;
  BotMilitary* bot_ = nullptr;
};

void BM_PeakBattle(benchmark::State& state) {
  const int infantry = static_cast<int>(state.range(0));
  Battlefield::Result r;
  // Built outside the timing.
  auto field = std::make_unique<Battlefield>(infantry, state.range(1) != 0);
  for (auto _ : state) r = field->Run();
  const double median = Percentile(r.frameTimes, 0.5), p95 = Percentile(r.frameTimes, 0.95);
  state.counters["sim_s_per_wall_s"] = kSimSeconds / r.wall;
  state.counters["outside_step_per_step"] = (r.wall - r.physicsStep) / r.physicsStep;
  // Of that: the physics world's own sync, write-back and contact delivery (game callbacks
  // included), and everything else in the frame (updates, shots, effects, destructions).
  state.counters["physics_sync_events_per_step"] = r.physicsOther / r.physicsStep;
  state.counters["rest_per_step"] = (r.wall - r.physicsStep - r.physicsOther) / r.physicsStep;
  state.counters["frame_p95_per_median"] = p95 / median;
  state.counters["frame_median_ms"] = median * 1000;
  state.counters["live_projectiles"] = r.samples ? r.projectiles / r.samples : 0;
  state.counters["blasts_per_s"] = static_cast<double>(r.blasts.size()) / kSimSeconds;
  state.counters["units_left"] = r.playerLeft + r.rivalLeft;
}
// mortal 0: the peak held for 10 s (nobody dies); mortal 1: the same battle fought out.
BENCHMARK(BM_PeakBattle)
    ->ArgNames({"infantry_per_side", "mortal"})
    ->Args({460, 0})
    ->Args({150, 0})
    ->Args({460, 1})
    ->Args({150, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace fm

BENCHMARK_MAIN();
