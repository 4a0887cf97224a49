// The battle at the finish, headless at 60 frames a second, from the game's real templates:
// two armies of infantry (half machine gunners, half RPG men) and four vehicles each, lined up
// facing each other.
//   BM_PeakBattle/infantry_per_side:N  both armies firing at their finish rates, nobody dying,
//     so the load stays at its peak; every size is measured in turns with the others (each
//     turn builds each size's field afresh, runs 2 s untimed for the shots to fill the air and
//     times 2 s). Counters: us_per_unit_frame (the turn's median frame / units on the field)
//     and per_unit_vs_25 (that over the same turn's figure at 25 a side), the frame time spent
//     outside the physics step (Bullet's own stepping) against the step and how it splits,
//     frame p95 / median, live projectiles, blasts per second.
//   BM_StandingVsMarching  the same armies not firing: standing at the finish against
//     marching after their gathering points at the run speed, in turns, each side timed for
//     4 s: the marching side after 3 s untimed, the standing one once it rests (95 % of its
//     infantry asleep, or 50 s). Counters: standing_per_marching (of the turns' median
//     frames), both median frames, the share of infantry asleep at the end of each,
//     standing_settle_s (the untimed seconds the standing side took to rest).
//   BM_FoughtOut/infantry_per_side:N  the peak battle fought out for 10 s, once.
// It ends with a line per goal, met or not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BenchParts.h"
#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "camera/FollowTarget.h"
#include "hud/UI.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/services/Services.h"
#include "platform/ui/UiSystem.h"
#include "projectiles/Bullet.h"
#include "projectiles/RPGrocket.h"
#include "units/Car.h"
#include "units/Helicopter.h"
#include "units/IArmyUnit.h"
#include "units/Infantry.h"
#include "units/SideMarker.h"
#include "units/Tank.h"

namespace fm {
namespace {

using bench::Clock;
using bench::CountSpread;
using bench::InTurns;
using bench::Percentile;
using bench::Ratios;
using bench::Seconds;
using bench::Spread;
using bench::SpreadOf;

constexpr double kFrameDelta = 1.0 / 60.0;
constexpr float kGap = 14;  // metres between the two lines, along z
constexpr int kSizes[] = {25, 50, 100, 150, 230, 300, 460, 600};
constexpr int kGoalSize = 460;
constexpr int kPeakTurns = 5;
constexpr int kStillTurns = 8;
constexpr int kLeadFrames = 120;    // untimed: the shots fill the air
constexpr int kSettleFrames = 180;  // untimed: the armies gather, or get going
// Standing armies are timed once they rest: untimed frames until this share of the infantry
// sleeps (a packed army settles in 7-20 s), at most kMaxRestFrames.
constexpr double kRestShare = 0.95;
constexpr int kMaxRestFrames = 3000;
constexpr int kTimedFrames = 120;
constexpr int kStillTimedFrames = 240;
constexpr int kFoughtFrames = 600;
constexpr double kOutsideGoal = 0.25, kStillGoal = 0.25;

enum class Mode {
  Fight,      // firing at the finish rates, nobody dies
  FoughtOut,  // firing at the finish rates, to the death
  Standing,   // not firing, at the finish
  Marching,   // not firing, running after their gathering points
};

// A unit that never fires: its timer never runs out.
void HoldFire(SceneObject& u) {
  constexpr float kNever = std::numeric_limits<float>::max();
  if (auto* i = u.GetComponent<Infantry>()) i->timer = kNever;
  if (auto* t = u.GetComponent<Tank>()) t->timer = kNever;
  if (auto* c = u.GetComponent<Car>()) c->timer = kNever;
  if (auto* h = u.GetComponent<Helicopter>()) h->timer = kNever;
}

// What a stretch of frames cost and saw.
struct Result {
  double wall = 0, physicsStep = 0, physicsOther = 0, updates = 0, end = 0;
  int frames = 0, units = 0;
  std::vector<double> frameTimes;
  double projectiles = 0;  // summed over samples
  int samples = 0;
  std::set<const void*> blasts;  // of one field: addresses come round again in the next
  std::size_t blastsSeen = 0;
  int playerLeft = 0, rivalLeft = 0;
  double asleep = 0;  // share of the infantry's bodies asleep at the end
  double settle = 0;  // untimed game seconds before the timed frames

