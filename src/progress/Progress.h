#pragma once
// The game's keys in the settings store, each with the values the game's own writes produce.
// The store holds plain integers; a value outside a key's range (a damaged or hand-edited
// file) is logged as an error and replaced by the key's default, so it is told once, and
// counters saturate at the ends of their range instead of wrapping.
//
//   const int level = Progress::Get(Progress::Level);
//   Progress::Add(Progress::Money, reward);
#include <cstdint>
#include <limits>

namespace fm {

struct ProgressKey {
  const char* Name;
  int32_t Default;
  int32_t Min;
  int32_t Max;
};

class Progress {
 public:
  static constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

  // Levels count from 1 and grow with every victory, past the end of the level list.
  static constexpr ProgressKey Level{"level", 1, 1, kNoLimit};
  static constexpr ProgressKey Levels{"levels", 1, 1, kNoLimit};
  static constexpr ProgressKey Money{"money", 0, 0, kNoLimit};
  static constexpr ProgressKey Grenade{"grenade", 0, 0, kNoLimit};
  static constexpr ProgressKey AirStrike{"airstrike", 0, 0, kNoLimit};
  // Upgrades add 5 from 10 while below 60, and 3 from 1 while below 30.
  static constexpr ProgressKey GrenadeDamage{"GrenadeDamage", 10, 10, 60};
  static constexpr ProgressKey AirStrikeDamage{"AirStrikeDamage", 1, 1, 31};
  // The damage the shop shows grows by 10 with every upgrade.
  static constexpr ProgressKey FakeGrenadeDamage{"FakeGrenadeDamage", 10, 10, kNoLimit};
  static constexpr ProgressKey FakeAirStrikeDamage{"FakeAirStrikeDamage", 40, 40, kNoLimit};
  // Switches: 1 once the first level is won; sound and vibration 1 on, 0 off.
  static constexpr ProgressKey FirstStart{"FirstStart", 0, 0, 1};
  static constexpr ProgressKey Sound{"sound", 1, 0, 1};
  static constexpr ProgressKey Vibration{"vibration", 1, 0, 1};

  // The stored value, or the key's default when it is missing or out of range (then also
  // written back).
  static int32_t Get(const ProgressKey& key);
  // As Get, with another value for a missing or damaged key (in the key's range).
  static int32_t Get(const ProgressKey& key, int32_t fallback);
  // The stored value as it is, the key's default when missing: for the switches, which
  // act on 0 and 1 and leave any other value alone.
  static int32_t Stored(const ProgressKey& key);
  // Writes value, which must lie in the key's range (std::out_of_range otherwise).
  static void Set(const ProgressKey& key, int32_t value);
  // Get + delta, held within the key's range; writes and returns the result.
  static int32_t Add(const ProgressKey& key, int64_t delta);
  // As Add, counting from fallback when the key is missing or damaged.
  static int32_t Add(const ProgressKey& key, int64_t delta, int32_t fallback);
};

}  // namespace fm
