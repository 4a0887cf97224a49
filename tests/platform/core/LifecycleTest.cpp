// Lifecycle, frame order, destruction, routines and invocations of the engine core.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

// Records what happened to it, in order, with the frame number.
class Recorder : public Component {
 public:
  int Value = 0;
  // Starts at -1, which no test writes to Value, so a start that never ran can be told from one
  // that saw zero.
  int ValueAtStart = -1;
  Ref<Transform> Child;
  // Stays empty if Child does not resolve while OnCreate runs, so a test can tell afterwards
  // whether the reference was already filled in by then.
  std::string ChildNameAtCreate;
  // Each entry reads name@frame, for example "start@1". Tests compare the whole list, so an extra,
  // missing or misplaced callback fails them as well as a wrong frame.
  std::vector<std::string> events;

  // The names given here are the keys the templates below use: "Value" takes a number and "Child"
  // takes the name of an object in the same template.
  static void Describe(Schema<Recorder>& s) {
    s.Field("Value", &Recorder::Value)
        .Field("Child", &Recorder::Child)
        .Method("Poke", &Recorder::Poke);
  }
  // Reads the frame number at the moment of the call, so callbacks made before the first Step are
  // marked with 0.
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
  // The text is looked for in the log together with the type and callback names, so changing it
  // breaks the test on throwing callbacks.
  void OnUpdate() override { throw std::runtime_error("boom"); }
};
FM_COMPONENT(Thrower);

class Counter : public Component {
 public:
  int Updates = 0;
  int RoutineSteps = 0;
  int Fired = 0;
  // Describing Fire is what lets it be invoked by name. The other members are read directly by the
  // tests and need no entry.
  static void Describe(Schema<Counter>& s) { s.Method("Fire", &Counter::Fire); }
  void OnUpdate() override { ++Updates; }
  void Fire() { ++Fired; }
  // Counts before it suspends, so starting the routine already gives one step and each later
  // resumption adds one. It has no end of its own and stops only with its component.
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
  // Set between Instantiate and the first Step. The start must see this 42 and not the 1 from the
  // template, which is why creation and start are kept in separate phases.
  r->Value = 42;
  engine.Step();
  EXPECT_EQ(r->ValueAtStart, 42);
  // The start, the first update and the first late update share frame 1: a component does not wait
  // another frame after its start to be updated.
  EXPECT_EQ(r->events,
            (std::vector<std::string>{"create@0", "enable@0", "start@1", "update@1", "late@1"}));
  EXPECT_EQ(o->GetTransform().Position(), Vec3(1, 2, 3));
}

TEST_F(LifecycleTest, ReferencesInsideATemplatePointAtTheNewCopy) {
  // "Child" names the object Gun inside the template. Each instance has to turn that name into its
  // own Gun, never into the one of the template or of another instance.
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
  // Gun has no position of its own in the template, so an x of 5 shows that the reference leads to
  // the child under the second copy, placed at (5, 0, 0).
  EXPECT_FLOAT_EQ(rb->Child->Position().x, 5);
}

TEST_F(LifecycleTest, InactiveObjectsWaitForActivationBeforeCreateAndStart) {
  Template t = Compile(R"({"name": "Pooled", "active": false,
                           "components": [{"type": "Recorder"}]})");
  SceneObject* o = Instantiate(t, Vec3(0), kIdentity);
  auto* r = o->GetComponent<Recorder>();
  // Frames 1 and 2 pass without any callback, not even the create one, because the object has been
  // inactive from the beginning.
  Steps(2);
  EXPECT_TRUE(r->events.empty());
  // Creation and enabling happen inside this call, while the frame number is still 2. The start
  // waits for the next Step and so carries 3.
  o->SetActive(true);
  engine.Step();
  EXPECT_EQ(r->events,
            (std::vector<std::string>{"create@2", "enable@2", "start@3", "update@3", "late@3"}));
  o->SetActive(false);
  // Frame 4 would append update@4 if the object still ran. The last entry stays disable@3, noted
  // inside SetActive before this Step.
  engine.Step();
  EXPECT_EQ(r->events.back(), "disable@3");
}

