// Drawing, in a 540 x 960 window. Needs a display: run it under xvfb-run -a.
//
// The game, composed as `frontmarch` composes it, plays level 12 (the autopilot steering) to
// its finish, where both armies stand lined up, and that frame is drawn again and again:
//   BM_FinishFrame   the frame on the path the renderer chose, in turns with the same window
//                    and HUD without the scene (clear, HUD, swap);
//   BM_FinishPaths   the frame on each path (MSAA 0 or 4, plain or full shading), in turns;
//   BM_DrawList      the game's own frames of the fight there (drawing off), in turns with
//                    building the draw list of the same frame.
// Then BM_DemoUnits: the render demo topped up to 230, 460 and 920 units, drawn; its draw calls
// must not grow with the units. What is compared is measured in turns, so that both sides see
// the same load on the machine, and a ratio is the median of the turns' ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchParts.h"
#include "app/ComposeGame.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/input/Touch.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/script/ScriptRunner.h"

namespace fm {
namespace {

using bench::Clock;
using bench::Percentile;
using bench::Ratios;
using bench::Seconds;
using bench::Verdict;

constexpr int kTurns = 150;        // frames of each side, in turns
constexpr int kWarmUp = 5;         // untimed frames of each side first
constexpr int kFightFrames = 120;  // 2 s of the fight at the finish
constexpr int kDemoUnits[] = {230, 460, 920};

// The run-up: level 12 started as a player would, the autopilot steering, to its finish line,
// then a second for the armies to line up.
constexpr const char* kRunUp = R"([
  {"until": "scene:Frontmarch_B", "timeout": 2}, {"frames": 1},
  {"store": {"level": 12}}, {"call": "UI.RestartLevel"}, {"frames": 2},
  {"autopilot": true}, {"until": "finish", "timeout": 180}, {"frames": 60}
])";

bool IsDemoUnit(const std::string& name) {
  return name.rfind("Soldier", 0) == 0 || name.rfind("RivalSoldier", 0) == 0 || name == "Runner" ||
         name == "RivalRunner" || name == "RivalTank" || name == "Helicopter";
}

class Stage {
 public:
  // False (with the reason printed) without a display.
  bool Open() {
    Log::SetStderr(false);
    engine_ = std::make_unique<Engine>();
    runner_ = std::make_unique<ScriptRunner>(*engine_, touches_);
    GameSetup setup;
    setup.Scene = "Start";
    setup.Services.Samples = "none";
    setup.Services.Scripted = true;
    setup.Render.Window = true;
    setup.Render.Vsync = false;  // measure the work, not the display
    if (const char* msaa = std::getenv("FM_BENCH_MSAA")) setup.Render.Msaa = std::atoi(msaa);
    setup.Render.Title = "render_bench";
    try {
      renderer_ = &ComposeGame(*engine_, setup, *runner_);
    } catch (const std::exception& e) {
      std::printf("render_bench skipped: %s (run it under xvfb-run -a)\n", e.what());
      return false;
    }
    chosen_ = renderer_->Path();
    std::printf("drawing to: %s (%s path)\n", renderer_->DeviceDescription().c_str(),
                chosen_.Software ? "software" : "hardware");
    return true;
  }

  // The frame of level 12's finish, drawing on, on the chosen path.
  void AtFinish() {
    if (at_ != At::Finish) {
      renderer_->SetDrawingEnabled(false);  // the run-up needn't be drawn
      engine_->LoadSceneNow("Start");
      runner_->Load(Content::ParseJson(kRunUp, "render_bench run-up"), "render_bench run-up");
      if (runner_->Run() != 0) std::printf("render_bench: the run-up timed out\n");
      renderer_->SetDrawingEnabled(true);
      at_ = At::Finish;
    }
    ChosenPath();
  }

  // The render demo with `units` units: soldiers added as needed, those beyond switched off.
  void Demo(int units) {
    if (at_ != At::Demo) {
      engine_->LoadSceneNow("RenderDemo");
      engine_->Step();  // repeaters lay out their copies
      demo_.clear();
      engine_->GetScene().ForEachObject([&](SceneObject& o) {
        if (IsDemoUnit(o.Name())) demo_.push_back(&o);
      });
      at_ = At::Demo;
    }
    Template blue = engine_->GetContent().GetTemplate("render/Soldier");
    Template red = engine_->GetContent().GetTemplate("render/RivalSoldier");
    Transform* army = &FindObject("Army")->GetTransform();
    Transform* rival = &FindObject("RivalArmy")->GetTransform();
    for (int i = static_cast<int>(demo_.size()); i < units; ++i) {
      const bool ours = i % 2 == 0;
      Transform* parent = ours ? army : rival;
      const int k = i / 2 + 60;  // outside the demo's own disc
      const float r = 0.36f * std::sqrt(static_cast<float>(k)),
                  a = static_cast<float>(k) * 2.39996f;
      Vec3 at = parent->Position() + Vec3(r * std::sin(a) * 0.5f, 0, -r * std::abs(std::cos(a)));
      demo_.push_back(Instantiate(ours ? blue : red, at, kIdentity, parent));
    }
    for (std::size_t i = 0; i < demo_.size(); ++i) demo_[i]->SetActive(static_cast<int>(i) < units);
    engine_->Step();
    ChosenPath();
  }

