#include "platform/physics/HandlePool.h"

#include <gtest/gtest.h>

#include <vector>

namespace fm {
namespace {

// The walk that looks ahead visits what the plain walk visits, and looks ahead only at used
// values, each once, whatever the pattern of free slots and the distance.
TEST(HandlePoolTest, TheWalkThatLooksAheadSeesTheUsedValuesInSlotOrder) {
  struct Case {
    int slots;
    std::vector<uint32_t> freed;
    std::size_t distance;
  };
  const Case cases[] = {
      {0, {}, 4},
      {1, {}, 4},
      {6, {}, 4},
      {9, {0, 3, 4, 8}, 4},
      {9, {5, 6, 7}, 1},
      {9, {1, 2}, 16},
      {5, {0, 1, 2, 3, 4}, 2},
  };
  for (const Case& c : cases) {
    HandlePool<int> pool;
    for (int i = 0; i < c.slots; ++i) pool[pool.Acquire()] = i;
    for (uint32_t s : c.freed) pool.Release(s);
    std::vector<int> plain, walked, ahead;
    pool.ForEach([&](int v) { plain.push_back(v); });
    pool.ForEach([&](int v) { walked.push_back(v); }, [&](int v) { ahead.push_back(v); },
                 c.distance);
    EXPECT_EQ(walked, plain) << c.slots << " slots, distance " << c.distance;
    // Every used value lying `distance` or more slots in is looked at first, in order.
    std::vector<int> expected;
    for (int v : plain)
      if (static_cast<std::size_t>(v) >= c.distance) expected.push_back(v);
    EXPECT_EQ(ahead, expected) << c.slots << " slots, distance " << c.distance;
  }
}

}  // namespace
}  // namespace fm