TEST_F(LifecycleTest, DisabledComponentsGetNoUpdatesUntilEnabledAgain) {
  auto& o = CreateObject("A");
  auto& c = o.AddComponent<Counter>();
  engine.Step();
  // One update has been counted by now. The three frames spent disabled add none and the two after
  // enabling add one each, which gives 3.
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
  // The object's own switch is untouched by its parent. Only the combined state is off, so
  // switching the parent on again is enough to bring the child back.
  EXPECT_FALSE(o.ActiveInHierarchy());
  EXPECT_TRUE(o.ActiveSelf());
}

TEST_F(LifecycleTest, ARefToADestroyedObjectOrComponentReadsEmpty) {
  auto& o = CreateObject("Doomed");
  auto& c = o.AddComponent<Counter>();
  Ref<SceneObject> ro(&o);
  Ref<Counter> rc(&c);
  Ref<Transform> rt(&o.GetTransform());
  // A reference to the derived type converts to one of the base type, and the converted one has to
  // go empty along with the rest.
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
  // Using an empty reference throws instead of reaching into a component that is gone, so callers
  // can test the reference first or catch the error.
  EXPECT_THROW(rc->Fire(), EmptyRefError);
  EXPECT_EQ(engine.GetScene().FindObject("Doomed"), nullptr);
}

TEST_F(LifecycleTest, DelayedDestructionHappensAtTheEndOfTheFirstFrameAtOrPastTheDelay) {
  auto& o = CreateObject("Later");
  Ref<SceneObject> ref(&o);
  engine.Step();      // frame 1, t = 1/60
  Destroy(&o, 0.1f);  // due at t >= 1/60 + 0.1, i.e. frame 7
  // With frames of 1/60 s, 0.1 s is six frames, so a request made in frame 1 falls due at 7/60 s.
  // The loop checks that the object outlives frames 2 to 6, and the Step after it is frame 7.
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
  // Destroying the parent already takes the child along, so the child is asked for twice. Three
  // objects less two leaves 1; counting the child twice would leave 0.
  Destroy(&parent);
  Destroy(&child);
  engine.Step();
  EXPECT_EQ(engine.GetScene().ObjectCount(), 1u);
  EXPECT_EQ(FindObject("Child"), nullptr);
  EXPECT_NE(FindObject("Other"), nullptr);
}

// The scene frees the objects gone in a frame wherever they sit in its list (the oldest,
// the newest, between others, several at once) and keeps the rest in creation order.
TEST_F(LifecycleTest, ObjectsGoneInAFrameAreFreedWhereverTheySitInTheList) {
  // Holds a reference for each object ever made, including those long gone, so that every frame
  // can check the old references as well as the new ones. Names must not repeat, or an earlier
  // reference would be overwritten.
  std::map<std::string, Ref<SceneObject>> made;
  auto make = [&](const std::string& name) { made[name] = &CreateObject(name); };
  for (const char* n : {"A", "B", "C", "D", "E", "F"}) make(n);
  engine.Step();
  // One row is one frame: what to destroy, what to create before the Step, and the names expected
  // afterwards in list order. The second row turns A, B, D, F into B, D, F, G.
  struct Frame {
    std::vector<std::string> destroy, create;
    std::vector<std::string> after;
  };
  const Frame frames[] = {
      {{"C", "E"}, {}, {"A", "B", "D", "F"}},
      {{"A"}, {"G"}, {"B", "D", "F", "G"}},
      {{"G", "B"}, {"H"}, {"D", "F", "H"}},
      {{}, {}, {"D", "F", "H"}},
      {{"H", "D", "F"}, {}, {}},
  };
  for (const Frame& f : frames) {
    // at() throws for a name that was never made, so a typing error in the table cannot pass as an
    // empty reference.
    for (const auto& n : f.destroy) Destroy(made.at(n).Get());
    for (const auto& n : f.create) make(n);
    engine.Step();
    std::vector<std::string> names;
    engine.GetScene().ForEachObject([&](SceneObject& o) { names.push_back(o.Name()); });
    EXPECT_EQ(names, f.after);
    EXPECT_EQ(engine.GetScene().ObjectCount(), f.after.size());
    // Goes through all references made so far, not just those of this row. One emptied in an
    // earlier frame must stay empty even after new objects have been created.
    for (const auto& [name, ref] : made)
      EXPECT_EQ(static_cast<bool>(ref), Contains(f.after, name)) << name;
  }
}