  // Draws the current state again (no game frame runs) and swaps: seconds taken.
  double Draw() {
    auto t0 = Clock::now();
    renderer_->EndFrame(*engine_);
    return Seconds(Clock::now() - t0);
  }
  // One game frame with drawing off: seconds taken.
  double Step() {
    renderer_->SetDrawingEnabled(false);
    auto t0 = Clock::now();
    engine_->Step();
    const double s = Seconds(Clock::now() - t0);
    renderer_->SetDrawingEnabled(true);
    at_ = At::Played;  // the finish frame has moved on
    return s;
  }
  Renderer& Draws() { return *renderer_; }
  Engine& Game() { return *engine_; }
  void ChosenPath() { renderer_->SetPath(chosen_); }

 private:
  enum class At { None, Finish, Played, Demo };
  std::unique_ptr<Engine> engine_;
  ScriptedTouchSource touches_;
  std::unique_ptr<ScriptRunner> runner_;
  Renderer* renderer_ = nullptr;
  RenderPath chosen_;
  std::vector<SceneObject*> demo_;
  At at_ = At::None;
};
Stage* gStage = nullptr;

void DrawCounters(benchmark::State& state, const RenderStats& st) {
  state.counters["instances"] = static_cast<double>(st.Instances + st.Culled);
  state.counters["unseen"] = static_cast<double>(st.Culled);
  state.counters["scene_draws"] = st.SceneDrawCalls;
  state.counters["mesh_material_pairs"] = st.Batches;
  state.counters["ui_draws"] = st.OverlayDrawCalls;
}

// Each side once a turn, after the untimed warm-up: the turns' times by side.
std::vector<std::vector<double>> InTurns(const std::vector<std::function<double()>>& sides) {
  return bench::InTurns(sides, kTurns, kWarmUp);
}

double Ms(const std::vector<double>& v, double q = 0.5) {
  return 1e3 * Percentile(v, q);
}

