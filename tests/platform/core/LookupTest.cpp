// Finding components by type: on an object, the first active one in the scene, derived types
// and interfaces included, and what a lookup sees while components come and go in a frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/core/KeptLookup.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

// A small family: a registered base, a registered and an unregistered type derived from it.
class LookShape : public Component {
 public:
  // Tests number their components from 1, since 0 is what IdOf reports when a lookup found
  // nothing.
  int Id = 0;
};
FM_COMPONENT(LookShape);
class LookRound : public LookShape {};
FM_COMPONENT(LookRound);
class LookSquare : public LookShape {};  // never registered
class LookPlain : public Component {};
FM_COMPONENT(LookPlain);

// Interfaces: one implemented with the interface listed before Component (so the two sit
// at different places in the object), one derived from another.
struct ILookHit {
  virtual ~ILookHit() = default;
  virtual int HitId() const = 0;
};
struct ILookAim : ILookHit {
  virtual int AimId() const = 0;
};
// With the interface as the first base, a pointer to the Component part and one to the interface
// part differ, so a lookup that reused one address for the other would return a wrong pointer.
class LookHitFirst : public ILookHit, public Component {
 public:
  int Id = 0;
  int HitId() const override { return Id; }
};
FM_COMPONENT(LookHitFirst);
class LookAimLast : public Component, public ILookAim {
 public:
  int Id = 0;
  int HitId() const override { return Id; }
  // The sign tells which interface answered: for an Id of 2, HitId gives 2 and AimId gives -2.
  int AimId() const override { return -Id; }
};
FM_COMPONENT(LookAimLast);

// Runs what the test hands it from its update.
class LookDriver : public Component {
 public:
  std::function<void()> Update;
  void OnUpdate() override {
    if (Update) Update();
  }
};

template <class C>
C& Add(SceneObject& o, int id) {
  // The Id is set only after the component is attached, so nothing that happens during attachment
  // can see it.
  C& c = o.AddComponent<C>();
  c.Id = id;
  return c;
}

// The ids of what a lookup found; 0 for nothing.
int IdOf(const LookShape* s) {
  return s ? s->Id : 0;
}
// A separate overload because an interface pointer is no LookShape. Pointers to ILookAim convert
// to this one, so both interfaces can be passed to Ids.
int IdOf(const ILookHit* h) {
  return h ? h->HitId() : 0;
}
template <class T>
std::vector<int> Ids(const std::vector<T*>& all) {
  // Keeps the order of the input, so comparing ids also compares the order in which a lookup
  // returned its results.
  std::vector<int> out;
  for (const T* p : all) out.push_back(IdOf(p));
  return out;
}

using LookupTest = test::EngineTest;

TEST_F(LookupTest, ABaseTypeFindsDerivedComponentsInComponentOrder) {
  auto& o = CreateObject("O");
  // Placed first so that a lookup for LookShape has to pass over a component that does not match,
  // while one for Component has to return exactly this one.
  auto& plain = o.AddComponent<LookPlain>();
  Add<LookRound>(o, 1);
  Add<LookShape>(o, 2);
  Add<LookSquare>(o, 3);
  Add<LookRound>(o, 4);
  struct Case {
    const char* what;
    int first;
    std::vector<int> all;
  } cases[] = {
      {"the base", IdOf(o.GetComponent<LookShape>()), Ids(o.GetComponents<LookShape>())},
      {"a registered derived type", IdOf(o.GetComponent<LookRound>()),
       Ids(o.GetComponents<LookRound>())},
      {"an unregistered derived type", IdOf(o.GetComponent<LookSquare>()),
       Ids(o.GetComponents<LookSquare>())},
  };
  const Case expect[] = {{"the base", 1, {1, 2, 3, 4}},
                         {"a registered derived type", 1, {1, 4}},
                         {"an unregistered derived type", 3, {3}}};
  // Results and expectations are paired by position, so a row added to one table must be added to
  // the other at the same place.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cases[i].first, expect[i].first) << cases[i].what;
    EXPECT_EQ(cases[i].all, expect[i].all) << cases[i].what;
  }
  EXPECT_EQ(o.GetComponent<Component>(), &plain);
  // The plain component and the four shapes.
  EXPECT_EQ(o.GetComponents<Component>().size(), 5u);
  EXPECT_EQ(o.GetComponent<LookHitFirst>(), nullptr);
}

