// The shared targeting rules and side markers.
#include <gtest/gtest.h>

#include <set>

#include "support/EngineFixture.h"
#include "units/Combat.h"
#include "units/SideMarker.h"

namespace fm {
namespace {

class CombatTest : public test::EngineTest {
 protected:
  // The unit has no parent, so the position set here is its place in the world.
  Ref<Ally> Unit(const std::string& name, Vec3 at) {
    auto& o = CreateObject(name);
    o.GetTransform().SetPosition(at);
    return Ref<Ally>(&o.AddComponent<Ally>());
  }
  // Collects the distinct values drawn. With 3000 draws, even a value with a one in a hundred
  // chance would be missed only about once in ten trillion runs.
  std::set<int> Drawn(int bound, int draws = 3000) {
    std::set<int> seen;
    for (int i = 0; i < draws; ++i) seen.insert(PickIndex(bound));
    return seen;
  }
};

TEST_F(CombatTest, NearestUnitPrefersTheEarlierEntryOnATie) {
  // Seen from the origin, the last three are all exactly 3 away and only "far" is further, so list
  // order alone decides.
  std::vector<Ref<Ally>> list = {Unit("far", {0, 0, 9}), Unit("tieA", {3, 0, 0}),
                                 Unit("tieB", {-3, 0, 0}), Unit("near?", {0, 0, -3})};
  Vec3 from(0, 0, 0);
  EXPECT_EQ(FindNearest(list, 0, from)->Owner().Name(), "tieA");
  EXPECT_EQ(FindClosestIn(list, from)->Owner().Name(), "tieA");
  // Order decides, not position: put the later one first.
  std::swap(list[1], list[2]);
  EXPECT_EQ(FindNearest(list, 0, from)->Owner().Name(), "tieB");
  EXPECT_EQ(FindClosestIn(list, from)->Owner().Name(), "tieB");
  // From z = 8 "far" is 1 away and the tied pair about 8.5, so distance still comes before order.
  EXPECT_EQ(FindClosestIn(list, Vec3(0, 0, 8))->Owner().Name(), "far");
  std::vector<Ref<Ally>> empty;
  EXPECT_EQ(FindNearest(empty, 0, from), nullptr);
  EXPECT_EQ(FindClosestIn(empty, from), nullptr);
}

// The packed walk answers as the list's own walk does after each change between two asks: a
// unit moved by itself or by its parent, the nearest dying, entries swapped or replaced, and
// a turn (which moves nothing).
TEST_F(CombatTest, TheNearestFromThePackIsTheWalksAfterEveryChange) {
  auto& holder = CreateObject("Holder");
  std::vector<Ref<Ally>> list = {Unit("a", {0, 0, 9}), Unit("b", {3, 0, 0}), Unit("c", {-3, 0, 0}),
                                 Unit("d", {0, 0, -4}), Unit("e", {6, 0, 6})};
  list[3]->Owner().GetTransform().SetParent(&holder.GetTransform());
  // One cache serves every ask below, so anything it keeps from an earlier ask could show up as a
  // wrong answer.
  NearestCache<Ally> cache;
  const Vec3 froms[] = {Vec3(0), Vec3(0, 0, 8), Vec3(-2, 0, -3), Vec3(5, 0, 5)};
  auto expectTheWalks = [&](const char* after) {
    SCOPED_TRACE(after);
    for (const Vec3& from : froms) {
      EXPECT_EQ(cache.Nearest(list, from), FindNearest(list, 0, from));
      EXPECT_EQ(cache.Closest(list, from), FindClosestIn(list, from));
    }
  };
  auto pos = [&](std::size_t i) -> Transform& { return list[i]->Owner().GetTransform(); };
  expectTheWalks("the first ask");
  // From the origin "b" and "c" tied at 3 and "b" won as the earlier; with it gone to 20, the
  // answer must change to "c".
  pos(1).SetPosition(Vec3(20, 0, 0));
  expectTheWalks("the nearest moved away");
  // Only the parent moves, yet "d" goes from z = -4 to -0.5 and becomes the nearest to the origin.
  holder.GetTransform().SetPosition(Vec3(0, 0, 3.5f));
  expectTheWalks("a parent moved one of them nearer");
  pos(2).SetRotation(Euler(0, 90, 0));
  expectTheWalks("one turned");
  // The unit stays in the scene until the next step, so the walks are compared both while it is
  // dying and once its entry is empty.
  Destroy(&list[3]->Owner());
  expectTheWalks("the nearest is being destroyed");
  engine.Step();
  expectTheWalks("it is gone");
  std::swap(list[0], list[4]);
  expectTheWalks("two swapped places in the list");
  // The list keeps its length, so a change in size could not reveal the new unit.
  list[2] = Unit("f", {0, 0, 1});
  expectTheWalks("one replaced by a new unit");
  list.clear();
  EXPECT_EQ(cache.Nearest(list, Vec3(0)), nullptr);
}

// The bound is exclusive and one below the number of entries, but never under 1 for a list that
// has any: three units give 2, so indices 0 and 1. The cross bound follows the smaller army, so 10
// against 3 and 3 against 10 both give 2.
TEST_F(CombatTest, RandomPicksNeverChooseTheLastOfSeveralEntries) {
  struct Case {
    const char* what;
    int bound;
    std::set<int> expected;
  } cases[] = {
      {"1 unit, list bound", ListBound(1), {0}},
      {"2 units, list bound", ListBound(2), {0}},
      {"3 units, list bound", ListBound(3), {0, 1}},
      {"E = 10, P = 3, cross bound", CrossBound(10, 3), {0, 1}},
      {"E = 3, P = 10, cross bound", CrossBound(3, 10), {0, 1}},
      {"E = 1, P = 5, cross bound", CrossBound(1, 5), {0}},
      {"E = 6, P = 1, cross bound", CrossBound(6, 1), {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Drawn(c.bound), c.expected);
  }
  EXPECT_EQ(CrossBound(10, 3), 2);
  EXPECT_EQ(ListBound(0), 0);
}

TEST_F(CombatTest, AMarkerDestroysItsWholeUnitAfterTheDelay) {
  auto& unit = CreateObject("Soldier");
  CreateObject("Gun", &unit.GetTransform());
  auto& marker = unit.AddComponent<Enemy>();
  Ref<SceneObject> ref(&unit);
  engine.Step();
  marker.DestroyThisGameObj(2);
  // 119 frames are 1.983 s, just short of the delay; the next step reaches 2 s.
  Steps(119);  // 2 s at 60 frames per second: gone in the frame that reaches it
  EXPECT_TRUE(ref);
  engine.Step();
  EXPECT_FALSE(ref);
  // The child goes with its parent, so no part of the unit is left behind.
  EXPECT_EQ(FindObject("Gun"), nullptr);
}

TEST_F(CombatTest, LayersAreFoundByName) {
  test::TempContent files;
  // A layer's number is its place in this array, counted from 0: "Bullet" is 1 and "Follower" 3.
  // The rival followers' layer is left out on purpose, to get -1.
  files.Write("physics.json", R"({"layers": ["Default", "Bullet", "Rock", "Follower"]})");
  engine.GetContent().SetRoot(files.Root());
  EXPECT_EQ(LayerByName(names::kBulletLayer), 1);
  EXPECT_EQ(LayerByName(names::kFollowerLayer), 3);
  EXPECT_EQ(LayerByName(names::kEnemyFollowerLayer), -1);
}

// The game's own physics table holds every layer the game names in code.
TEST_F(CombatTest, EveryLayerTheGameNamesIsInItsPhysicsTable) {
  for (const NamedLayer* layer : {&names::kBulletLayer, &names::kRockLayer, &names::kFollowerLayer,
                                  &names::kEnemyFollowerLayer})
    EXPECT_GT(LayerByName(*layer), 0) << layer->Name();
  EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);
}

}  // namespace
}  // namespace fm