// The finish frame against the same window without the scene: clear, HUD and swap.
void BM_FinishFrame(benchmark::State& state) {
  Stage& s = *gStage;
  s.AtFinish();
  RenderStats frame;
  for (auto _ : state) {
    auto times = InTurns({[&] { return s.Draw(); },
                          [&] {
                            s.Draws().SetSceneDrawn(false);
                            const double t = s.Draw();
                            s.Draws().SetSceneDrawn(true);
                            return t;
                          }});
    s.Draw();
    frame = s.Draws().LastStats();
    const auto ratios = Ratios(times[0], times[1]);
    const double ratio = Percentile(ratios, 0.5);
    state.SetIterationTime(Percentile(times[0], 0.5));
    state.counters["frame_ms"] = Ms(times[0]);
    state.counters["empty_ms"] = Ms(times[1]);
    state.counters["frame_per_empty_frame"] = ratio;
    state.counters["ratio_p10"] = Percentile(ratios, 0.1);
    state.counters["ratio_p90"] = Percentile(ratios, 0.9);
    std::printf(
        "\nthe level-12 finish (%zu instances, %zu unseen) against clear + HUD + swap, %d turns:\n"
        "  median %.2f ms against %.2f ms; frame_per_empty_frame %.2f (p10 %.2f, p90 %.2f; "
        "goal <= 3: %s)\n",
        frame.Instances + frame.Culled, frame.Culled, kTurns, Ms(times[0]), Ms(times[1]), ratio,
        Percentile(ratios, 0.1), Percentile(ratios, 0.9), Verdict(ratio <= 3));
  }
  DrawCounters(state, frame);
  state.counters["msaa"] = s.Draws().Path().Msaa;
}
BENCHMARK(BM_FinishFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same frame on the software path and with each of its choices undone, and on the
// hardware path: what MSAA, the full shading and the fine meshes cost on this renderer.
void BM_FinishPaths(benchmark::State& state) {
  Stage& s = *gStage;
  s.AtFinish();
  auto path = [](int msaa, bool cheapShading, bool coarse) {
    RenderPath p;
    p.Msaa = msaa;
    p.PlainShading = cheapShading;
    p.CoarseMeshes = coarse;
    return p;
  };
  const struct {
    RenderPath path;
    const char* name;
  } paths[] = {{path(0, true, true), "software"},
               {path(0, false, true), "full_shading"},
               {path(0, true, false), "fine_meshes"},
               {path(4, true, true), "msaa4"},
               {path(4, false, false), "hardware"}};
  for (auto _ : state) {
    std::vector<std::function<double()>> sides;
    for (const auto& p : paths)
      sides.push_back([&s, p] {
        s.Draws().SetPath(p.path);
        return s.Draw();
      });
    auto times = InTurns(sides);
    // FM_BENCH_SHOTS=DIR: each path's frame as DIR/finish-<path>.png, for a look.
    if (const char* dir = std::getenv("FM_BENCH_SHOTS"))
      for (const auto& p : paths) {
        s.Draws().SetPath(p.path);
        if (std::string err =
                s.Draws().SaveScreenshot(std::string(dir) + "/finish-" + p.name + ".png");
            !err.empty())
          std::fprintf(stderr, "FM_BENCH_SHOTS: %s\n", err.c_str());
      }
    s.ChosenPath();
    state.SetIterationTime(Percentile(times[0], 0.5));
    for (std::size_t i = 0; i < std::size(paths); ++i)
      state.counters[std::string(paths[i].name) + "_ms"] = Ms(times[i]);
    const char* names[] = {"", "plain_per_full_shading", "coarse_per_fine_meshes",
                           "msaa_off_per_msaa4", "software_per_hardware_path"};
    std::printf("the finish frame on each path, %d turns:", kTurns);
    for (std::size_t i = 0; i < std::size(paths); ++i)
      std::printf(" %s %.2f ms%s", paths[i].name, Ms(times[i]),
                  i + 1 < std::size(paths) ? "," : "\n");
    for (std::size_t i = 1; i < std::size(paths); ++i) {
      const double r = Percentile(Ratios(times[0], times[i]), 0.5);
      state.counters[names[i]] = r;
      std::printf("  %s %.2f", names[i], r);
    }
    std::printf(" (the software path's time over each, medians of the turns)\n");
  }
}
BENCHMARK(BM_FinishPaths)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The CPU side of drawing against the game's own frame: each of 2 s of the fight at the finish
// (physics, updates, UI; drawing off), and the draw list of that frame built after it.
void BM_DrawList(benchmark::State& state) {
  Stage& s = *gStage;
  s.AtFinish();
  DrawList list;
  std::vector<double> frames, builds;
  std::size_t instances = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFightFrames; ++f) {
      frames.push_back(s.Step());
      const DrawView seen =
          MakeDrawView(Camera::Main()->CurrentView(), s.Game().GetScene().Settings());
      auto t0 = Clock::now();
      list.Build(s.Game().GetScene(), seen);
      builds.push_back(Seconds(Clock::now() - t0));
      benchmark::DoNotOptimize(list.InstanceCount());
      instances = std::max(instances, list.InstanceCount() + list.CulledCount());
    }
    state.SetIterationTime(Percentile(builds, 0.5));
  }
  // Of the totals: frames with and without a physics step differ several times over, while
  // every build does the same work.
  double built = 0, played = 0;
  for (double b : builds) built += b;
  for (double f : frames) played += f;
  const double ratio = built / played;
  state.counters["game_frame_ms"] = 1e3 * played / static_cast<double>(frames.size());
  state.counters["drawlist_ms"] = 1e3 * built / static_cast<double>(builds.size());
  state.counters["drawlist_per_game_frame"] = ratio;
  state.counters["instances"] = static_cast<double>(instances);
  std::printf(
      "building the draw list (up to %zu instances) against the game's frame, %d frames of the "
      "fight:\n  mean %.3f ms against %.3f ms; drawlist_per_game_frame %.2f (of the totals; goal "
      "<= 1: %s)\n",
      instances, kFightFrames, 1e3 * built / static_cast<double>(builds.size()),
      1e3 * played / static_cast<double>(frames.size()), ratio, Verdict(ratio <= 1));
}
BENCHMARK(BM_DrawList)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

std::map<int, RenderStats> gDemoStats;  // by unit count

void BM_DemoUnits(benchmark::State& state) {
  Stage& s = *gStage;
  const int units = static_cast<int>(state.range(0));
  s.Demo(units);
  for (int w = 0; w < kWarmUp; ++w) s.Draw();
  for (auto _ : state) state.SetIterationTime(s.Draw());
  const RenderStats& st = s.Draws().LastStats();
  DrawCounters(state, st);
  state.counters["units"] = units;
  gDemoStats[units] = st;
}
BENCHMARK(BM_DemoUnits)
    ->ArgName("units")
    ->Arg(kDemoUnits[0])
    ->Arg(kDemoUnits[1])
    ->Arg(kDemoUnits[2])
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fm

int main(int argc, char** argv) {
  fm::Stage stage;
  if (!stage.Open()) return 0;
  fm::gStage = &stage;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (fm::gDemoStats.size() == std::size(fm::kDemoUnits)) {
    std::printf("\nscene draw calls by units:");
    int first = -1, most = 0;
    for (const auto& [units, st] : fm::gDemoStats) {
      std::printf(" %d: %d (%zu instances);", units, st.SceneDrawCalls, st.Instances + st.Culled);
      if (first < 0) first = st.SceneDrawCalls;
      most = std::max(most, st.SceneDrawCalls);
    }
    std::printf(" goal flat as units grow: %s\n", fm::bench::Verdict(most <= first));
  }
  benchmark::Shutdown();
  fm::gStage = nullptr;
  return 0;
}
