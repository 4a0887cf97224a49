// Lifecycle, frame order, destruction, routines and invocations of the engine core.
#include <gtest/gtest.h>

#include "support/EngineFixture.h"

namespace fm {
namespace {

// Records what happened to it, in order, with the frame number.
class Recorder : public Component {
 public:
  int Value = 0;
  int ValueAtStart = -1;
  Ref<Transform> Child;
  std::string ChildNameAtCreate;
  std::vector<std::string> events;

  static void Describe(Schema<Recorder>& s) {
    s.Field("Value", &Recorder::Value)
        .Field("Child", &Recorder::Child)
        .Method("Poke", &Recorder::Poke);
  }
  void Note(const std::string& what) {
    events.push_back(what + "@" + std::to_string(Engine::Current().Frame()));
  }
  void OnCreate() override {
    if (Child) ChildNameAtCreate = Child->Owner().Name();
    Note("create");
  }
  void OnStart() override {
    ValueAtStart = Value;
    Note("start");
  }
  void OnUpdate() override { Note("update"); }
  void OnLateUpdate() override { Note("late"); }
  void OnEnable() override { Note("enable"); }
  void OnDisable() override { Note("disable"); }
  void OnDestroy() override { Note("destroy"); }
  void Poke() { Note("poke"); }
};
FM_COMPONENT(Recorder);

class Thrower : public Component {
 public:
  void OnUpdate() override { throw std::runtime_error("boom"); }
};
FM_COMPONENT(Thrower);

class Counter : public Component {
 public:
  int Updates = 0;
  int RoutineSteps = 0;
  int Fired = 0;
  static void Describe(Schema<Counter>& s) { s.Method("Fire", &Counter::Fire); }
  void OnUpdate() override { ++Updates; }
  void Fire() { ++Fired; }
  Routine EveryFrame() {
    for (;;) {
      ++RoutineSteps;
      co_await NextFrame();
    }
  }
};
FM_COMPONENT(Counter);

class LifecycleTest : public test::EngineTest {
 protected:
  Template Compile(const std::string& json) { return test::CompileTemplateText(engine, json); }
};

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(LifecycleTest, OnStartRunsInTheNextFrameAndSeesFieldsSetAfterInstantiate) {
  Template t = Compile(R"({"name": "Unit", "components": [{"type": "Recorder", "Value": 1}],
                           "children": [{"name": "Gun"}]})");
  SceneObject* o = Instantiate(t, Vec3(1, 2, 3), kIdentity);
  auto* r = o->GetComponent<Recorder>();
  ASSERT_NE(r, nullptr);
  // Created inside Instantiate, never started there.
  EXPECT_EQ(r->events, (std::vector<std::string>{"create@0", "enable@0"}));
  r->Value = 42;
  engine.Step();
  EXPECT_EQ(r->ValueAtStart, 42);
  EXPECT_EQ(r->events,
            (std::vector<std::string>{"create@0", "enable@0", "start@1", "update@1", "late@1"}));
  EXPECT_EQ(o->GetTransform().Position(), Vec3(1, 2, 3));
}

TEST_F(LifecycleTest, ReferencesInsideATemplatePointAtTheNewCopy) {
  Template t = Compile(R"({"name": "Unit", "components": [{"type": "Recorder", "Child": "Gun"}],
                           "children": [{"name": "Gun"}]})");
  SceneObject* a = Instantiate(t, Vec3(0), kIdentity);
  SceneObject* b = Instantiate(t, Vec3(5, 0, 0), kIdentity);
  auto* ra = a->GetComponent<Recorder>();
  auto* rb = b->GetComponent<Recorder>();
  EXPECT_EQ(ra->Child.Get(), a->GetTransform().GetChild(0));
  EXPECT_EQ(rb->Child.Get(), b->GetTransform().GetChild(0));
  // Resolved before OnCreate ran.
  EXPECT_EQ(ra->ChildNameAtCreate, "Gun");
  EXPECT_FLOAT_EQ(rb->Child->Position().x, 5);
}

TEST_F(LifecycleTest, InactiveObjectsWaitForActivationBeforeCreateAndStart) {
  Template t = Compile(R"({"name": "Pooled", "active": false,
                           "components": [{"type": "Recorder"}]})");
  SceneObject* o = Instantiate(t, Vec3(0), kIdentity);
  auto* r = o->GetComponent<Recorder>();
  Steps(2);
  EXPECT_TRUE(r->events.empty());
  o->SetActive(true);
  engine.Step();
  EXPECT_EQ(r->events,
            (std::vector<std::string>{"create@2", "enable@2", "start@3", "update@3", "late@3"}));
  o->SetActive(false);
  engine.Step();
  EXPECT_EQ(r->events.back(), "disable@3");
}