  // The median frame: a machine busy with others stretches some frames, not the median.
  double MedianFrame() const { return Percentile(frameTimes, 0.5); }
  double Asleep() const { return asleep; }
  double Settle() const { return settle; }
  double UsPerUnitFrame() const { return 1e6 * MedianFrame() / units; }
  double OutsidePerStep() const { return (wall - physicsStep) / physicsStep; }
};

class Battlefield {
 public:
  Battlefield(int infantry, Mode mode) : engine_(std::make_unique<Engine>(EngineOptions{})) {
    Log::SetStderr(false);
    engine_->AddSystem<AudioSystem>();
    engine_->AddSystem<AnimationSystem>();
    auto& ui = engine_->AddSystem<UiSystem>(*engine_);
    ServicesOptions services;
    services.Samples = "none";
    engine_->AddSystem<Services>(*engine_, &ui, services);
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

    const bool firing = mode == Mode::Fight || mode == Mode::FoughtOut;
    for (int side = 0; side < 2; ++side) {
      const bool rival = side == 1;
      const Vec3 centre(0, 0, rival ? kGap : 0);
      SceneObject& gather = CreateObject(rival ? "RivalGather" : "Gather");
      gather.GetTransform().SetPosition(centre);
      (rival ? bot_->FollowerSpawnPoint : player_->FollowerSpawnPoint) = &gather.GetTransform();
      SceneObject& air = CreateObject(rival ? "RivalAir" : "Air");
      air.GetTransform().SetPosition(centre + Vec3(0, 6, rival ? 3 : -3));
      if (mode == Mode::Marching)
        for (SceneObject* o : {&gather, &air})
          o->AddComponent<bench::March>().Speed = [](double) { return UI::kRunSpeed; };
      const char* pre = rival ? "units/Enemy" : "units/Player";
      const Quat facing = Euler(0, rival ? 180 : 0, 0);
      std::vector<Vec3> places =
          bench::Places(centre + Vec3(0, 0, rival ? 3.0f : -3.0f), infantry, 0.6f, 1.3f);
      for (int i = 0; i < infantry; ++i)
        Add(std::string(pre) + (i % 2 ? "RPG" : "Gunner"), places[static_cast<std::size_t>(i)],
            facing, gather.GetTransform(), rival, firing);
      const float front = rival ? -1.0f : 1.0f;
      Add(std::string(pre) + "Tank", centre + Vec3(-4, 0, front), facing, gather.GetTransform(),
          rival, firing);
      Add(std::string(pre) + "Car", centre + Vec3(4, 0, front), facing, gather.GetTransform(),
          rival, firing);
      Add(std::string(pre) + "Tank", centre + Vec3(-7, 0, front), facing, gather.GetTransform(),
          rival, firing);
      Add(std::string(pre) + "Helicopter", air.GetTransform().Position(), facing,
          air.GetTransform(), rival, firing);
    }
    units_ = static_cast<int>(player_->PlayerFollowers.size() + bot_->EnemyFollowers.size());
    if (mode != Mode::FoughtOut) {
      for (auto& m : player_->PlayerFollowers) m->GetComponent<IArmyUnit>()->SetHP(1 << 30);
      for (auto& m : bot_->EnemyFollowers) m->GetComponent<IArmyUnit>()->SetHP(1 << 30);
    }
    engine_->Step();  // everything starts
    // The finish: every unit of both lists fights on at its finish rate, or stands.
    if (mode != Mode::Marching) {
      for (auto& m : player_->PlayerFollowers) m->GetComponent<IArmyUnit>()->OnFinish(true);
      for (auto& m : bot_->EnemyFollowers) m->GetComponent<IArmyUnit>()->OnFinish(true);
    }
    world_->SetTiming(true);
  }

  void Add(const std::string& t, Vec3 at, Quat facing, Transform& follow, bool rival, bool firing) {
    SceneObject* u = Instantiate(engine_->GetContent().GetTemplate(t), at, facing);
    if (auto* f = u->GetComponent<FollowTarget>()) f->TargetToFollow = &follow;
    if (!firing) HoldFire(*u);  // before its first frame: not one shot
    if (rival)
      bot_->EnemyFollowers.push_back(&u->AddComponent<Enemy>());
    else
      player_->PlayerFollowers.push_back(&u->AddComponent<Ally>());
  }