TEST_F(LifecycleTest, DestructionRunsLateUpdateFirstAndOnDestroyOnce) {
  auto& o = CreateObject("Later");
  o.AddComponent<Recorder>();
  std::vector<std::string> seen;
  // Copies the recorder's events at the last moment they can be read, because the list is freed
  // with the recorder. It is not registered, which AddComponent does not require.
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
  // Containing the entry is not enough here: a second OnDestroy in the same frame would add the
  // same text again, so the entries are counted.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "destroy@2"), 1);
}

TEST_F(LifecycleTest, RoutinesAndPendingInvocationsDieWithTheirComponent) {
  auto& o = CreateObject("Shooter");
  auto& c = o.AddComponent<Counter>();
  auto& keep = CreateObject("Other").AddComponent<Counter>();
  engine.Step();
  // No Step lies between this call and the check below, so the first count comes from StartRoutine
  // itself and not from a routine pass.
  c.StartRoutine(c.EveryFrame());
  EXPECT_EQ(c.RoutineSteps, 1);  // runs to its first suspension at once
  c.Invoke("Fire", 0.5f);
  keep.Invoke("Fire", 0.5f);
  EXPECT_TRUE(c.IsInvoking());
  engine.Step();
  EXPECT_EQ(c.RoutineSteps, 2);
  Ref<Counter> rc(&c);
  // Destroys the component alone. Its object stays, which is why the end of the test can still ask
  // that object for a Counter and get nothing.
  Destroy(&c);
  // At once: no more routine steps or invocations even within this frame.
  EXPECT_FALSE(c.IsInvoking());
  // Sixty frames are one second, well past the 0.5 s delay. The call pending on the other
  // component has fired by then, which shows that the destruction cancelled one component's calls
  // and not everyone's.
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
  // This brings the engine to frame 3, at 3/60 s, one frame short of the due time of 4/60 s.
  Steps(2);
  EXPECT_EQ(c.Fired, 0);
  // Switched off one frame before the call is due. Unlike updates, a pending invocation is neither
  // dropped nor held back by an inactive object.
  o.SetActive(false);
  engine.Step();
  EXPECT_EQ(c.Fired, 1);
  Steps(5);
  EXPECT_EQ(c.Fired, 1);
  // A misspelt name is logged and does nothing.
  c.Invoke("Fier", 0);
  EXPECT_EQ(log.Count(LogLevel::Error, {"Counter", "Fier"}), 1);
}

// Another type with a method of the same name, to show each type keeps its own binding.
class Volley : public Component {
 public:
  int Shots = 0;
  static void Describe(Schema<Volley>& s) { s.Method("Fire", &Volley::Fire); }
  // Adds 2 where Counter's Fire adds 1, so a call that reached the wrong type's method would show
  // in the totals.
  void Fire() { Shots += 2; }
};
FM_COMPONENT(Volley);