TEST_F(LookupTest, InterfacesAreFoundWhereverTheyLieInTheComponent) {
  auto& a = CreateObject("A");
  a.AddComponent<LookPlain>();
  auto& first = Add<LookHitFirst>(a, 1);
  auto& last = Add<LookAimLast>(a, 2);
  auto& b = CreateObject("B");
  // An object with a component but without the interface: the answer must be null in the second
  // round as in the first.
  b.AddComponent<LookPlain>();
  auto& c = CreateObject("C");
  Add<LookAimLast>(c, 3);
  // Asked twice: the second answer comes the way later ones do.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(a.GetComponent<ILookHit>(), static_cast<ILookHit*>(&first));
    EXPECT_EQ(IdOf(a.GetComponent<ILookHit>()), 1);
    EXPECT_EQ(a.GetComponent<ILookAim>(), static_cast<ILookAim*>(&last));
    EXPECT_EQ(a.GetComponent<ILookAim>()->AimId(), -2);
    EXPECT_EQ(Ids(a.GetComponents<ILookHit>()), (std::vector<int>{1, 2}));
    EXPECT_EQ(b.GetComponent<ILookHit>(), nullptr);
    EXPECT_EQ(FindFirst<ILookHit>(), static_cast<ILookHit*>(&first));
    EXPECT_EQ(FindFirst<ILookAim>(), static_cast<ILookAim*>(&last));
  }
  a.SetActive(false);
  // With A switched off, the next aiming component is the one on C with Id 3, hence -3.
  EXPECT_EQ(FindFirst<ILookAim>()->AimId(), -3);
  Ref<ILookHit> held(c.GetComponent<ILookHit>());
  EXPECT_EQ(held->HitId(), 3);
}

TEST_F(LookupTest, FindFirstGoesByWhenTheObjectWasMadeNotByWhenItsComponentCame) {
  auto& older = CreateObject("Older");
  auto& newer = CreateObject("Newer");
  Add<LookRound>(newer, 2);
  EXPECT_EQ(IdOf(FindFirst<LookShape>()), 2);
  // Attached later than the one on Newer, yet found first from now on, because Older was created
  // before Newer. The search for LookRound is unaffected, since a plain LookShape is not one.
  Add<LookShape>(older, 1);
  EXPECT_EQ(IdOf(FindFirst<LookShape>()), 1);
  EXPECT_EQ(IdOf(FindFirst<LookRound>()), 2);

  // The hierarchy does not matter: an object made first and put under a later one still
  // comes first.
  auto& child = CreateObject("Child");
  auto& parent = CreateObject("Parent");
  Add<LookSquare>(parent, 4);
  Add<LookSquare>(child, 3);
  child.GetTransform().SetParent(&parent.GetTransform(), false);
  EXPECT_EQ(IdOf(FindFirst<LookSquare>()), 3);

  // Inactive objects (or under an inactive parent) are passed over; a disabled component is
  // not.
  older.SetActive(false);
  EXPECT_EQ(IdOf(FindFirst<LookShape>()), 2);
  newer.GetComponent<LookRound>()->SetEnabled(false);
  EXPECT_EQ(IdOf(FindFirst<LookShape>()), 2);
  newer.SetActive(false);
  // Older and Newer are both off, so the next in creation order is Child with 3, ahead of Parent
  // with 4 although it hangs below it.
  EXPECT_EQ(IdOf(FindFirst<LookShape>()), 3);
  // This takes out two at once: Parent itself, and Child, which is inactive through it.
  parent.SetActive(false);
  EXPECT_EQ(FindFirst<LookShape>(), nullptr);
  older.SetActive(true);
  EXPECT_EQ(IdOf(FindFirst<LookShape>()), 1);

  // Another scene has none of them.
  engine.NewEmptyScene("Other");
  EXPECT_EQ(FindFirst<LookShape>(), nullptr);
  EXPECT_EQ(FindFirst<ILookHit>(), nullptr);
}

