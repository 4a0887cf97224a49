/*
 * Reads and writes the settings behind the game's progress, holding values to each key's range.
 * Get repairs a value out of range through Set, which throws on one, while Add clamps. Stored
 * skips the range check. A missing key yields the fallback without being written.
 */
#include "progress/Progress.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/core/ComponentApi.h"

namespace fm {

int32_t Progress::Get(const ProgressKey& key) {
  return Get(key, key.Default);
}

int32_t Progress::Get(const ProgressKey& key, int32_t fallback) {
  if (!Store::HasKey(key.Name)) return fallback;
  const int32_t v = Store::GetInt(key.Name, fallback);
  if (v >= key.Min && v <= key.Max) return v;
  Log::Error("settings: \"", key.Name, "\" holds ", v, ", which the game never writes (", key.Min,
             " to ", key.Max, "); using ", fallback);
  // Throws if fallback itself lies outside the key's range.
  Set(key, fallback);
  return fallback;
}

int32_t Progress::Stored(const ProgressKey& key) {
  return Store::GetInt(key.Name, key.Default);
}

void Progress::Set(const ProgressKey& key, int32_t value) {
  if (value < key.Min || value > key.Max)
    throw std::out_of_range(std::string("settings: \"") + key.Name + "\" cannot hold " +
                            std::to_string(value));
  Store::SetInt(key.Name, value);
}

int32_t Progress::Add(const ProgressKey& key, int64_t delta) {
  return Add(key, delta, key.Default);
}

int32_t Progress::Add(const ProgressKey& key, int64_t delta, int32_t fallback) {
  // Summed in 64 bits, so money at 2147483647 plus 10 clamps to 2147483647 instead of wrapping.
  const int64_t sum = std::clamp<int64_t>(int64_t{Get(key, fallback)} + delta, key.Min, key.Max);
  Store::SetInt(key.Name, static_cast<int32_t>(sum));
  return static_cast<int32_t>(sum);
}

}  // namespace fm
