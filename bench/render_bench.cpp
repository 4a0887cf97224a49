// A frame of the render demo with 920 units, drawn in a 540 x 960 window, against the same
// frame with drawing switched off. Needs a display: run it under xvfb-run -a.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Ratios.h"
#include "platform/core/Engine.h"
#include "platform/render/Renderer.h"

namespace fm {
namespace {

constexpr int kUnits = 920;

struct Stage {
  std::unique_ptr<Engine> Game;
  Renderer* Draw = nullptr;
  int Units = 0;
};
Stage* gStage = nullptr;

bool IsUnit(const std::string& name) {
  return name.rfind("Soldier", 0) == 0 || name.rfind("RivalSoldier", 0) == 0 || name == "Runner" ||
         name == "RivalRunner" || name == "RivalTank" || name == "Helicopter";
}

// The demo's tracks, armies and props, topped up with soldiers to kUnits units.
bool Build(Stage& s) {
  Log::SetStderr(false);
  s.Game = std::make_unique<Engine>();
  RendererOptions o;
  o.Window = true;
  o.Vsync = false;  // measure the work, not the display
  if (const char* samples = std::getenv("FM_BENCH_SAMPLES")) o.Samples = std::atoi(samples);
  try {
    s.Draw = &s.Game->AddSystem<Renderer>(o);
  } catch (const std::exception& e) {
    std::printf("render_bench skipped: %s (run it under xvfb-run -a)\n", e.what());
    return false;
  }
  std::printf("drawing to: %s\n", s.Draw->DeviceDescription().c_str());
  s.Draw->SetStatsVisible(true);  // some UI text, as the HUD would draw
  s.Game->LoadSceneNow("RenderDemo");
  s.Game->Step();  // repeaters lay out their copies
  s.Game->GetScene().ForEachObject([&](SceneObject& o) { s.Units += IsUnit(o.Name()); });
  Template blue = s.Game->GetContent().GetTemplate("render/Soldier");
  Template red = s.Game->GetContent().GetTemplate("render/RivalSoldier");
  Transform* army = &FindObject("Army")->GetTransform();
  Transform* rival = &FindObject("RivalArmy")->GetTransform();
  for (int i = 0; s.Units < kUnits; ++i, ++s.Units) {
    bool ours = i % 2 == 0;
    Transform* parent = ours ? army : rival;
    int k = i / 2 + 60;  // outside the demo's own disc
    float r = 0.36f * std::sqrt(static_cast<float>(k)), a = static_cast<float>(k) * 2.39996f;
    Vec3 at = parent->Position() + Vec3(r * std::sin(a) * 0.5f, 0, -r * std::abs(std::cos(a)));
    Instantiate(ours ? blue : red, at, kIdentity, parent);
  }
  s.Game->Step();
  return true;
}

void BM_FrameDrawn(benchmark::State& state) {
  Stage& s = *gStage;
  s.Draw->SetDrawingEnabled(true);
  for (auto _ : state) s.Game->Step();
  const RenderStats& st = s.Draw->LastStats();
  state.counters["units"] = s.Units;
  state.counters["instances"] = static_cast<double>(st.Instances);
  state.counters["mesh_material_pairs"] = st.Batches;
  state.counters["scene_draws"] = st.SceneDrawCalls;
  state.counters["ui_draws"] = st.OverlayDrawCalls;
}
BENCHMARK(BM_FrameDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameNotDrawn(benchmark::State& state) {
  Stage& s = *gStage;
  s.Draw->SetDrawingEnabled(false);
  for (auto _ : state) s.Game->Step();
  s.Draw->SetDrawingEnabled(true);
}
BENCHMARK(BM_FrameNotDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU side of drawing alone: grouping every renderer into instanced batches.
void BM_BuildDrawList(benchmark::State& state) {
  Stage& s = *gStage;
  DrawList list;
  for (auto _ : state) {
    list.Build(s.Game->GetScene());
    benchmark::DoNotOptimize(list.InstanceCount());
  }
  state.counters["instances"] = static_cast<double>(list.InstanceCount());
}
BENCHMARK(BM_BuildDrawList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fm

int main(int argc, char** argv) {
  fm::Stage stage;
  if (!fm::Build(stage)) return 0;
  fm::gStage = &stage;
  int code = fm::bench::RunWithRatios(
      argc, argv,
      {{"BM_FrameDrawn/real_time", "BM_FrameNotDrawn/real_time", "report only", 1e9},
       {"BM_BuildDrawList/real_time", "BM_FrameDrawn/real_time", "<= 0.1", 0.1}});
  const fm::RenderStats& st = stage.Draw->LastStats();
  std::printf("draw calls per frame: %d scene (%d mesh/material pairs) + %d UI, %zu instances\n",
              st.SceneDrawCalls, st.Batches, st.OverlayDrawCalls, st.Instances);
  std::printf("goal: scene draws <= pairs: %s\n",
              st.SceneDrawCalls <= st.Batches ? "met" : "NOT met");
  fm::gStage = nullptr;
  return code;
}
