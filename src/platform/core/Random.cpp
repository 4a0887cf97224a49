/*
 * Produces repeatable random numbers. Seed stretches one number into four state words, Next steps
 * them, and Unit and both Ranges are built on Next. The static functions share the current
 * engine's generator, so the order of calls decides what each caller gets.
 */
#include "platform/core/Random.h"

#include <algorithm>
#include <cmath>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

namespace fm {

namespace {
// k must be 1 to 63: shifting by 64 is undefined.
uint64_t Rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
}  // namespace

void RandomGenerator::Seed(uint64_t seed) {
  for (auto& s : s_) s = SplitMix(seed);
}

uint64_t RandomGenerator::Next() {
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

float RandomGenerator::Unit() {
  // 24 random bits over 2^24 - 1 steps: 0 and 1 both reachable.
  return static_cast<float>(Next() >> 40) / 16777215.0f;
}

float RandomGenerator::Range(float a, float b) {
  float v = a + (b - a) * Unit();
  // Rounding can step just past an end; min and max also allow a > b.
  return std::clamp(v, std::min(a, b), std::max(a, b));
}

int RandomGenerator::Range(int a, int b) {
  if (b <= a) return a;
  // Widened first: b - a can overflow int.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
  // Rejection keeps every value equally likely.
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  // For span 10 the remainder is 5, so limit is a multiple of 10.
  uint64_t r;
  do r = Next();
  while (r >= limit);
  return static_cast<int>(a + static_cast<int64_t>(r % span));
}

float Random::Range(float a, float b) {
  return Engine::Current().GetRandom().Range(a, b);
}
int Random::Range(int a, int b) {
  return Engine::Current().GetRandom().Range(a, b);
}
float Random::Value() {
  return Engine::Current().GetRandom().Unit();
}
Vec3 Random::InsideUnitSphere() {
  auto& r = Engine::Current().GetRandom();
  // Redraws points of the cube outside the sphere.
  for (;;) {
    Vec3 v(r.Range(-1.0f, 1.0f), r.Range(-1.0f, 1.0f), r.Range(-1.0f, 1.0f));
    if (glm::dot(v, v) <= 1.0f) return v;
  }
}

}  // namespace fm
