#pragma once
// The spawn routines both army controllers run: one unit per step, 0.01 s apart, placed at
// height 0 within half a metre of the gathering point.
#include <functional>
#include <vector>

#include "camera/FollowTarget.h"
#include "platform/core/Engine.h"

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

}  // namespace fm