TEST_F(LookupTest, ATemplatesObjectsComeInTheirOrderAfterTheObjectsBeforeThem) {
  Template t = test::CompileTemplateText(engine, R"({"name": "Unit",
      "components": [{"type": "LookPlain"}],
      "children": [{"name": "Gun", "components": [{"type": "LookRound"}, {"type": "LookShape"}]},
                   {"name": "Flag", "components": [{"type": "LookShape"}]}]})");
  auto& before = CreateObject("Before");
  SceneObject* unit = Instantiate(t, Vec3(0), kIdentity);
  ASSERT_NE(unit, nullptr);
  SceneObject& gun = unit->GetTransform().GetChild(0)->Owner();
  // Compares pointers because the template sets no ids, so both of Gun's shapes have Id 0. The
  // first component of the first child wins over the second one and over the one on Flag.
  EXPECT_EQ(FindFirst<LookShape>(), gun.GetComponent<LookRound>());
  // Before was created ahead of the template's objects, so a shape added to it now precedes all of
  // theirs.
  Add<LookShape>(before, 9);
  EXPECT_EQ(IdOf(FindFirst<LookShape>()), 9);
}

TEST_F(LookupTest, WhatComesAndGoesInAFrameIsSeenAtOnceExceptAPendingObject) {
  auto& host = CreateObject("Host");
  auto& driver = host.AddComponent<LookDriver>();
  auto& a = CreateObject("A");
  auto& b = CreateObject("B");
  Add<LookShape>(b, 2);
  engine.Step();

  // What a lookup in the update sees after each change, in the same frame.
  std::vector<std::string> seen;
  // Records two answers each time, the first in the scene and the first on A, because a change may
  // affect one of them and leave the other as it was.
  auto look = [&](const char* what) {
    seen.push_back(std::string(what) + ": first " + std::to_string(IdOf(FindFirst<LookShape>())) +
                   ", on a " + std::to_string(IdOf(a.GetComponent<LookShape>())));
  };
  SceneObject* made = nullptr;
  driver.Update = [&] {
    look("before");
    LookShape& added = Add<LookRound>(a, 1);
    look("added to A");
    // An undelayed request hides a component from lookups at once, although its memory stays until
    // the end of the frame.
    Destroy(&added);
    look("that one destroyed");
    LookShape& delayed = Add<LookShape>(a, 3);
    // With a delay the component counts as present until the time comes, so both lookups still
    // find 3.
    Destroy(&delayed, 0.05f);
    look("another, destroyed in 0.05 s");
    // Destroying a whole object differs from destroying a component: until the frame ends, the
    // object and its components are still found.
    Destroy(&a);
    look("A destroyed");
    made = &CreateObject("Made");
    Add<LookShape>(*made, 4);
    // Leaves A's shape as the first, since A was made before both B and Made. Once A is gone and B
    // is off, Made's 4 is the first.
    b.SetActive(false);
    look("B off, Made made");
    driver.Update = nullptr;
  };
  engine.Step();
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "before: first 2, on a 0",
                      "added to A: first 1, on a 1",
                      "that one destroyed: first 2, on a 0",
                      "another, destroyed in 0.05 s: first 3, on a 3",
                      "A destroyed: first 3, on a 3",
                      "B off, Made made: first 3, on a 3",
                  }));
  // A went at the end of that frame.
  EXPECT_EQ(IdOf(FindFirst<LookShape>()), 4);
  EXPECT_EQ(FindObject("A"), nullptr);
  // B was created before Made, so it takes the first place again as soon as it is back on.
  b.SetActive(true);
  EXPECT_EQ(IdOf(FindFirst<LookShape>()), 2);
}