  // Frames run with nothing measured.
  void Lead(int frames) {
    for (int f = 0; f < frames; ++f) engine_->Step();
    led_ += frames;
  }

  // Untimed frames until the share of the infantry asleep reaches `share`, or `most` frames.
  void LeadUntilAsleep(double share, int most) {
    for (int f = 0; f < most && AsleepShare() < share; f += 30) Lead(30);
  }

  // The share of the infantry's bodies asleep.
  double AsleepShare() {
    int bodies = 0, asleep = 0;
    engine_->GetScene().ForEachObject([&](SceneObject& o) {
      if (!o.GetComponent<Infantry>()) return;
      if (auto* b = o.GetComponent<RigidBody>()) {
        ++bodies;
        asleep += b->IsSleeping();
      }
    });
    return bodies ? static_cast<double>(asleep) / bodies : 0;
  }

  Result Run(int frames) {
    Result r;
    r.units = units_;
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
      r.updates += engine_->LastPhaseTimes().Update;
      r.end += engine_->LastPhaseTimes().End;
      if (f % 6 == 0) Sample(r);  // outside the timed part
    }
    r.frames = frames;
    r.blastsSeen = r.blasts.size();
    r.playerLeft = static_cast<int>(player_->PlayerFollowers.size());
    r.rivalLeft = static_cast<int>(bot_->EnemyFollowers.size());
    r.asleep = AsleepShare();
    r.settle = led_ * kFrameDelta;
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
  int units_ = 0;
  int led_ = 0;  // untimed frames so far
};

// Every size's turns, run once, when the first size is asked for.
std::map<int, std::vector<Result>>& PeakTurns() {
  static std::map<int, std::vector<Result>> turns;
  if (!turns.empty()) return turns;
  std::vector<std::function<Result()>> sides;
  for (int n : kSizes)
    sides.push_back([n] {
      Battlefield field(n, Mode::Fight);
      field.Lead(kLeadFrames);
      return field.Run(kTimedFrames);
    });
  auto bySide = InTurns<Result>(sides, kPeakTurns, /*warmUp=*/1);  // the first builds run cold
  for (std::size_t i = 0; i < std::size(kSizes); ++i) turns[kSizes[i]] = std::move(bySide[i]);
  return turns;
}

std::vector<double> Each(const std::vector<Result>& turns, double (Result::*f)() const) {
  std::vector<double> v;
  for (const auto& r : turns) v.push_back((r.*f)());
  return v;
}

// Pools the frames of several turns: the shares and percentiles of all of them.
Result Pooled(const std::vector<Result>& turns) {
  Result p;
  for (const auto& r : turns) {
    p.wall += r.wall;
    p.physicsStep += r.physicsStep;
    p.physicsOther += r.physicsOther;
    p.updates += r.updates;
    p.end += r.end;
    p.frames += r.frames;
    p.units = r.units;
    p.frameTimes.insert(p.frameTimes.end(), r.frameTimes.begin(), r.frameTimes.end());
    p.projectiles += r.projectiles;
    p.samples += r.samples;
    p.blastsSeen += r.blastsSeen;
    p.playerLeft += r.playerLeft;
    p.rivalLeft += r.rivalLeft;
  }
  return p;
}

void FrameCounters(benchmark::State& state, const Result& r) {
  const double median = Percentile(r.frameTimes, 0.5), p95 = Percentile(r.frameTimes, 0.95);
  const double simSeconds = r.frames * kFrameDelta;
  state.counters["sim_s_per_wall_s"] = simSeconds / r.wall;
  // Of the time outside the step: the physics world's own sync, write-back and contact
  // delivery (game callbacks included), and the rest of the frame; of that, the updates
  // (starts, updates, invocations, routines, animation, late updates) and the frame's end
  // (destructions, systems' end of frame).
  state.counters["physics_sync_events_per_step"] = r.physicsOther / r.physicsStep;
  state.counters["rest_per_step"] = (r.wall - r.physicsStep - r.physicsOther) / r.physicsStep;
  state.counters["updates_per_step"] = r.updates / r.physicsStep;
  state.counters["end_per_step"] = r.end / r.physicsStep;
  state.counters["frame_p95_per_median"] = p95 / median;
  state.counters["frame_median_ms"] = median * 1000;
  state.counters["live_projectiles"] = r.samples ? r.projectiles / r.samples : 0;
  state.counters["blasts_per_s"] = static_cast<double>(r.blastsSeen) / simSeconds;
  state.counters["units"] = r.units;
}

void BM_PeakBattle(benchmark::State& state) {
  const int infantry = static_cast<int>(state.range(0));
  const auto& all = PeakTurns();
  const std::vector<Result>& turns = all.at(infantry);
  for (auto _ : state) state.SetIterationTime(Pooled(turns).wall / kPeakTurns);
  const Spread perUnit = SpreadOf(Each(turns, &Result::UsPerUnitFrame));
  const Spread vsSmallest = SpreadOf(Ratios(Each(turns, &Result::UsPerUnitFrame),
                                            Each(all.at(kSizes[0]), &Result::UsPerUnitFrame)));
  const Spread outside = SpreadOf(Each(turns, &Result::OutsidePerStep));
  CountSpread(state, "us_per_unit_frame", perUnit);
  CountSpread(state, "per_unit_vs_25", vsSmallest);
  CountSpread(state, "outside_step_per_step", outside);
  FrameCounters(state, Pooled(turns));
  if (infantry == kGoalSize)
    bench::AddGoal("outside_step_per_step, peak battle at " + std::to_string(infantry) + " a side",
                   outside, kPeakTurns, kOutsideGoal);
}
BENCHMARK(BM_PeakBattle)
    ->ArgName("infantry_per_side")
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->Arg(kSizes[3])
    ->Arg(kSizes[4])
    ->Arg(kSizes[5])
    ->Arg(kSizes[6])
    ->Arg(kSizes[7])
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_StandingVsMarching(benchmark::State& state) {
  const int infantry = static_cast<int>(state.range(0));
  auto side = [infantry](Mode mode) {
    return [infantry, mode] {
      Battlefield field(infantry, mode);
      field.Lead(kSettleFrames);
      if (mode == Mode::Standing) field.LeadUntilAsleep(kRestShare, kMaxRestFrames);
      return field.Run(kStillTimedFrames);
    };
  };
  std::vector<std::vector<Result>> turns;
  for (auto _ : state) {
    turns = InTurns<Result>({side(Mode::Standing), side(Mode::Marching)}, kStillTurns, 1);
    state.SetIterationTime(Pooled(turns[0]).wall / kStillTurns);
  }
  const Spread ratio =
      SpreadOf(Ratios(Each(turns[0], &Result::MedianFrame), Each(turns[1], &Result::MedianFrame)));
  CountSpread(state, "standing_per_marching", ratio);
  const Result s = Pooled(turns[0]), m = Pooled(turns[1]);
  state.counters["standing_frame_ms"] = 1e3 * s.MedianFrame();
  state.counters["marching_frame_ms"] = 1e3 * m.MedianFrame();
  state.counters["standing_us_per_unit_frame"] = s.UsPerUnitFrame();
  state.counters["marching_us_per_unit_frame"] = m.UsPerUnitFrame();
  state.counters["standing_asleep"] = Percentile(Each(turns[0], &Result::Asleep), 0.5);
  state.counters["marching_asleep"] = Percentile(Each(turns[1], &Result::Asleep), 0.5);
  state.counters["standing_settle_s"] = Percentile(Each(turns[0], &Result::Settle), 0.5);
  state.counters["units"] = s.units;
  bench::AddGoal("standing_per_marching at " + std::to_string(infantry) + " a side, not firing",
                 ratio, kStillTurns, kStillGoal);
}
BENCHMARK(BM_StandingVsMarching)
    ->ArgName("infantry_per_side")
    ->Arg(kGoalSize)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FoughtOut(benchmark::State& state) {
  const int infantry = static_cast<int>(state.range(0));
  Result r;
  auto field = std::make_unique<Battlefield>(infantry, Mode::FoughtOut);  // built untimed
  for (auto _ : state) {
    r = field->Run(kFoughtFrames);
    state.SetIterationTime(r.wall);
  }
  FrameCounters(state, r);
  state.counters["outside_step_per_step"] = r.OutsidePerStep();
  state.counters["units_left"] = r.playerLeft + r.rivalLeft;
}
BENCHMARK(BM_FoughtOut)
    ->ArgName("infantry_per_side")
    ->Arg(460)
    ->Arg(150)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fm

int main(int argc, char** argv) {
  return fm::bench::RunWithGoalLines(argc, argv);
}
