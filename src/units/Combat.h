#pragma once
// The shared vocabulary of combat: unit kinds, weapon classes, layer and tag names, the two
// targeting rules every shooter uses, and how a shooter makes its shot.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/core/NamedLayer.h"

namespace fm {

// The `index` of AddUnits, shared by gates and army controllers.
enum class UnitType : int {
  MachineGunner = 1,
  RPGMan = 2,
  TankUnit = 3,
  CarUnit = 4,
  HelicopterUnit = 5,
};
constexpr int Index(UnitType t) {
  return static_cast<int>(t);
}

// The `from` of every Damage call.
enum WeaponClass : int {
  LightFire = 1,  // infantry bullets, grenade, air-bomb and missile blasts
  RPGFire = 2,    // infantry rockets
  HeavyFire = 3,  // vehicle and boss weapons
};

namespace names {
inline const NamedLayer kBulletLayer{"Bullet"};  // player-side projectiles
inline const NamedLayer kRockLayer{"Rock"};      // rival-side projectiles
inline const NamedLayer kFollowerLayer{"Follower"};
inline const NamedLayer kEnemyFollowerLayer{"EnemyFollower"};
inline constexpr const char* kGroundTag = "Ground";
}  // namespace names

// What dealt a hit, for the trace of the death it causes (the weapon class says how hard a
// hit lands on a vehicle, not what it was).
enum class DamageCause {
  Blast,  // a hit nobody named (a script's call, a test)
  Bullet,
  Rocket,
  Missile,
  Grenade,
  AirBomb,
  Mine,
  Rock,
  Clash,
  Fall,
};
const char* CauseName(DamageCause cause);

// Names the cause of every hit dealt while it lives: each damage source holds one around its
// Damage calls. Scopes nest, the innermost wins, and the outer cause is back when it ends
// (by a throw too).
class CauseScope {
 public:
  explicit CauseScope(DamageCause cause);
  ~CauseScope();
  CauseScope(const CauseScope&) = delete;
  CauseScope& operator=(const CauseScope&) = delete;
  // Blast when no scope is open.
  static DamageCause Current();

 private:
  DamageCause previous_;
};

enum class Side { Player, Rival };
enum class UnitKind { Soldier, Rpg, Car, Tank, Helicopter, Boss, Follower };

// A hit has landed on a live unit: the hit sound, through the player's army when the scene
// has one. Each unit family calls it where its hits lower its health.
void ReportHit();
// Traces one death: `kill` {side, unit, by}, `by` being the current cause, and sounds it. A
// unit calls it from its death, which comes once.
void ReportKill(Side side, UnitKind unit);

// A unit knocked this far below the ground has left the field (off its edge, or through it):
// it can neither reach nor be reached, so it counts as dead and the fight can end.
inline constexpr float kFallenOffY = -1.0f;
inline bool FellOffTheField(const Transform& t) {
  return t.Position().y < kFallenOffY;
}

// A projectile that flies at a target the shooter gives it (grenades, bullets, rockets).
class ITargeted {
 public:
  virtual ~ITargeted() = default;
  virtual void SetTarget(Ref<Transform> target) = 0;
};

// A bullet or rocket: the shooter also gives it its weapon class and the finish flag.
class IShot : public ITargeted {
 public:
  virtual void SetShot(int from, bool onFinish) = 0;
};

// The layer's number in the content's physics table (-1 if unknown), looked up once per table.
int LayerByName(const NamedLayer& layer);

// Unit lists can hold entries whose objects are gone. Every walk over a list passes them
// over, and a pick that lands on one yields nothing: no helper throws on them.
template <class T>
T* LiveEntry(const Ref<T>& r) {
  T* p = r.Get();
  return p && !p->IsDestroying() ? p : nullptr;
}

// How a walk for the nearest entry keeps its best so far, given each entry's squared
// distance in list order: true when the entry becomes the best. A later entry wins only when
// strictly nearer, so the earliest wins a tie.
// By the rounded distance (a sqrt), the sqrt taken only for an entry whose squared distance is
// below the best one's: rounding never orders two distances against their squares, so any
// other entry could at most tie and cannot win.
struct ByDistance {
  float bestSq = std::numeric_limits<float>::infinity(), bestD = bestSq;
  bool operator()(float sq) {
    if (!(sq < bestSq)) return false;
    const float d = std::sqrt(sq);
    if (!(d < bestD)) return false;
    bestD = d;
    bestSq = sq;
    return true;
  }
};
// By the squared distance (vehicles and bosses).
struct BySquaredDistance {
  float bestSq = std::numeric_limits<float>::infinity();
  bool operator()(float sq) {
    if (!(sq < bestSq)) return false;
    bestSq = sq;
    return true;
  }
};

// The nearest live entry by walking the list with the rule; null when no entry is live.
template <class Rule, class T>
T* WalkForNearest(const std::vector<Ref<T>>& list, const Vec3& from) {
  T* best = nullptr;
  Rule better;
  for (const auto& r : list)
    if (T* p = LiveEntry(r)) {
      const Vec3 v = p->GetTransform().Position() - from;
      if (better(glm::dot(v, v))) best = p;
    }
  return best;
}

// Nearest entry by the rounded distance. The second argument is not used.
template <class T, class U>
T* FindNearest(const std::vector<Ref<T>>& list, const U& /*unused*/, const Vec3& from) {
  return WalkForNearest<ByDistance>(list, from);
}

// Nearest entry by the squared distance.
template <class T>
T* FindClosestIn(const std::vector<Ref<T>>& list, const Vec3& from) {
  return WalkForNearest<BySquaredDistance>(list, from);
}

// FindNearest and FindClosestIn over a list that many ask in a frame (each shot, each
// turret): the live entries' positions kept packed from one walk, and walked instead of the
// list while the list holds the same entries and none of their transforms has moved (the
// entries' transforms are watched). The answer is the walk's: an entry that died since is
// still in the pack, and should it come out nearest, the pack is made again.
template <class T>
class NearestCache {
 public:
  T* Nearest(const std::vector<Ref<T>>& list, const Vec3& from) {
    return Ask<ByDistance>(list, from);
  }
  T* Closest(const std::vector<Ref<T>>& list, const Vec3& from) {
    return Ask<BySquaredDistance>(list, from);
  }