TEST_F(LookupTest, ADelayedDestructionIsFoundUntilItIsDue) {
  auto& o = CreateObject("O");
  auto& gone = Add<LookShape>(o, 1);
  Add<LookShape>(o, 2);
  Destroy(&gone, 0.04f);
  std::vector<int> firsts;
  for (int i = 0; i < 5; ++i) {
    // Looks before stepping. The time reaches 2/60 s, about 0.033, in the second frame and 0.05 in
    // the third, so the first three looks still find 1 and the last two find 2.
    firsts.push_back(IdOf(o.GetComponent<LookShape>()));
    engine.Step();
  }
  // Frames of 1/60 s: due in the third.
  EXPECT_EQ(firsts, (std::vector<int>{1, 1, 1, 2, 2}));
  EXPECT_EQ(IdOf(FindFirst<LookShape>()), 2);
}

TEST_F(LookupTest, FindAllMergesEveryMatchingTypeInCreationOrder) {
  auto& old = CreateObject("Old");
  auto& a = CreateObject("A");
  Add<LookShape>(a, 1);
  auto& b = CreateObject("B");
  Add<LookRound>(b, 2);
  b.AddComponent<LookPlain>();
  Add<LookSquare>(b, 3);
  auto& c = CreateObject("C");
  Add<LookSquare>(c, 4);
  auto& off = CreateObject("Off");
  Add<LookShape>(off, 6);
  off.SetActive(false);
  // Comes first in the results in spite of being attached last, as the order follows the objects
  // and not the components.
  Add<LookRound>(old, 5);  // late, on the oldest object
  struct Case {
    const char* what;
    FindOptions options;
    std::vector<int> expect;
  } cases[] = {
      {"active objects", {}, {5, 1, 2, 3, 4}},
      {"an object's first only", {.OnePerObject = true}, {5, 1, 2, 4}},
      {"inactive ones too", {.IncludeInactive = true}, {5, 1, 2, 3, 4, 6}},
      {"both", {.IncludeInactive = true, .OnePerObject = true}, {5, 1, 2, 4, 6}},
  };
  for (const Case& k : cases) EXPECT_EQ(Ids(FindAll<LookShape>(k.options)), k.expect) << k.what;
  EXPECT_EQ(Ids(FindAll<LookRound>()), (std::vector<int>{5, 2}));

  auto& hit = Add<LookHitFirst>(c, 7);
  Add<LookAimLast>(a, 8);
  // Object A was made before C, so its 8 comes ahead of the 7 that was attached earlier.
  EXPECT_EQ(Ids(FindAll<ILookHit>()), (std::vector<int>{8, 7}));
  EXPECT_EQ(FindAll<ILookHit>()[1], static_cast<ILookHit*>(&hit));
  EXPECT_EQ(Ids(FindAll<ILookAim>()), (std::vector<int>{8}));
  EXPECT_TRUE(FindAll<LookHitFirst>({.IncludeInactive = true}).size() == 1);
}

// Only this test makes these, so no lookup has met one before it.
class LookOval : public LookShape {};
struct ILookOval {
  virtual ~ILookOval() = default;
};
class LookEgg : public Component, public ILookOval {};

TEST_F(LookupTest, ATypeWhoseComponentsAllWentBeforeAnyLookupIsFoundWhenOneComes) {
  auto& o = CreateObject("O");
  Destroy(&Add<LookOval>(o, 1));
  Destroy(&o.AddComponent<LookEgg>());
  // A lookup that matches nothing now must not settle the answer for good: the same searches have
  // to succeed once new components of these types arrive.
  EXPECT_EQ(FindFirst<LookShape>(), nullptr);
  EXPECT_EQ(FindFirst<ILookOval>(), nullptr);
  engine.Step();
  EXPECT_EQ(FindFirst<LookShape>(), nullptr);
  Add<LookOval>(o, 2);
  auto& egg = o.AddComponent<LookEgg>();
  EXPECT_EQ(IdOf(FindFirst<LookShape>()), 2);
  EXPECT_EQ(FindFirst<ILookOval>(), static_cast<ILookOval*>(&egg));
  EXPECT_EQ(FindAll<ILookOval>().size(), 1u);
}

