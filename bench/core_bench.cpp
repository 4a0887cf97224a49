// The engine core against hand-written equivalents: update dispatch and instantiation.
#include <memory>
#include <vector>

#include "Ratios.h"
#include "platform/core/Engine.h"

namespace fm {
namespace {

// The same work in both: a little arithmetic on the object's own state.
class Ticker : public Component {
 public:
  float Value = 0;
  float A = 1, B = 2, C = 3, D = 4, E = 5, F = 6, G = 7, H = 8, I = 9;
  static void Describe(Schema<Ticker>& s) {
    s.Field("Value", &Ticker::Value)
        .Field("A", &Ticker::A)
        .Field("B", &Ticker::B)
        .Field("C", &Ticker::C)
        .Field("D", &Ticker::D)
        .Field("E", &Ticker::E)
        .Field("F", &Ticker::F)
        .Field("G", &Ticker::G)
        .Field("H", &Ticker::H)
        .Field("I", &Ticker::I);
  }
  void OnUpdate() override { Value += 0.5f; }
};
FM_COMPONENT(Ticker);

constexpr int kComponents = 10000;

void BM_OnUpdateDispatch(benchmark::State& state) {
  Log::SetStderr(false);
  Engine engine;
  engine.NewEmptyScene("Bench");
  for (int i = 0; i < kComponents; ++i) CreateObject("T").AddComponent<Ticker>();
  engine.Step();  // start them
  Scene& scene = engine.GetScene();
  for (auto _ : state) scene.RunUpdates();
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_OnUpdateDispatch);

void BM_PlainVirtualLoop(benchmark::State& state) {
  // The same components, called straight through a list of pointers.
  Log::SetStderr(false);
  Engine engine;
  engine.NewEmptyScene("Bench");
  std::vector<Component*> objs;
  for (int i = 0; i < kComponents; ++i) objs.push_back(&CreateObject("T").AddComponent<Ticker>());
  engine.Step();
  for (auto _ : state)
    for (Component* c : objs) c->OnUpdate();
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PlainVirtualLoop);

const char* kTemplate = R"({"name": "Unit", "components": [
  {"type": "Ticker", "Value": 1, "A": 2, "B": 3, "C": 4, "D": 5, "E": 6, "F": 7, "G": 8, "H": 9, "I": 10}],
  "children": [
    {"name": "Body", "components": [{"type": "Ticker", "Value": 1, "A": 2, "B": 3, "C": 4, "D": 5, "E": 6, "F": 7, "G": 8, "H": 9, "I": 10}]},
    {"name": "Gun", "position": [0, 1, 0], "components": [{"type": "Ticker", "Value": 1, "A": 2, "B": 3, "C": 4, "D": 5, "E": 6, "F": 7, "G": 8, "H": 9, "I": 10}],
     "children": [{"name": "Muzzle", "position": [0, 0, 1], "components": [{"type": "Ticker", "Value": 1, "A": 2, "B": 3, "C": 4, "D": 5, "E": 6, "F": 7, "G": 8, "H": 9, "I": 10}]}]},
    {"name": "Shadow", "components": [{"type": "Ticker", "Value": 1, "A": 2, "B": 3, "C": 4, "D": 5, "E": 6, "F": 7, "G": 8, "H": 9, "I": 10}]},
    {"name": "Label", "position": [0, 2, 0], "components": [{"type": "Ticker", "Value": 1, "A": 2, "B": 3, "C": 4, "D": 5, "E": 6, "F": 7, "G": 8, "H": 9, "I": 10}]}
  ]})";

void BM_InstantiateTemplate(benchmark::State& state) {
  Log::SetStderr(false);
  Engine engine;
  engine.NewEmptyScene("Bench");
  Template t(engine.GetContent().CompileTemplate(Content::ParseJson(kTemplate, "b.json"), "b",
                                                 "templates/b.json"));
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Instantiate(t, Vec3(0, 0, 1), kIdentity));
    if (++n == 1000) {
      state.PauseTiming();
      engine.NewEmptyScene("Bench");
      n = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_InstantiateTemplate);

void SetTicker(Ticker& t) {
  t.Value = 1, t.A = 2, t.B = 3, t.C = 4, t.D = 5, t.E = 6, t.F = 7, t.G = 8, t.H = 9, t.I = 10;
}

void BM_BuildByHand(benchmark::State& state) {
  Log::SetStderr(false);
  Engine engine;
  engine.NewEmptyScene("Bench");
  int n = 0;
  for (auto _ : state) {
    SceneObject& root = CreateObject("Unit");
    root.GetTransform().SetPosition(Vec3(0, 0, 1));
    SetTicker(root.AddComponent<Ticker>());
    Transform* rt = &root.GetTransform();
    SetTicker(CreateObject("Body", rt).AddComponent<Ticker>());
    SceneObject& gun = CreateObject("Gun", rt);
    gun.GetTransform().SetLocalPosition(Vec3(0, 1, 0));
    SetTicker(gun.AddComponent<Ticker>());
    SceneObject& muzzle = CreateObject("Muzzle", &gun.GetTransform());
    muzzle.GetTransform().SetLocalPosition(Vec3(0, 0, 1));
    SetTicker(muzzle.AddComponent<Ticker>());
    SetTicker(CreateObject("Shadow", rt).AddComponent<Ticker>());
    SceneObject& label = CreateObject("Label", rt);
    label.GetTransform().SetLocalPosition(Vec3(0, 2, 0));
    SetTicker(label.AddComponent<Ticker>());
    benchmark::DoNotOptimize(&root);
    if (++n == 1000) {
      state.PauseTiming();
      engine.NewEmptyScene("Bench");
      n = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_BuildByHand);

}  // namespace
}  // namespace fm

int main(int argc, char** argv) {
  return fm::bench::RunWithRatios(argc, argv,
                                  {{"BM_OnUpdateDispatch", "BM_PlainVirtualLoop", "<= 2.0", 2.0},
                                   {"BM_InstantiateTemplate", "BM_BuildByHand", "<= 3.0", 3.0}});
}