 private:
  template <class Rule>
  T* Ask(const std::vector<Ref<T>>& list, const Vec3& from) {
    if (!Fresh(list)) Make(list);
    for (int round = 0; round < 2; ++round) {
      std::size_t best = kNone;
      Rule better;
      for (std::size_t k = 0; k < at_.size(); ++k) {
        const Vec3 v = at_[k] - from;
        if (better(glm::dot(v, v))) best = k;
      }
      if (best == kNone) return nullptr;
      if (T* p = LiveEntry(list[index_[best]])) return p;
      Make(list);  // the nearest died since: every entry in the new pack is live
    }
    return nullptr;
  }
  bool Fresh(const std::vector<Ref<T>>& list) const {
    if (moves_ != Transform::WatchedMoves() || refs_.size() != list.size()) return false;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (!refs_[i].SameAs(list[i])) return false;
    return true;
  }
  void Make(const std::vector<Ref<T>>& list) {
    refs_ = list;
    index_.clear();
    at_.clear();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (T* p = LiveEntry(list[i])) {
        Transform& t = p->GetTransform();
        t.Watch();
        index_.push_back(static_cast<uint32_t>(i));
        at_.push_back(t.Position());
      }
    moves_ = Transform::WatchedMoves();
  }
  static constexpr std::size_t kNone = ~std::size_t(0);
  std::vector<Ref<T>> refs_;     // the list as the pack was made from it
  std::vector<uint32_t> index_;  // of each packed entry in the list
  std::vector<Vec3> at_;         // its position then
  uint64_t moves_ = ~uint64_t(0);
};

// The bound of a pick from a list of n: n - 1, at least 0.
int ListBound(int n);
// Infantry and player vehicles: E - 1 clamped to 0 .. P - 1.
int CrossBound(int enemyCount, int playerCount);
// An index drawn from 0 up to but not including bound; 0 when the bound is 0.
int PickIndex(int bound);

// The transform of the entry drawn below `bound`; null when the list is empty or the entry
// drawn is gone.
template <class T>
Transform* PickTarget(const std::vector<Ref<T>>& list, int bound) {
  if (list.empty()) return nullptr;
  int i = PickIndex(bound);
  if (i >= static_cast<int>(list.size())) return nullptr;
  T* p = LiveEntry(list[static_cast<std::size_t>(i)]);
  return p ? &p->GetTransform() : nullptr;
}

// A bullet or rocket made from `shot` at the muzzle with the muzzle's orientation, given its
// weapon class, finish flag and layer; the caller sets its target. Null when the template
// carries no shot.
IShot* MakeShot(const Template& shot, const Transform& muzzle, int from, bool onFinish,
                const NamedLayer& layer);

}  // namespace fm