// The count moves with every component of the type attached, wherever, and with nothing else,
// so a list kept from FindAll is whole while the count stays.
TEST_F(LookupTest, TheCountOfAttachedComponentsGrowsWithEachOneAttachedAndOnlyThen) {
  const Scene& scene = Engine::Current().GetScene();
  auto& a = CreateObject("A");
  auto& off = CreateObject("Off");
  off.SetActive(false);
  std::vector<std::string> seen;
  // Notes the count for the base type and then the one for the derived type, so "2 1" means two
  // shapes of which one is round.
  auto note = [&](const char* what) {
    seen.push_back(std::string(what) + ": " + std::to_string(scene.AttachedSoFar<LookShape>()) +
                   " " + std::to_string(scene.AttachedSoFar<LookRound>()));
  };
  note("none");
  Add<LookShape>(a, 1);
  note("one");
  // Raises both counts, since a round one is also a shape. That its object is switched off makes
  // no difference.
  LookShape& round = Add<LookRound>(off, 2);
  note("a derived one on an inactive object");
  a.AddComponent<LookPlain>();
  Add<LookHitFirst>(a, 3);
  note("other types");
  // The count never goes down, neither at the request nor when the component is freed. A fall
  // followed by an attachment would otherwise look like no change at all.
  Destroy(&round);
  note("one destroyed");
  engine.Step();
  note("a frame later");
  Add<LookSquare>(a, 4);
  note("an unregistered derived one");
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "none: 0 0",
                      "one: 1 0",
                      "a derived one on an inactive object: 2 1",
                      "other types: 2 1",
                      "one destroyed: 2 1",
                      "a frame later: 2 1",
                      "an unregistered derived one: 3 1",
                  }));
  // No component implementing this interface was attached here; LookHitFirst implements just the
  // base interface.
  EXPECT_EQ(scene.AttachedSoFar<ILookAim>(), 0u);
}

// A kept lookup answers as FindFirst and FindAll do through components and objects that come,
// go, switch off and on, on new objects and old ones, by a base type and by an interface.
TEST_F(LookupTest, AKeptLookupAnswersAsTheSceneDoesThroughChanges) {
  // Both are made before any component exists and are used to the end, so each check tests what
  // they kept from the earlier ones.
  KeptLookup<LookShape> shapes;
  KeptLookup<ILookHit> hits;
  auto& old = CreateObject("Old");
  auto& a = CreateObject("A");
  Add<LookShape>(a, 1);
  Add<LookHitFirst>(a, 10);
  std::vector<std::string> differ;
  // Notes the name of a step only if some answer differs, so the final comparison with an empty
  // list prints the steps that failed. The lists are compared in order.
  auto check = [&](const std::string& what) {
    std::vector<LookShape*> kept;
    shapes.ForEach([&](LookShape& s) { kept.push_back(&s); });
    std::vector<ILookHit*> keptHits;
    hits.ForEach([&](ILookHit& h) { keptHits.push_back(&h); });
    if (kept != FindAll<LookShape>() || shapes.First() != FindFirst<LookShape>() ||
        keptHits != FindAll<ILookHit>() || hits.First() != FindFirst<ILookHit>())
      differ.push_back(what);
  };
  check("at first");
  auto& b = CreateObject("B");
  LookShape& round = Add<LookRound>(b, 2);
  Add<LookAimLast>(b, 11);
  check("added on a new object");
  a.SetActive(false);
  check("the first object off");
  // These have to be inserted ahead of everything already kept, because their object is the
  // oldest. Appending new finds to the end would be wrong here.
  Add<LookSquare>(old, 3);
  Add<LookAimLast>(old, 12);
  check("added on the oldest object");
  a.SetActive(true);
  Destroy(&round);
  check("one destroyed");
  Destroy(&old);
  check("an object destroyed, this frame");
  engine.Step();
  check("a frame later");
  EXPECT_EQ(differ, std::vector<std::string>{});
  EXPECT_EQ(IdOf(shapes.First()), 1);
  EXPECT_EQ(IdOf(hits.First()), 10);
}

