/*
 * Holds the helpers that units share in a fight: the cause of the current hit, the hit and kill
 * reports, the bounds for picking a target and the making of shots. ReportKill reads the cause
 * from the thread's innermost open CauseScope, so a death must be reported while the scope of its
 * hit is still open. Both reports do nothing without an engine.
 */
#include "units/Combat.h"

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "units/IArmies.h"

namespace fm {

namespace {
// Hits come on the main thread only; a thread of its own starts with no cause.
thread_local DamageCause currentCause = DamageCause::Blast;

const char* SideName(Side side) {
  return side == Side::Player ? "player" : "rival";
}

const char* UnitName(UnitKind unit) {
  switch (unit) {
    case UnitKind::Soldier:
      return "soldier";
    case UnitKind::Rpg:
      return "rpg";
    case UnitKind::Car:
      return "car";
    case UnitKind::Tank:
      return "tank";
    case UnitKind::Helicopter:
      return "helicopter";
    case UnitKind::Boss:
      return "boss";
    case UnitKind::Follower:
      return "follower";
  }
  return "unknown";
}
}  // namespace

const char* CauseName(DamageCause cause) {
  switch (cause) {
    case DamageCause::Blast:
      return "blast";
    case DamageCause::Bullet:
      return "bullet";
    case DamageCause::Rocket:
      return "rocket";
    case DamageCause::Missile:
      return "missile";
    case DamageCause::Grenade:
      return "grenade";
    case DamageCause::AirBomb:
      return "airbomb";
    case DamageCause::Mine:
      return "mine";
    case DamageCause::Rock:
      return "rock";
    case DamageCause::Clash:
      return "clash";
    case DamageCause::Fall:
      return "fall";
  }
  return "blast";
}

// Each scope keeps the cause it replaced, so nesting needs no separate stack: a Mine scope inside
// a Rocket scope puts Rocket back when it ends.
CauseScope::CauseScope(DamageCause cause) : previous_(currentCause) {
  currentCause = cause;
}

CauseScope::~CauseScope() {
  currentCause = previous_;
}

DamageCause CauseScope::Current() {
  return currentCause;
}

void ReportHit() {
  if (!Engine::CurrentOrNull()) return;
  if (IPlayerArmy* army = FindFirst<IPlayerArmy>()) army->PlayUnitHit();
}

void ReportKill(Side side, UnitKind unit) {
  Engine* e = Engine::CurrentOrNull();
  if (!e) return;
  e->Emit("kill",
          {{"side", SideName(side)}, {"unit", UnitName(unit)}, {"by", CauseName(currentCause)}});
  if (IPlayerArmy* army = FindFirst<IPlayerArmy>()) army->PlayUnitDeath();
}

int LayerByName(const NamedLayer& layer) {
  return Engine::Current().GetContent().LayerOf(layer);
}

// A list of 5 gives 4, from which PickIndex draws 0 to 3; lists of 0 and 1 both give 0.
int ListBound(int n) {
  return std::clamp(n - 1, 0, std::max(n - 1, 0));
}

// The inner max keeps the upper limit from falling below 0 when playerCount is 0, since std::clamp
// needs ordered limits. Counts of 10 and 4 give 9 clamped to 3, so indices 0 to 2 are drawn.
int CrossBound(int enemyCount, int playerCount) {
  return std::clamp(enemyCount - 1, 0, std::max(playerCount - 1, 0));
}

int PickIndex(int bound) {
  return bound <= 0 ? 0 : Random::Range(0, bound);
}

IShot* MakeShot(const Template& shot, const Transform& muzzle, int from, bool onFinish,
                const NamedLayer& layer) {
  SceneObject* o = Instantiate(shot, muzzle.Position(), muzzle.Rotation());
  auto* s = o->GetComponent<IShot>();
  if (!s) return nullptr;
  s->SetShot(from, onFinish);
  o->SetLayer(LayerByName(layer));
  return s;
}

}  // namespace fm
