#pragma once
// The spawn routines both army controllers run: one unit per step, 0.01 s apart, placed at
// height 0 within half a metre of the gathering point.
#include <functional>
#include <vector>

#include "army/PoolUnits.h"
#include "camera/FollowTarget.h"
#include "platform/core/ComponentApi.h"
#include "units/Combat.h"
#include "units/Tank.h"

namespace fm {

// (gx + u1, 0, gz + u2): u1, u2 uniform in [-0.5, 0.5], drawn in that order.
Vec3 SpawnSpot(const Transform& point);

void PointAt(SceneObject& unit, const Ref<Transform>& point);

// Takes units from the end of `pool`; an empty pool ends the batch without `balance`.
template <class Marker>
Routine PooledSpawn(int amount, std::vector<Ref<SceneObject>>& pool, Ref<Transform> point,
                    std::vector<Ref<Marker>>& list, std::function<void()> balance) {
  for (int i = amount;; --i) {
    if (i <= 0) {
      balance();
      co_return;
    }
    if (pool.empty()) co_return;
    Ref<SceneObject> unit = pool.back();
    pool.pop_back();
    PointAt(*unit, point);
    unit->SetActive(true);
    unit->GetTransform().SetPosition(SpawnSpot(*point));
    list.push_back(Ref<Marker>(&unit->template AddComponent<Marker>()));
    co_await Seconds(0.01f);
  }
}

// Creates each unit from the template with the identity rotation.
template <class Marker>
Routine TemplateSpawn(int amount, Template unitTemplate, Ref<Transform> point,
                      std::vector<Ref<Marker>>& list, std::function<void()> balance) {
  for (int i = amount;; --i) {
    if (i <= 0) {
      balance();
      co_return;
    }
    SceneObject* unit = Instantiate(unitTemplate, SpawnSpot(*point), kIdentity);
    PointAt(*unit, point);
    list.push_back(Ref<Marker>(&unit->template AddComponent<Marker>()));
    co_await Seconds(0.01f);
  }
}

// What an army can spawn, by the unit-type index.
struct ArmyStock {
  PoolUnits& pools;
  const Template& tank;
  const Template& car;
  const Template& helicopter;
  const Ref<Transform>& ground;  // gathering point of ground units
  const Ref<Transform>& air;     // and of helicopters
};

// Starts the batch routine for that kind on `owner`; an unknown kind starts nothing.
template <class Marker>
void StartBatch(Component& owner, int amount, int index, const ArmyStock& stock,
                std::vector<Ref<Marker>>& list, std::function<void()> balance) {
  switch (static_cast<UnitType>(index)) {
    case UnitType::MachineGunner:
      owner.StartRoutine(PooledSpawn(amount, stock.pools.Pool(PoolKind::MachineGunner),
                                     stock.ground, list, balance));
      break;
    case UnitType::RPGMan:
      owner.StartRoutine(
          PooledSpawn(amount, stock.pools.Pool(PoolKind::RPGMen), stock.ground, list, balance));
      break;
    case UnitType::TankUnit:
      owner.StartRoutine(TemplateSpawn(amount, stock.tank, stock.ground, list, balance));
      break;
    case UnitType::CarUnit:
      owner.StartRoutine(TemplateSpawn(amount, stock.car, stock.ground, list, balance));
      break;
    case UnitType::HelicopterUnit:
      owner.StartRoutine(TemplateSpawn(amount, stock.helicopter, stock.air, list, balance));
      break;
    default:
      break;
  }
}

// The balancer both armies run after a batch: when this army is smaller, the earliest
// infantry and tanks in list order get bonus health, one per unit of difference; then the
// size ratio goes to the log.
template <class Infantry, class Marker>
void BalanceArmy(const std::vector<Ref<Marker>>& own, int otherCount, int infantryBonus,
                 int tankBonus) {
  const int mine = static_cast<int>(own.size());
  if (mine < otherCount) {
    int d = otherCount - mine;
    for (const auto& entry : own) {
      Marker* marker = LiveEntry(entry);  // a gone entry gets nothing and uses up nothing
      if (!marker) continue;
      SceneObject& unit = marker->Owner();
      if (auto* s = unit.template GetComponent<Infantry>(); s && d > 0) {
        s->Health += infantryBonus;
        Log::Info("BonusHP");
        --d;
      }
      if (auto* t = unit.template GetComponent<Tank>(); t && d > 0) {
        t->Health += tankBonus;
        Log::Info("BonusHP");
        --d;
      }
    }
  }
  Log::Info(static_cast<float>(mine) / static_cast<float>(otherCount) * 100.0f);
}

}  // namespace fm