TEST_F(LookupTest, AComponentOnNoObjectIsStillCastByWhatItIs) {
  // Lives on the stack and was never attached, so the cast cannot rely on anything that an object
  // or a scene knows about it.
  LookRound loose;
  LookHitFirst hit;
  EXPECT_EQ(TypeCast<LookShape>::From(&loose), &loose);
  EXPECT_EQ(TypeCast<ILookHit>::From(&loose), nullptr);
  EXPECT_EQ(TypeCast<ILookHit>::From(&hit), static_cast<ILookHit*>(&hit));
  EXPECT_EQ(TypeCast<LookShape>::From(nullptr), nullptr);
}

class LookSystem : public EngineSystem {};
class LookLaterSystem : public LookSystem {};

TEST_F(LookupTest, SystemsAreFoundByTypeAndOneAddedAfterAMissIsSeen) {
  EXPECT_EQ(engine.GetSystem<LookSystem>(), nullptr);
  auto& later = engine.AddSystem<LookLaterSystem>();
  // Found by its base type, even though the same question was answered with null just before the
  // system was added.
  EXPECT_EQ(engine.GetSystem<LookSystem>(), &later);
  engine.AddSystem<LookSystem>();
  // The exact type does not win over a derived one that was added earlier; the order of adding
  // decides.
  EXPECT_EQ(engine.GetSystem<LookSystem>(), &later) << "the first one added";
  EXPECT_EQ(engine.GetSystem<LookLaterSystem>(), &later);
}

// The lookups as a walk over every object and component with dynamic_cast would answer them.
template <class T>
std::vector<T*> Walked(FindOptions options) {
  std::vector<T*> out;
  Engine::Current().GetScene().ForEachObject([&](SceneObject& o) {
    if (!options.IncludeInactive && !o.ActiveInHierarchy()) return;
    for (const auto& c : o.Components()) {
      // Components being destroyed are left out at once, but there is no such test for the object,
      // so those of a pending object still count until the frame ends.
      if (c->IsDestroying()) continue;
      if (T* p = dynamic_cast<T*>(c.get())) {
        out.push_back(p);
        // Leaves the loop over this object's components; the walk goes on with the next object.
        if (options.OnePerObject) break;
      }
    }
  });
  return out;
}

template <class T>
void ExpectSameAsAWalk(const std::string& after) {
  // The four combinations of the two options. A failed ASSERT returns from this function only, so
  // the caller goes on with its next check.
  for (FindOptions o :
       {FindOptions{}, FindOptions{.OnePerObject = true}, FindOptions{.IncludeInactive = true},
        FindOptions{.IncludeInactive = true, .OnePerObject = true}}) {
    auto walked = Walked<T>(o);
    ASSERT_EQ(FindAll<T>(o), walked) << after << " (inactive " << o.IncludeInactive
                                     << ", one per object " << o.OnePerObject << ")";
    // FindFirst considers active objects only, so it can be compared only with a walk that leaves
    // the inactive ones out.
    if (!o.IncludeInactive) {
      ASSERT_EQ(FindFirst<T>(), walked.empty() ? nullptr : walked[0]) << after;
    }
  }
}

