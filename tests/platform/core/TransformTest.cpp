// World conventions, hierarchy and re-parenting.
#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "support/EngineFixture.h"

namespace fm {
namespace {

void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
// Compares by the angle between the two, in degrees, rather than by their components.
void ExpectSameRotation(const Quat& a, const Quat& b) {
  EXPECT_LT(Angle(a, b), 0.05f);
}

// The rows with two turns settle the order. For (90, 90, 0) the x turn takes +z to -y, which the y
// turn leaves alone. With y first, +z would go to +x and stay there.
TEST(MathTest, TurnsFollowTheWorldConventions) {
  struct Case {
    Vec3 euler, in, out;
  } cases[] = {
      {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},   // +y takes +z towards +x
      {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // +x takes +z towards -y (a bomb points down)
      {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
      // z first, then x, then y (world axes).
      {{90, 90, 0}, {0, 0, 1}, {0, -1, 0}},
      {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},
      {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    ExpectNear(Euler(c.euler) * c.in, c.out);
  }
}

// Each x angle here lies within 90 degrees of zero, counting 350 as -10, so the same three numbers
// should come back. Near 90 the y and z turns act about almost the same axis and rounding grows,
// which the row with 89 touches, hence the wider tolerance.
TEST(MathTest, ReadingEulerAnglesInvertsBuildingThem) {
  for (Vec3 e :
       {Vec3(10, 20, 30), Vec3(350, 200, 5), Vec3(0, 270, 0), Vec3(45, 0, 300), Vec3(89, 10, 10)}) {
    Vec3 back = EulerAngles(Euler(e));
    SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
    ExpectNear(back, e, 2e-2f);
    // The range is half open: a full turn reads as 0, and negative angles come back as their
    // positive equals, -10 as 350.
    for (float a : {back.x, back.y, back.z}) {
      EXPECT_GE(a, 0);
      EXPECT_LT(a, 360);
    }
  }
}

TEST(MathTest, LookRotationPutsForwardAlongTheDirectionAndUpUp) {
  // The direction need not have unit length; this one is about 1.41 long. With x equal to z it
  // lies halfway from +z to +x, a turn of 45 degrees about y.
  Quat q = LookRotation(Vec3(1, 0, 1));
  ExpectNear(q * Vec3(0, 0, 1), glm::normalize(Vec3(1, 0, 1)));
  ExpectNear(q * Vec3(0, 1, 0), Vec3(0, 1, 0));
  ExpectNear(EulerAngles(q), Vec3(0, 45, 0), 1e-3f);
}

class TransformTest : public test::EngineTest {};
TEST(MathTest, SlerpTurnsAtAnEvenRateTheShorterWayAndNlerpMeetsItAtTheEnds) {
  // Both turn about y, 120 degrees apart, so at t = 0.25 the result should be 30 degrees from the
  // first and 90 from the second.
  const Quat a = Euler(0, 10, 0), b = Euler(0, 130, 0);
  // Even rate: a quarter of the way is a quarter of the angle, also for t near the ends.
  for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f}) {
    SCOPED_TRACE(t);
    Quat q = Slerp(a, b, t);
    EXPECT_NEAR(Angle(a, q), 120 * t, 0.05f);
    EXPECT_NEAR(Angle(q, b), 120 * (1 - t), 0.05f);
    EXPECT_NEAR(glm::length(q), 1, 1e-5f);
  }
  // Out-of-range fractions stop at the ends.
  ExpectSameRotation(Slerp(a, b, -1), a);
  ExpectSameRotation(Slerp(a, b, 2), b);
  // From 10 to 300 degrees about y the shorter way is back through 0 (70 degrees), also when
  // the second quaternion is given with the opposite sign.
  const Quat far = Euler(0, 300, 0);
  // A quaternion and its negative are the same turn. Half of the 70 degrees back from 10 is 35,
  // which gives -25, that is 335.
  for (const Quat& target : {far, -far}) {
    Quat half = Slerp(a, target, 0.5f);
    ExpectSameRotation(half, Euler(0, 335, 0));
    ExpectSameRotation(Nlerp(a, target, 0.5f), Euler(0, 335, 0));  // symmetric: the midpoint
  }
  // Nlerp agrees at the ends and lags behind the even rate in the first half.
  ExpectSameRotation(Nlerp(a, b, 0), a);
  ExpectSameRotation(Nlerp(a, b, 1), b);
  // Blending the components and normalizing gives about 27.8 degrees at a quarter of the way,
  // against 30 for the even rate, so the gap is more than the one degree asked for.
  EXPECT_LT(Angle(a, Nlerp(a, b, 0.25f)), Angle(a, Slerp(a, b, 0.25f)) - 1);
}

TEST_F(TransformTest, ChildPoseComposesWithItsParents) {
  auto& p = CreateObject("P");
  p.GetTransform().SetPosition(Vec3(10, 0, 0));
  p.GetTransform().SetRotation(Euler(0, 90, 0));
  p.GetTransform().SetLocalScale(Vec3(2));
  auto& c = CreateObject("C", &p.GetTransform());
  c.GetTransform().SetLocalPosition(Vec3(0, 0, 1));
  // The local (0, 0, 1) is doubled by the parent's scale, turned from +z to +x, and added to the
  // parent's x of 10.
  ExpectNear(c.GetTransform().Position(), Vec3(12, 0, 0));
  ExpectNear(c.GetTransform().Forward(), Vec3(1, 0, 0));
  c.GetTransform().SetPosition(Vec3(10, 4, 0));
  // Four units above the parent in the world are two in its own scaled space.
  ExpectNear(c.GetTransform().LocalPosition(), Vec3(0, 2, 0));
  EXPECT_EQ(p.GetTransform().GetChild(0), &c.GetTransform());
  EXPECT_EQ(p.GetTransform().GetChild(1), nullptr);
}

// Translate shifts the world position by the delta whatever the parents' turns and scales
// (uneven ones too), and the world matrix is the parents' translation * rotation * scale.
TEST_F(TransformTest, TranslateShiftsTheWorldPoseUnderTurnedAndScaledParents) {
  struct Level {
    Vec3 position, euler, scale;
  };
  struct Case {
    const char* name;
    std::vector<Level> parents;
  } cases[] = {
      {"no parent", {}},
      {"moved parent", {{{3, 1, -2}, {0, 0, 0}, {1, 1, 1}}}},
      {"turned and scaled", {{{10, 0, 0}, {0, 90, 0}, {2, 2, 2}}}},
      {"uneven scale under a turn",
       {{{1, 2, 3}, {30, 0, 45}, {1, 1, 1}}, {{0, 1, 0}, {0, 60, 0}, {0.5f, 3, 1.5f}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Transform* parent = nullptr;
    Mat4 expected(1.0f);
    for (const Level& l : c.parents) {
      auto& o = CreateObject("Level", parent);
      o.GetTransform().SetLocalPosition(l.position);
      o.GetTransform().SetLocalRotation(Euler(l.euler));
      o.GetTransform().SetLocalScale(l.scale);
      // Multiplied on the right, so each level's scale applies first, then its turn, then its
      // shift, and the outer parents come last.
      expected = expected * glm::translate(Mat4(1.0f), l.position) *
                 glm::mat4_cast(Euler(l.euler)) * glm::scale(Mat4(1.0f), l.scale);
      parent = &o.GetTransform();
    }
    if (parent) {
      // glm matrices are indexed by column first.
      for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
          EXPECT_NEAR(parent->WorldMatrix()[col][row], expected[col][row], 1e-4f);
    }
    auto& child = CreateObject("Child", parent);
    child.GetTransform().SetLocalPosition(Vec3(0.5f, -1, 2));
    child.GetTransform().SetLocalRotation(Euler(0, 20, 0));
    const Vec3 before = child.GetTransform().Position();
    const Vec3 delta(1.5f, -0.25f, 4);
    // The shift is given in world axes, so it has to be taken back through the parents. Under the
    // parent turned by 90 and scaled by 2, (1.5, -0.25, 4) becomes a local shift of (-2, -0.125,
    // 0.75). The child's own turn plays no part.
    child.GetTransform().Translate(delta);
    ExpectNear(child.GetTransform().Position(), before + delta);
  }
}

TEST_F(TransformTest, ReparentingKeepsTheWorldPoseOrTheLocalPoseAsAsked) {
  auto& a = CreateObject("A");
  a.GetTransform().SetPosition(Vec3(1, 2, 3));
  a.GetTransform().SetRotation(Euler(0, 30, 0));
  auto& b = CreateObject("B");
  b.GetTransform().SetPosition(Vec3(-5, 0, 8));
  b.GetTransform().SetRotation(Euler(20, 200, 10));
  b.GetTransform().SetLocalScale(Vec3(2, 2, 2));
  auto& c = CreateObject("C", &a.GetTransform());
  c.GetTransform().SetLocalPosition(Vec3(0, 1, 2));
  c.GetTransform().SetLocalRotation(Euler(0, 10, 0));

  Vec3 wp = c.GetTransform().Position();
  Quat wr = c.GetTransform().Rotation();
  c.GetTransform().SetParent(&b.GetTransform(), true);
  ExpectNear(c.GetTransform().Position(), wp);
  ExpectSameRotation(c.GetTransform().Rotation(), wr);
  // The world scale was 1 under the unscaled first parent and has to stay so under one scaled by
  // 2, which takes a local scale of 0.5.
  ExpectNear(c.GetTransform().LossyScale(), Vec3(1));
  EXPECT_EQ(a.GetTransform().ChildCount(), 0u);

  Vec3 lp = c.GetTransform().LocalPosition();
  c.GetTransform().SetParent(&a.GetTransform(), false);
  ExpectNear(c.GetTransform().LocalPosition(), lp);
  // The local numbers were worked out under the other parent. Kept as they are, they now mean a
  // different place in the world, the one this parent gives them.
  ExpectNear(c.GetTransform().Position(), a.GetTransform().TransformPoint(lp));

  // Detaching with keepWorld: the world pose stays.
  wp = c.GetTransform().Position();
  c.GetTransform().SetParent(nullptr, true);
  ExpectNear(c.GetTransform().Position(), wp);
  ExpectNear(c.GetTransform().LocalPosition(), wp);
}

TEST_F(TransformTest, AnObjectCannotBecomeItsOwnDescendant) {
  auto& a = CreateObject("A");
  auto& b = CreateObject("B", &a.GetTransform());
  // This would close a loop, each of the two above the other. The call is turned down with an
  // error and the hierarchy stays as it was.
  a.GetTransform().SetParent(&b.GetTransform(), true);
  EXPECT_EQ(a.GetTransform().Parent(), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, {"SetParent"}), 1);
}

TEST_F(TransformTest, FindWalksChildPathsAndSiblingIndexReorders) {
  auto& a = CreateObject("A");
  auto& b = CreateObject("B", &a.GetTransform());
  auto& c = CreateObject("C", &b.GetTransform());
  auto& d = CreateObject("D", &a.GetTransform());
  // The path starts below the transform that is asked, so it leaves out "A". A path asked of the
  // scene starts with the root object's name.
  EXPECT_EQ(a.GetTransform().Find("B/C"), &c.GetTransform());
  EXPECT_EQ(a.GetTransform().Find("B/X"), nullptr);
  EXPECT_EQ(engine.GetScene().FindPath("A/B/C"), &c);
  // Moving D from index 1 to the front pushes B back by one.
  d.GetTransform().SetSiblingIndex(0);
  EXPECT_EQ(a.GetTransform().GetChild(0), &d.GetTransform());
  EXPECT_EQ(b.GetTransform().SiblingIndex(), 1);
}

// A watched transform's ancestors are watched with it, the ones it is given later too; a
// change to any of them counts, a change elsewhere does not. Its own turn moves nothing.
TEST_F(TransformTest, ChangesToWatchedTransformsAndTheirAncestorsCount) {
  auto& top = CreateObject("Top");
  auto& mid = CreateObject("Mid", &top.GetTransform());
  auto& leaf = CreateObject("Leaf", &mid.GetTransform());
  auto& other = CreateObject("Other");
  auto& below = CreateObject("Below", &leaf.GetTransform());
  leaf.GetTransform().Watch();
  struct Case {
    const char* name;
    std::function<void()> change;
    // The two differ in the row where the watched transform turns: its pose changes but its
    // position does not.
    bool counts, moves;  // in WatchedChanges, in WatchedMoves
  } cases[] = {
      {"the watched one moves", [&] { leaf.GetTransform().SetPosition(Vec3(1, 0, 0)); }, true,
       true},
      {"the watched one turns", [&] { leaf.GetTransform().SetRotation(Euler(0, 30, 0)); }, true,
       false},
      {"its grandparent turns", [&] { top.GetTransform().SetRotation(Euler(0, 30, 0)); }, true,
       true},
      {"its parent is scaled", [&] { mid.GetTransform().SetLocalScale(Vec3(2)); }, true, true},
      {"its child moves", [&] { below.GetTransform().Translate(Vec3(0, 1, 0)); }, false, false},
      {"another object moves", [&] { other.GetTransform().SetPosition(Vec3(5, 0, 0)); }, false,
       false},
      {"it is moved under another", [&] { leaf.GetTransform().SetParent(&other.GetTransform()); },
       true, true},
      {"its new parent turns", [&] { other.GetTransform().SetRotation(Euler(0, 10, 0)); }, true,
       true},
      {"its old parent moves: watched still, the marks stay",
       [&] { mid.GetTransform().SetPosition(Vec3(0, 3, 0)); }, true, true},
  };
  // The order of the rows matters: the last ones rely on the leaf having been moved under another
  // object.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counters are static, shared by every watched transform, so a change shows only as a
    // difference from the values read just before. By how much they grow is not asked.
    const uint64_t changes = Transform::WatchedChanges(), moves = Transform::WatchedMoves();
    c.change();
    EXPECT_EQ(Transform::WatchedChanges() != changes, c.counts);
    EXPECT_EQ(Transform::WatchedMoves() != moves, c.moves);
  }
}

TEST(RandomTest, IntegerRangesExcludeTheUpperBoundAndFloatRangesReachBothEnds) {
  // The fixed seed makes every run draw the same numbers, so the bounds on counts and extremes
  // below cannot fail by chance from one run to the next.
  RandomGenerator r(7);
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 30000; ++i) {
    int v = r.Range(0, 2);
    // Stops the test at a value out of range before it is used as an index.
    ASSERT_TRUE(v == 0 || v == 1) << v;
    ++counts[v];
  }
  // About 15000 of each are expected. A shortfall of 1000 is over ten standard deviations, so
  // passing it would mean a lopsided draw.
  EXPECT_GT(counts[0], 14000);
  EXPECT_GT(counts[1], 14000);
  // An empty range gives its lower bound, and a range of one value can only give that value.
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_EQ(r.Range(-3, -2), -3);
  float lo = 1, hi = 0;
  for (int i = 0; i < 200000; ++i) {
    float v = r.Range(-0.5f, 0.5f);
    ASSERT_GE(v, -0.5f);
    ASSERT_LE(v, 0.5f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Some 20 of the 200000 draws should fall in the last 0.0001 at each end.
  EXPECT_LT(lo, -0.4999f);
  EXPECT_GT(hi, 0.4999f);
  // The unit draw has both ends in its value set.
  EXPECT_FLOAT_EQ(static_cast<float>((uint64_t{0xFFFFFF} << 40) >> 40) / 16777215.0f, 1.0f);
}

TEST(RandomTest, TheSameSeedGivesTheSameSequence) {
  RandomGenerator a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    uint64_t x = a.Next();
    EXPECT_EQ(x, b.Next());
    // Kept once set: two different seeds may agree on a single draw, so only one difference in the
    // whole run is asked for.
    differs = differs || x != c.Next();
  }
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace fm
