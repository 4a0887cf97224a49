// The game's keys in the settings store: ranges, defaults for damaged values, saturation.
#include <gtest/gtest.h>

#include "platform/store/SettingsStore.h"
#include "progress/Progress.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

// Checks how the game's keys behave when read, added to and set, each with its own range and
// default. The tests put raw values straight into the store, go through Progress, and then look at
// the store again without it, so a repair or a clamp counts only if it was really written. Reading
// replaces a damaged value and logs an error, adding clamps silently, and setting a value out of
// range throws.
class ProgressTest : public test::EngineTest {
 protected:
  int Stored(const ProgressKey& k) { return engine.GetStore().GetInt(k.Name, -99); }
};

TEST_F(ProgressTest, AValueOutsideItsKeysRangeIsReportedOnceAndReplacedByTheDefault) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    const ProgressKey& key;
    int32_t stored, read;
    bool damaged;
  } cases[] = {
      {Progress::Level, kMin, 1, true},
      {Progress::Level, 0, 1, true},
      {Progress::Level, kMax, kMax, false},
      {Progress::Levels, -1, 1, true},
      {Progress::Money, -5, 0, true},
      {Progress::Money, 0, 0, false},
      {Progress::Grenade, kMin, 0, true},
      {Progress::AirStrike, 3, 3, false},
      {Progress::GrenadeDamage, 65, 10, true},
      {Progress::GrenadeDamage, 60, 60, false},
      {Progress::AirStrikeDamage, 0, 1, true},
      {Progress::AirStrikeDamage, 31, 31, false},
      {Progress::FakeAirStrikeDamage, 39, 40, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key.Name) + " " + std::to_string(c.stored));
    engine.GetStore().SetInt(c.key.Name, c.stored);
    log.Clear();
    EXPECT_EQ(Progress::Get(c.key), c.read);
    // The second read finds the repaired value, so the error count below stays at one for a
    // damaged case.
    EXPECT_EQ(Progress::Get(c.key), c.read);
    // The line must name both the key and the bad value; the bool compares as 1 or 0 lines.
    EXPECT_EQ(log.Count(LogLevel::Error, {c.key.Name, std::to_string(c.stored)}), c.damaged);
    EXPECT_EQ(Stored(c.key), c.read);
  }
  // A missing key reads as its default (or the fallback given) and stays missing.
  EXPECT_EQ(Progress::Get(Progress::FakeGrenadeDamage), 10);
  EXPECT_EQ(Progress::Get(Progress::FakeGrenadeDamage, 35), 35);
  // The table above has no case for this key, so nothing has stored it before these reads.
  EXPECT_FALSE(engine.GetStore().HasKey("FakeGrenadeDamage"));
}

TEST_F(ProgressTest, CountersSaturateAtTheEndsOfTheirRange) {
  struct Case {
    const ProgressKey& key;
    int32_t stored;
    // The sum needs more than 32 bits: INT32_MAX - 1 plus 5 would overflow before it could be
    // clamped. At the other limits, 58 + 5 = 63 becomes 60, and 10 - 25 = -15 becomes 0.
    int64_t delta;
    int32_t result;
  } cases[] = {
      {Progress::Level, INT32_MAX, 1, INT32_MAX},
      {Progress::Levels, INT32_MAX - 1, 5, INT32_MAX},
      {Progress::Money, INT32_MAX - 10, 25, INT32_MAX},
      {Progress::Money, 10, -25, 0},
      {Progress::Grenade, 0, -1, 0},
      {Progress::GrenadeDamage, 58, 5, 60},
      {Progress::FakeGrenadeDamage, INT32_MAX, 10, INT32_MAX},
      {Progress::Money, 5, 7, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key.Name) + " " + std::to_string(c.stored));
    engine.GetStore().SetInt(c.key.Name, c.stored);
    EXPECT_EQ(Progress::Add(c.key, c.delta), c.result);
    EXPECT_EQ(Stored(c.key), c.result);
  }
  EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);
  // A write the range does not allow is a programming error, never stored.
  EXPECT_THROW(Progress::Set(Progress::Level, 0), std::out_of_range);
  // The first case left INT32_MAX here, and the rejected write has not touched it.
  EXPECT_EQ(Stored(Progress::Level), INT32_MAX);
}

}  // namespace
}  // namespace fm
