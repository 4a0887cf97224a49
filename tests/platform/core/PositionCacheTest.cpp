// A cached world position follows every change of the transform and of those above it.
#include "platform/core/PositionCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace fm {
namespace {

using PositionCacheTest = test::EngineTest;

// The changes build on each other, each applied to what the earlier ones left. The leaf starts at
// (1, 1, 2), its own offset plus the middle's, and the root's move to x = 5 takes it to (6, 1, 2).
TEST_F(PositionCacheTest, FollowsEveryChangeAboveAndOfTheTransform) {
  Transform& root = CreateObject("Root").GetTransform();
  Transform& mid = CreateObject("Mid", &root).GetTransform();
  Transform& leaf = CreateObject("Leaf", &mid).GetTransform();
  Transform& other = CreateObject("Other").GetTransform();
  leaf.SetLocalPosition(Vec3(1, 0, 2));
  mid.SetLocalPosition(Vec3(0, 1, 0));
  PositionCache cache;
  struct Change {
    const char* what;
    std::function<void()> apply;
  } changes[] = {
      {"nothing", [] {}},
      {"the root moves", [&] { root.SetLocalPosition(Vec3(5, 0, 0)); }},
      {"the middle turns", [&] { mid.SetLocalEulerAngles(Vec3(0, 90, 0)); }},
      {"the root grows", [&] { root.SetLocalScale(Vec3(2)); }},
      {"the leaf moves", [&] { leaf.SetLocalPosition(Vec3(-1, 0, 0)); }},
      {"the leaf goes under another, keeping its local pose",
       [&] { leaf.SetParent(&other, false); }},
      {"that one moves", [&] { other.SetLocalPosition(Vec3(0, 0, 7)); }},
      {"the leaf goes to the top", [&] { leaf.SetParent(nullptr, false); }},
      {"the middle comes under the leaf", [&] { mid.SetParent(&leaf, false); }},
  };
  for (const Change& c : changes) {
    c.apply();
    EXPECT_EQ(cache.Of(leaf), leaf.Position()) << c.what;
    // Asked again with no change in between, the answer must stay the same, whether or not it was
    // worked out anew.
    EXPECT_EQ(cache.Of(leaf), leaf.Position()) << c.what << ", asked again";
  }
  // One cache asked about another transform answers for that one.
  EXPECT_EQ(cache.Of(mid), mid.Position());
  EXPECT_EQ(cache.Of(leaf), leaf.Position());
}

// Twelve transforms, each one unit along z from its parent, put the last at (0, 0, 11). Moving the
// first then changes only x, to 3, although eleven levels lie between them.
TEST_F(PositionCacheTest, ADeepTransformIsWorkedOutEveryTime) {
  std::vector<Transform*> chain{&CreateObject("T0").GetTransform()};
  for (int i = 1; i < 12; ++i) {
    chain.push_back(&CreateObject("T" + std::to_string(i), chain.back()).GetTransform());
    chain.back()->SetLocalPosition(Vec3(0, 0, 1));
  }
  PositionCache cache;
  EXPECT_EQ(cache.Of(*chain.back()), chain.back()->Position());
  chain.front()->SetLocalPosition(Vec3(3, 0, 0));
  EXPECT_EQ(cache.Of(*chain.back()), chain.back()->Position());
  // Compared with a plain number too, since the two sides above could agree and both be out of
  // date.
  EXPECT_EQ(cache.Of(*chain.back()).x, 3);
}

}  // namespace
}  // namespace fm
