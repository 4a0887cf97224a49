// The engine core against hand-written equivalents: update dispatch and instantiation.
#include <memory>
#include <string>
#include <vector>

#include "BenchParts.h"
#include "Ratios.h"
#include "platform/core/ComponentApi.h"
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

using bench::Clock;
using bench::Percentile;
using bench::Seconds;

constexpr int kComponents = 10000;
constexpr double kInstantiateGoal = 3.0;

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

template <class T>
void SetTicker(T& t) {
  t.Value = 1, t.A = 2, t.B = 3, t.C = 4, t.D = 5, t.E = 6, t.F = 7, t.G = 8, t.H = 9, t.I = 10;
}

// The floor for instantiation: the same tree as plain C++ objects written by hand, each node
// on the heap with its name, flags, layer, tag, local pose, parent, children and one virtual
// component of the same ten fields, kept in a list as a scene keeps its objects. No handles,
// no registry, no callbacks.
struct PlainComponent {
  virtual ~PlainComponent() = default;
  virtual void OnUpdate() {}
};
struct PlainTicker final : PlainComponent {
  float Value = 0;
  float A = 1, B = 2, C = 3, D = 4, E = 5, F = 6, G = 7, H = 8, I = 9;
  void OnUpdate() override { Value += 0.5f; }
};
struct PlainObject {
  std::string name;
  bool active = true;
  int layer = 0;
  std::string tag = "Untagged";
  Vec3 position{0, 0, 0};
  Quat rotation = kIdentity;
  Vec3 scale{1, 1, 1};
  PlainObject* parent = nullptr;
  std::vector<PlainObject*> children;
  std::vector<std::unique_ptr<PlainComponent>> components;
};

constexpr int kTrees = 1000;  // trees a batch builds: about a millisecond, timed as one
constexpr int kWarmUpRounds = 5;
constexpr int kRounds = 200;

void InstantiateBatch(const Template& t) {
  for (int i = 0; i < kTrees; ++i)
    benchmark::DoNotOptimize(Instantiate(t, Vec3(0, 0, 1), kIdentity));
}

// The same tree through the engine's own calls, no template: CreateObject, AddComponent,
// SetParent and SetLocalPosition each keep the scene's books as they go.
void EngineCallsBatch() {
  for (int i = 0; i < kTrees; ++i) {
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
  }
}

void PlainBatch(std::vector<std::unique_ptr<PlainObject>>& scene) {
  auto make = [&](const char* name, PlainObject* parent, const Vec3& position) {
    PlainObject& o = *scene.emplace_back(std::make_unique<PlainObject>());
    o.name = name;
    o.position = position;
    if (parent) {
      o.parent = parent;
      parent->children.push_back(&o);
    }
    auto ticker = std::make_unique<PlainTicker>();
    SetTicker(*ticker);
    o.components.reserve(1);
    o.components.push_back(std::move(ticker));
    return &o;
  };
  for (int i = 0; i < kTrees; ++i) {
    PlainObject* root = make("Unit", nullptr, Vec3(0, 0, 1));
    make("Body", root, Vec3(0));
    PlainObject* gun = make("Gun", root, Vec3(0, 1, 0));
    make("Muzzle", gun, Vec3(0, 0, 1));
    make("Shadow", root, Vec3(0));
    make("Label", root, Vec3(0, 2, 0));
    benchmark::DoNotOptimize(root);
  }
}

// A six-object template instantiated, the same tree built through the engine's calls and
// built as plain objects: batches of each in turns, the order turned round every round, each
// batch's objects freed outside the timing. Ratios are the medians of the rounds' ratios: as
// separate benchmarks, seconds apart, the machine's load swung the ratio from 2.8 to 4.3.
void BM_Instantiation(benchmark::State& state) {
  Log::SetStderr(false);
  Engine engine;
  engine.NewEmptyScene("Bench");
  Template t(engine.GetContent().CompileTemplate(Content::ParseJson(kTemplate, "b.json"), "b",
                                                 "templates/b.json"));
  std::vector<std::unique_ptr<PlainObject>> plainScene;
  std::vector<double> inst, calls, plain, vsPlain, vsCalls;
  for (auto _ : state) {
    for (int r = -kWarmUpRounds; r < kRounds; ++r) {
      double times[3] = {};
      for (int k = 0; k < 3; ++k) {
        const int which = (k + (r + kWarmUpRounds)) % 3;
        auto t0 = Clock::now();
        if (which == 0)
          InstantiateBatch(t);
        else if (which == 1)
          EngineCallsBatch();
        else
          PlainBatch(plainScene);
        times[which] = Seconds(Clock::now() - t0);
        engine.NewEmptyScene("Bench");
        plainScene.clear();
      }
      if (r < 0) continue;
      inst.push_back(times[0] / kTrees);
      calls.push_back(times[1] / kTrees);
      plain.push_back(times[2] / kTrees);
      vsPlain.push_back(times[0] / times[2]);
      vsCalls.push_back(times[0] / times[1]);
    }
    double total = 0;
    for (double x : inst) total += x * kTrees;
    state.SetIterationTime(total);
  }
  const double ratio = Percentile(vsPlain, 0.5);
  state.counters["instantiate_ns"] = 1e9 * Percentile(inst, 0.5);
  state.counters["engine_calls_ns"] = 1e9 * Percentile(calls, 0.5);
  state.counters["plain_ns"] = 1e9 * Percentile(plain, 0.5);
  state.counters["vs_plain"] = ratio;
  state.counters["vs_plain_p10"] = Percentile(vsPlain, 0.1);
  state.counters["vs_plain_p90"] = Percentile(vsPlain, 0.9);
  state.counters["vs_engine_calls"] = Percentile(vsCalls, 0.5);
  std::printf(
      "\ninstantiating a six-object template, %d rounds of %d trees each way, in turns:\n"
      "  template %.0f ns, engine calls %.0f ns, plain objects %.0f ns a tree (medians)\n"
      "  template / plain objects = %.2f (p10 %.2f, p90 %.2f; goal <= %.1f: %s)\n"
      "  template / engine calls = %.2f\n",
      kRounds, kTrees, 1e9 * Percentile(inst, 0.5), 1e9 * Percentile(calls, 0.5),
      1e9 * Percentile(plain, 0.5), ratio, Percentile(vsPlain, 0.1), Percentile(vsPlain, 0.9),
      kInstantiateGoal, ratio <= kInstantiateGoal ? "met" : "NOT met", Percentile(vsCalls, 0.5));
}
BENCHMARK(BM_Instantiation)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fm

int main(int argc, char** argv) {
  return fm::bench::RunWithRatios(argc, argv,
                                  {{"BM_OnUpdateDispatch", "BM_PlainVirtualLoop", "<= 2.0", 2.0}});
}