TEST_F(LifecycleTest, DisabledComponentsGetNoUpdatesUntilEnabledAgain) {
  auto& o = CreateObject("A");
  auto& c = o.AddComponent<Counter>();
  engine.Step();
  c.SetEnabled(false);
  Steps(3);
  EXPECT_EQ(c.Updates, 1);
  c.SetEnabled(true);
  Steps(2);
  EXPECT_EQ(c.Updates, 3);
  // An inactive parent stops its children too.
  auto& parent = CreateObject("P");
  o.GetTransform().SetParent(&parent.GetTransform(), true);
  parent.SetActive(false);
  Steps(2);
  EXPECT_EQ(c.Updates, 3);
  EXPECT_FALSE(o.ActiveInHierarchy());
  EXPECT_TRUE(o.ActiveSelf());
}

TEST_F(LifecycleTest, ARefToADestroyedObjectOrComponentReadsEmpty) {
  auto& o = CreateObject("Doomed");
  auto& c = o.AddComponent<Counter>();
  Ref<SceneObject> ro(&o);
  Ref<Counter> rc(&c);
  Ref<Transform> rt(&o.GetTransform());
  Ref<Component> rbase = rc;
  Destroy(&o);
  // Still there until the end of the frame.
  EXPECT_TRUE(ro);
  engine.Step();
  EXPECT_FALSE(ro);
  EXPECT_FALSE(rc);
  EXPECT_FALSE(rt);
  EXPECT_FALSE(rbase);
  EXPECT_EQ(ro, nullptr);
  EXPECT_THROW(rc->Fire(), EmptyRefError);
  EXPECT_EQ(engine.GetScene().FindObject("Doomed"), nullptr);
}

TEST_F(LifecycleTest, DelayedDestructionHappensAtTheEndOfTheFirstFrameAtOrPastTheDelay) {
  auto& o = CreateObject("Later");
  Ref<SceneObject> ref(&o);
  engine.Step();      // frame 1, t = 1/60
  Destroy(&o, 0.1f);  // due at t >= 1/60 + 0.1, i.e. frame 7
  for (int f = 2; f <= 6; ++f) {
    engine.Step();
    ASSERT_TRUE(ref) << "gone too early, frame " << f;
  }
  engine.Step();
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, DestroyingAParentAndItsChildInOneFrameCountsEachOnce) {
  auto& parent = CreateObject("Parent");
  auto& child = CreateObject("Child", &parent.GetTransform());
  child.AddComponent<Recorder>();
  CreateObject("Other");
  engine.Step();
  EXPECT_EQ(engine.GetScene().ObjectCount(), 3u);
  Destroy(&parent);
  Destroy(&child);
  engine.Step();
  EXPECT_EQ(engine.GetScene().ObjectCount(), 1u);
  EXPECT_EQ(FindObject("Child"), nullptr);
  EXPECT_NE(FindObject("Other"), nullptr);
}

TEST_F(LifecycleTest, DestructionRunsLateUpdateFirstAndOnDestroyOnce) {
  auto& o = CreateObject("Later");
  o.AddComponent<Recorder>();
  std::vector<std::string> seen;
  class Watch : public Component {
   public:
    std::vector<std::string>* out = nullptr;
    Ref<Recorder> r;
    void OnDestroy() override {
      if (r) *out = r->events;
    }
  };
  auto& w = CreateObject("Watcher").AddComponent<Watch>();
  w.out = &seen;
  w.r = o.GetComponent<Recorder>();
  engine.Step();
  Destroy(&o);
  Destroy(&w.Owner());  // both at the end of frame 2, o first
  engine.Step();
  EXPECT_TRUE(Contains(seen, "late@2"));
  EXPECT_TRUE(Contains(seen, "destroy@2"));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "destroy@2"), 1);
}