// A long run of objects and components coming, going, moving and switching on and off,
// between frames and within them: after every change the index answers as a walk does.
TEST_F(LookupTest, TheIndexAnswersAsAWalkWouldThroughAnyRunOfChanges) {
  // A fixed seed gives the same run of changes each time, so the step named in a failure can be
  // reached again.
  uint32_t state = 12345;
  // Returns a number from 0 to n - 1, so n must not be 0. The state wraps around at 32 bits, and
  // its lowest eight bits are dropped because in a generator of this kind they repeat after short
  // cycles.
  auto draw = [&](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  std::vector<Ref<SceneObject>> objects;
  // Drops the references that have gone empty before it picks, so it never returns a freed object.
  // With none left it returns null without drawing.
  auto anyObject = [&]() -> SceneObject* {
    std::erase_if(objects, [](const Ref<SceneObject>& r) { return !r; });
    return objects.empty() ? nullptr : objects[draw(static_cast<uint32_t>(objects.size()))].Get();
  };
  int id = 0;
  for (int step = 0; step < 1500; ++step) {
    std::string what;
    SceneObject* o = anyObject();
    // The cases sharing a branch set the weights: two draws in ten make an object, three add a
    // component, and the remaining five kinds of change get one each.
    switch (draw(10)) {
      case 0:
      case 1: {
        SceneObject& made = CreateObject("O" + std::to_string(step));
        if (o && draw(2)) made.GetTransform().SetParent(&o->GetTransform(), false);
        objects.emplace_back(&made);
        what = "made an object";
        break;
      }
      case 2:
      case 3:
      case 4:
        // Here continue goes on to the next step and skips the checks, as nothing has changed. A
        // break leads on to them.
        if (!o) continue;
        switch (draw(6)) {
          case 0:
            Add<LookShape>(*o, ++id);
            break;
          case 1:
            Add<LookRound>(*o, ++id);
            break;
          case 2:
            Add<LookSquare>(*o, ++id);
            break;
          case 3:
            o->AddComponent<LookPlain>();
            break;
          case 4:
            Add<LookHitFirst>(*o, ++id);
            break;
          case 5:
            Add<LookAimLast>(*o, ++id);
            break;
        }
        what = "added a component";
        break;
      case 5:
        if (!o || o->Components().empty()) continue;
        // May pick a component that is already being destroyed, so repeated requests are part of
        // the run too.
        Destroy(o->Components()[draw(static_cast<uint32_t>(o->Components().size()))].get());
        what = "destroyed a component";
        break;
      case 6:
        // Goes on in one draw out of three, so objects are destroyed much less often than they are
        // made and the scene does not keep emptying.
        if (!o || draw(3)) continue;
        Destroy(o);
        what = "destroyed an object";
        break;
      case 7:
        if (!o) continue;
        o->SetActive(!o->ActiveSelf());
        what = "switched an object";
        break;
      case 8:
        if (!o) continue;
        // The new parent must be neither the object itself nor anything below it, or the hierarchy
        // would close into a loop. If the pick is unsuitable, the object is moved to the top level
        // instead.
        if (SceneObject* p = anyObject();
            p && p != o && !p->GetTransform().IsChildOf(o->GetTransform()))
          o->GetTransform().SetParent(&p->GetTransform(), false);
        else
          o->GetTransform().SetParent(nullptr, false);
        what = "moved an object";
        break;
      case 9:
        // Carries out the destructions requested since the last frame. Between two such steps the
        // checks see objects that are pending but not yet gone.
        engine.Step();
        what = "a frame";
        break;
    }
    what = "step " + std::to_string(step) + ", " + what;
    ExpectSameAsAWalk<LookShape>(what);
    ExpectSameAsAWalk<LookRound>(what);
    ExpectSameAsAWalk<ILookHit>(what);
    ExpectSameAsAWalk<ILookAim>(what);
    // Matches every component, so it also covers the plain ones that the four searches above must
    // leave out.
    ExpectSameAsAWalk<Component>(what);
  }
}

}  // namespace
}  // namespace fm
