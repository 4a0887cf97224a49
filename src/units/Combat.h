#pragma once
// The shared vocabulary of combat: unit kinds, weapon classes, layer and tag names, and the
// two targeting rules every shooter uses.
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/core/Engine.h"

namespace fm {

// The `index` of AddUnits, shared by gates and army controllers.
enum UnitType : int {
  MachineGunner = 1,
  RPGMan = 2,
  TankUnit = 3,
  CarUnit = 4,
  HelicopterUnit = 5,
};

// The `from` of every Damage call.
enum WeaponClass : int {
  LightFire = 1,  // infantry bullets, grenade, air-bomb and missile blasts
  RPGFire = 2,    // infantry rockets
  HeavyFire = 3,  // vehicle and boss weapons
};

namespace names {
inline constexpr const char* kBulletLayer = "Bullet";  // player-side projectiles
inline constexpr const char* kRockLayer = "Rock";      // rival-side projectiles
inline constexpr const char* kFollowerLayer = "Follower";
inline constexpr const char* kEnemyFollowerLayer = "EnemyFollower";
inline constexpr const char* kGroundTag = "Ground";
}  // namespace names

// A projectile that flies at a target the shooter gives it (grenades, bullets, rockets).
class ITargeted {
 public:
  virtual ~ITargeted() = default;
  virtual void SetTarget(Ref<Transform> target) = 0;
};

// Layer number by name from the content's physics table (-1 if unknown).
int LayerByName(const char* name);

template <class T>
Vec3 PositionOf(const Ref<T>& r) {
  return r->GetTransform().Position();
}

// Nearest entry by a stable sort on distance; the earliest wins a tie. Null when empty.
// The second argument is not used.
template <class T, class U>
T* FindNearest(const std::vector<Ref<T>>& list, const U& /*unused*/, const Vec3& from) {
  std::vector<std::pair<float, T*>> byDistance;
  byDistance.reserve(list.size());
  for (const auto& r : list)
    if (T* p = r.Get()) byDistance.emplace_back(Distance(p->GetTransform().Position(), from), p);
  std::stable_sort(byDistance.begin(), byDistance.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return byDistance.empty() ? nullptr : byDistance.front().second;
}

// Nearest entry by walking the list: a later entry wins only when strictly nearer.
template <class T>
T* FindClosestIn(const std::vector<Ref<T>>& list, const Vec3& from) {
  T* best = nullptr;
  float bestD = std::numeric_limits<float>::infinity();
  for (const auto& r : list) {
    T* p = r.Get();
    if (!p) continue;
    Vec3 d = p->GetTransform().Position() - from;
    float sq = glm::dot(d, d);
    if (sq < bestD) {
      bestD = sq;
      best = p;
    }
  }
  return best;
}

// The bound of a pick from a list of n: n - 1, at least 0.
int ListBound(int n);
// Infantry and player vehicles: E - 1 clamped to 0 .. P - 1.
int CrossBound(int enemyCount, int playerCount);
// An index drawn from 0 up to but not including bound; 0 when the bound is 0.
int PickIndex(int bound);

}  // namespace fm