TEST_F(LifecycleTest, AMethodNamedInCodeIsBoundPerTypeAndAMissingOneThrows) {
  // One object is shared by all the calls below, whatever their type, so anything it remembers has
  // to be kept apart by type.
  const MethodName fire("Fire");
  auto& counter = CreateObject("A").AddComponent<Counter>();
  auto& volley = CreateObject("B").AddComponent<Volley>();
  engine.Step();
  // Alternating types: a binding made for one type is never used for the other.
  for (int round = 0; round < 2; ++round) {
    // A delay of 0 does not call at once: the calls of both rounds are queued until the next Step.
    // Two calls each give 2 for the counter and 4 for the volley.
    counter.Invoke(fire, 0);
    volley.Invoke(fire, 0);
  }
  engine.Step();
  EXPECT_EQ(counter.Fired, 2);
  EXPECT_EQ(volley.Shots, 4);
  // Compares addresses: the binding is the registry's own entry for the method, not a copy of it.
  EXPECT_EQ(&fire.For(counter), Registry::Find("Counter")->FindMethod("Fire"));

  // A type without the method: a fault in code, thrown naming both and scheduling nothing.
  auto& recorder = CreateObject("C").AddComponent<Recorder>();
  // Caught by hand because the message is checked too. Reaching ADD_FAILURE means nothing was
  // thrown, and an exception of another type would fail the test as well.
  try {
    recorder.Invoke(fire, 0);
    ADD_FAILURE() << "no throw";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("Recorder"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Fire"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(recorder.IsInvoking());
  // Arguments the method does not take are refused as by name.
  counter.Invoke(fire, 0, {Value(1)});
  EXPECT_FALSE(counter.IsInvoking());
  EXPECT_EQ(log.Count(LogLevel::Error, {"Counter", "Fire"}), 1);
}

TEST_F(LifecycleTest, ACallbackThatThrowsIsLoggedWithItsTypeAndTheFrameGoesOn) {
  CreateObject("Bad").AddComponent<Thrower>();
  auto& good = CreateObject("Good").AddComponent<Counter>();
  Steps(3);
  EXPECT_EQ(good.Updates, 3);
  // One error per frame for three frames: a component that throws is neither removed nor switched
  // off, and gets its update again in the next frame.
  EXPECT_EQ(log.Count(LogLevel::Error, {"Thrower", "OnUpdate", "boom"}), 3);
}

TEST_F(LifecycleTest, SceneLoadWaitsForTheEndOfTheFrame) {
  test::TempContent content;
  content.Write("scenes/Next.json", R"({"objects": [{"name": "Fresh"}]})");
  // Has to come before LoadScene, which is given the bare name "Next" and finds the scene at
  // scenes/Next.json under this root.
  engine.GetContent().SetRoot(content.Root());
  auto& o = CreateObject("Old");
  auto& r = o.AddComponent<Recorder>();
  Ref<SceneObject> old(&o);
  engine.Step();
  LoadScene("Next");
  // The request alone changes nothing. The rest of the current frame still works with the old
  // scene, and the switch happens during the next Step.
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
  // No Step is needed: the search follows the switch at once.
  a.SetActive(false);
  EXPECT_EQ(FindFirst<Counter>(), &cb);
  b.SetActive(false);
  EXPECT_EQ(FindFirst<Counter>(), nullptr);
}

// Has no tie to Component, so finding it on an object means asking each component what it
// implements.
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
  // The interface part of a Target can lie at another address than its Component part, so the
  // expected pointer is cast to the interface before comparing.
  ASSERT_EQ(h, static_cast<IHittable*>(&t));
  Ref<IHittable> ref(h);
  ref->Hit(2);
  EXPECT_EQ(t.Hits, 2);
  Destroy(&o);
  engine.Step();
  // The reference was made from a bare interface pointer, yet it still learns that the component
  // behind it is gone.
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, ComponentsAddedAtRunTimeStartNextFrame) {
  auto& o = CreateObject("A");
  engine.Step();
  // Added between frames 1 and 2, so creation and enabling are marked 1 and the start follows in
  // frame 2.
  auto& r = o.AddComponent<Recorder>();
  EXPECT_EQ(r.events, (std::vector<std::string>{"create@1", "enable@1"}));
  engine.Step();
  EXPECT_TRUE(Contains(r.events, "start@2"));
}

// Runs what a test hands it from its callbacks.
class Hooks : public Component {
 public:
  // An empty function means the callback does nothing. A test can set these after AddComponent
  // because none of the three is called before a later Step; a hook for OnCreate would be set too
  // late.
  std::function<void(Hooks&)> Start, Update, Destroyed;
  void OnStart() override {
    if (Start) Start(*this);
  }
  void OnUpdate() override {
    if (Update) Update(*this);
  }
  void OnDestroy() override {
    if (Destroyed) Destroyed(*this);
  }
};

TEST_F(LifecycleTest, ComponentsMadeByAnOnStartStartInTheSamePassBeforeTheUpdates) {
  Template unit = Compile(R"({"name": "Spawned", "components": [{"type": "Recorder"}]})");
  struct Case {
    const char* how;
    // Writes the recorder it made through the reference, since it runs deep inside the Step and
    // has no other way to hand the pointer back to the test.
    std::function<void(Hooks&, Recorder*&)> make;  // from the starter's OnStart
  };
  const std::vector<Case> cases = {
      {"instantiated",
       [&](Hooks&, Recorder*& out) { out = Instantiate(unit)->GetComponent<Recorder>(); }},
      {"added to the starter",
       [](Hooks& h, Recorder*& out) { out = &h.Owner().AddComponent<Recorder>(); }},
      {"on a new object",
       [](Hooks&, Recorder*& out) { out = &CreateObject("New").AddComponent<Recorder>(); }},
      {"by a starter made by an OnStart",
       [](Hooks&, Recorder*& out) {
         // Two levels deep: the second starter is itself made during the pass, and its own start
         // has to run in that pass too. The captured reference leads to the test's local variable,
         // which outlives the Step.
         CreateObject("Second").AddComponent<Hooks>().Start = [&out](Hooks&) {
           out = &CreateObject("Third").AddComponent<Recorder>();
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    engine.NewEmptyScene();
    Recorder* made = nullptr;
    CreateObject("Starter").AddComponent<Hooks>().Start = [&](Hooks& h) { c.make(h, made); };
    engine.Step();
    ASSERT_NE(made, nullptr);
    // Frames go on counting across the cases as far as this test is concerned, so the expected
    // suffix is taken from the engine and not written out.
    const std::string at = "@" + std::to_string(engine.Frame());
    EXPECT_EQ(made->events, (std::vector<std::string>{"create" + at, "enable" + at, "start" + at,
                                                      "update" + at, "late" + at}));
  }
}

TEST_F(LifecycleTest, DestroysRequestedByOnDestroyHappenInTheSameFrame) {
  // A chain: object A's OnDestroy destroys object B, B's destroys component C (on D), C's
  // destroys object E.
  auto& a = CreateObject("A").AddComponent<Hooks>();
  auto& b = CreateObject("B").AddComponent<Hooks>();
  auto& d = CreateObject("D");
  auto& c = d.AddComponent<Hooks>();
  auto& e = CreateObject("E").AddComponent<Recorder>();
  std::vector<std::string> destroyed;
  auto note = [&](const char* name) {
    destroyed.push_back(name + std::string("@") + std::to_string(engine.Frame()));
  };
  a.Destroyed = [&](Hooks&) {
    note("A");
    Destroy(&b.Owner());
  };
  b.Destroyed = [&](Hooks&) {
    note("B");
    // Destroys the component and not its object, so D has to survive with an empty component list.
    Destroy(&c);
  };
  c.Destroyed = [&](Hooks&) {
    note("C");
    Destroy(&e.Owner());
  };
  Ref<Recorder> re(&e);
  Ref<SceneObject> rd(&d);
  engine.Step();
  // The one request made from outside. The other three come from inside OnDestroy callbacks, and
  // all have to be carried out before this Step returns.
  Destroy(&a.Owner());
  engine.Step();
  EXPECT_EQ(destroyed, (std::vector<std::string>{"A@2", "B@2", "C@2"}));
  EXPECT_EQ(log.Count(LogLevel::Error, {"loop"}), 0);  // far from the cap
  EXPECT_FALSE(re);
  ASSERT_TRUE(rd);
  EXPECT_EQ(rd->GetComponent<Hooks>(), nullptr);
  EXPECT_EQ(rd->Components().size(), 0u);
  // Of the four objects A, B, D and E, only D is left.
  EXPECT_EQ(engine.GetScene().ObjectCount(), 1u);
}

// Methods that schedule more calls from inside the invocation pass.
class Relay : public Component {
 public:
  std::vector<uint64_t> fired;
  int Repeats = 0;  // how many more times Again schedules itself
  Ref<Relay> Next;
  static void Describe(Schema<Relay>& s) {
    s.Method("Again", &Relay::Again).Method("Pass", &Relay::Pass);
  }
  void Again() {
    fired.push_back(Engine::Current().Frame());
    // The counter is tested before it is lowered. Starting from 2, the first two calls schedule
    // another and the third does not, which makes three calls in total.
    if (Repeats-- > 0) Invoke("Again", 0);
  }
  void Pass() {
    fired.push_back(Engine::Current().Frame());
    // A component without a Next ends the chain, so a call passed from the first to the second
    // stops there.
    if (Next) Next->Invoke("Pass", 0);
  }
};
FM_COMPONENT(Relay);

TEST_F(LifecycleTest, InvocationsScheduledDuringTheInvocationPassWaitForTheNextFrame) {
  auto& self = CreateObject("Self").AddComponent<Relay>();
  self.Repeats = 2;
  auto& first = CreateObject("First").AddComponent<Relay>();
  auto& second = CreateObject("Second").AddComponent<Relay>();
  first.Next = Ref<Relay>(&second);
  self.Invoke("Again", 0);
  first.Invoke("Pass", 0);
  // One frame more than the three needed, so a fourth call would be recorded and would fail the
  // comparison.
  Steps(4);
  // Itself again, and another component: one frame later each time.
  EXPECT_EQ(self.fired, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(first.fired, (std::vector<uint64_t>{1}));
  EXPECT_EQ(second.fired, (std::vector<uint64_t>{2}));
}

class Looper : public Component {
 public:
  int* Steps = nullptr;  // outlives the component
  Routine Loop() {
    for (;;) {
      ++*Steps;
      co_await NextFrame();
    }
  }
  // Waits a frame, then does `what` and goes on waiting.
  Routine ThenDo(std::function<void(Looper&)> what) {
    co_await NextFrame();
    what(*this);
    // Keeps the routine waiting after the destruction it asked for, so there is still something
    // that a faulty pass could resume.
    for (;;) co_await NextFrame();
  }
};

TEST_F(LifecycleTest, ARoutineIsNeverResumedOnceItsOwnerIsBeingDestroyed) {
  struct Case {
    const char* how;
    bool byOwnRoutine;  // false: requested between two frames, before the routine pass
    std::function<void(Looper&)> destroy;
  };
  const std::vector<Case> cases = {
      {"Destroy(component)", false, [](Looper& l) { Destroy(&l); }},
      {"Destroy(object)", false, [](Looper& l) { Destroy(&l.Owner()); }},
      {"Destroy(parent object)", false,
       [](Looper& l) { Destroy(&l.GetTransform().Parent()->Owner()); }},
      {"Destroy(component) by a routine of its own", true, [](Looper& l) { Destroy(&l); }},
      {"Destroy(object) by a routine of its own", true, [](Looper& l) { Destroy(&l.Owner()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    engine.NewEmptyScene();
    // Gives the looper a parent, so that one of the cases can destroy it from above.
    auto& parent = CreateObject("Parent");
    auto& l = CreateObject("Looper", &parent.GetTransform()).AddComponent<Looper>();
    int steps = 0;
    l.Steps = &steps;
    Ref<Looper> ref(&l);
    engine.Step();
    // The order of the two starts matters. This routine is resumed first and destroys the owner,
    // so the counting routine, next in the same pass, must already be skipped.
    if (c.byOwnRoutine) l.StartRoutine(l.ThenDo(c.destroy));  // resumed first, in frame 2
    l.StartRoutine(l.Loop());
    ASSERT_EQ(steps, 1);
    if (!c.byOwnRoutine) {
      engine.Step();
      ASSERT_EQ(steps, 2);
      c.destroy(l);
    }
    // Is 1 when a routine does the destroying, as only the start has counted, and 2 otherwise,
    // after one resumed frame. Any further resumption of the loop in the next Step would raise it.
    const int before = steps;
    engine.Step();  // this frame's routine pass comes before its destructions
    EXPECT_EQ(steps, before);
    EXPECT_FALSE(ref);
  }
}

TEST_F(LifecycleTest, ARunawayStartOrDestroyLoopIsCappedWithAnErrorNamingTheLoop) {
  // Each keeps feeding its own loop until the test turns it off.
  bool feed = true;
  // Each new component gets a copy of this function, and the copy refers back to this variable, so
  // every start makes another starter while feeding is on.
  std::function<void(Hooks&)> startAnother = [&](Hooks&) {
    if (feed) CreateObject("Starter").AddComponent<Hooks>().Start = startAnother;
  };
  // Each destruction makes one more object and destroys it at once, so the destruction loop never
  // runs dry by itself. With feeding off it returns early and the chain ends.
  std::function<void(Hooks&)> destroyAnother = [&](Hooks&) {
    if (!feed) return;
    auto& next = CreateObject("Doomed").AddComponent<Hooks>();
    next.Destroyed = destroyAnother;
    Destroy(&next.Owner());
  };
  struct Case {
    // The word expected in the error for the loop that ran away, next to the word for the other
    // loop, which must not appear.
    const char* loop;
    const char* other;
    std::function<void()> begin;
  };
  const std::vector<Case> cases = {
      {"pending-start", "destruction",
       [&] { CreateObject("Starter").AddComponent<Hooks>().Start = startAnother; }},
      {"destruction", "pending-start",
       [&] {
         auto& first = CreateObject("Doomed").AddComponent<Hooks>();
         first.Destroyed = destroyAnother;
         Destroy(&first.Owner());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop);
    engine.NewEmptyScene();
    auto& bystander = CreateObject("Bystander").AddComponent<Counter>();
    // Turned on again for each case, because the case before ended by turning it off. It has to be
    // on before begin's first component runs.
    feed = true;
    log.Clear();
    c.begin();
    Steps(2);
    // Capped in each frame, and the frame goes on.
    EXPECT_EQ(log.Count(LogLevel::Error, {c.loop, "loop"}), 2);
    EXPECT_EQ(log.Count(LogLevel::Error, {c.other}), 0);
    EXPECT_EQ(bystander.Updates, 2);
    // Whatever the cap left pending now runs out without making more, so the two frames that
    // follow must add no further error.
    feed = false;
    Steps(2);
    EXPECT_EQ(log.Count(LogLevel::Error, {c.loop, "loop"}), 2);
  }
}

}  // namespace
}  // namespace fm

namespace fm {
namespace {

class FixedCounter : public Component {
 public:
  int Fixed = 0;
  void OnFixedUpdate() override { ++Fixed; }
};
FM_COMPONENT(FixedCounter);

// One fixed update before each physics step: as many a second of game time at any frame rate,
// none before the start, none while disabled or paused, none once destroyed.
TEST(FixedUpdateTest, OneCallPerPhysicsStepWhateverTheFrameRate) {
  struct Case {
    double frame;
    float scale;
    int frames;
    int fixed;  // 0.02 s steps in frames x frame x scale of game time
  };
  const Case cases[] = {
      {1.0 / 10, 1, 10, 50}, {1.0 / 20, 1, 20, 50},    {1.0 / 30, 1, 30, 50},
      {1.0 / 60, 1, 60, 50}, {1.0 / 60, 1.2f, 60, 60}, {1.0 / 10, 0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame) + " s frames at scale " + std::to_string(c.scale));
    EngineOptions o;
    o.frameDelta = c.frame;
    Engine engine(o);
    engine.NewEmptyScene();
    auto& counter = engine.GetScene().CreateObject("A").AddComponent<FixedCounter>();
    engine.Step();  // starts it: the fixed steps of this frame came before the start
    EXPECT_EQ(counter.Fixed, 0);
    // Set after the starting frame, so that the component is started the same way in each case,
    // even the one where time then stops.
    engine.SetTimeScale(c.scale);
    for (int i = 0; i < c.frames; ++i) engine.Step();
    // A frame of 1/60 or 1/30 s is no whole number of 0.02 s steps, so the count may be one off
    // where the run begins or ends.
    EXPECT_NEAR(counter.Fixed, c.fixed, 1);
    counter.SetEnabled(false);
    const int before = counter.Fixed;
    // In the case with frames of 0.1 s at scale 1 these five frames would add 25 fixed updates if
    // the component were still enabled.
    for (int i = 0; i < 5; ++i) engine.Step();
    EXPECT_EQ(counter.Fixed, before);
  }
}

TEST(FixedUpdateTest, ADestroyedComponentGetsNoMoreFixedUpdates) {
  EngineOptions o;
  o.frameDelta = 0.1;  // five steps a frame
  Engine engine(o);
  engine.NewEmptyScene();
  auto& obj = engine.GetScene().CreateObject("A");
  Ref<FixedCounter> counter(&obj.AddComponent<FixedCounter>());
  engine.Step();
  engine.Step();
  // Two frames have run, but the steps of the first came before the start, so only the five of the
  // second are counted.
  EXPECT_EQ(counter->Fixed, 5);
  Destroy(&obj);
  engine.Step();  // gone at the end of this frame, after its steps
  EXPECT_FALSE(counter);
  // Runs one more frame of fixed steps with the component gone, which has to pass without calling
  // it.
  engine.Step();
}

}  // namespace
}  // namespace fm