TEST_F(LifecycleTest, RoutinesAndPendingInvocationsDieWithTheirComponent) {
  auto& o = CreateObject("Shooter");
  auto& c = o.AddComponent<Counter>();
  auto& keep = CreateObject("Other").AddComponent<Counter>();
  engine.Step();
  c.StartRoutine(c.EveryFrame());
  EXPECT_EQ(c.RoutineSteps, 1);  // runs to its first suspension at once
  c.Invoke("Fire", 0.5f);
  keep.Invoke("Fire", 0.5f);
  EXPECT_TRUE(c.IsInvoking());
  engine.Step();
  EXPECT_EQ(c.RoutineSteps, 2);
  Ref<Counter> rc(&c);
  Destroy(&c);
  // At once: no more routine steps or invocations even within this frame.
  EXPECT_FALSE(c.IsInvoking());
  Steps(60);
  EXPECT_FALSE(rc);
  EXPECT_EQ(keep.Fired, 1);
  EXPECT_EQ(o.GetComponent<Counter>(), nullptr);
}

TEST_F(LifecycleTest, InvocationsFireOnceWhenDueEvenOnInactiveObjects) {
  auto& o = CreateObject("A");
  auto& c = o.AddComponent<Counter>();
  engine.Step();
  c.Invoke("Fire", 0.05f);  // due at t >= 1/60 + 0.05: frame 4
  Steps(2);
  EXPECT_EQ(c.Fired, 0);
  o.SetActive(false);
  engine.Step();
  EXPECT_EQ(c.Fired, 1);
  Steps(5);
  EXPECT_EQ(c.Fired, 1);
  // A misspelt name is logged and does nothing.
  c.Invoke("Fier", 0);
  EXPECT_EQ(log.Count(LogLevel::Error, {"Counter", "Fier"}), 1);
}

TEST_F(LifecycleTest, ACallbackThatThrowsIsLoggedWithItsTypeAndTheFrameGoesOn) {
  CreateObject("Bad").AddComponent<Thrower>();
  auto& good = CreateObject("Good").AddComponent<Counter>();
  Steps(3);
  EXPECT_EQ(good.Updates, 3);
  EXPECT_EQ(log.Count(LogLevel::Error, {"Thrower", "OnUpdate", "boom"}), 3);
}

TEST_F(LifecycleTest, SceneLoadWaitsForTheEndOfTheFrame) {
  test::TempContent content;
  content.Write("scenes/Next.json", R"({"objects": [{"name": "Fresh"}]})");
  engine.GetContent().SetRoot(content.Root());
  auto& o = CreateObject("Old");
  auto& r = o.AddComponent<Recorder>();
  Ref<SceneObject> old(&o);
  engine.Step();
  LoadScene("Next");
  EXPECT_EQ(ActiveSceneName(), "Test");
  engine.Step();
  EXPECT_FALSE(old);
  EXPECT_EQ(ActiveSceneName(), "Next");
  EXPECT_NE(FindObject("Fresh"), nullptr);
  (void)r;
}

TEST_F(LifecycleTest, FindFirstSearchesActiveObjectsInCreationOrder) {
  auto& a = CreateObject("A");
  auto& ca = a.AddComponent<Counter>();
  auto& b = CreateObject("B");
  auto& cb = b.AddComponent<Counter>();
  EXPECT_EQ(FindFirst<Counter>(), &ca);
  a.SetActive(false);
  EXPECT_EQ(FindFirst<Counter>(), &cb);
  b.SetActive(false);
  EXPECT_EQ(FindFirst<Counter>(), nullptr);
}

struct IHittable {
  virtual ~IHittable() = default;
  virtual void Hit(int n) = 0;
};
class Target : public Component, public IHittable {
 public:
  int Hits = 0;
  void Hit(int n) override { Hits += n; }
};
FM_COMPONENT(Target);

TEST_F(LifecycleTest, GetComponentFindsInterfacesAndRefsHoldThem) {
  auto& o = CreateObject("T");
  o.AddComponent<Counter>();
  auto& t = o.AddComponent<Target>();
  IHittable* h = o.GetComponent<IHittable>();
  ASSERT_EQ(h, static_cast<IHittable*>(&t));
  Ref<IHittable> ref(h);
  ref->Hit(2);
  EXPECT_EQ(t.Hits, 2);
  Destroy(&o);
  engine.Step();
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, ComponentsAddedAtRunTimeStartNextFrame) {
  auto& o = CreateObject("A");
  engine.Step();
  auto& r = o.AddComponent<Recorder>();
  EXPECT_EQ(r.events, (std::vector<std::string>{"create@1", "enable@1"}));
  engine.Step();
  EXPECT_TRUE(Contains(r.events, "start@2"));
}

}  // namespace
}  // namespace fm
