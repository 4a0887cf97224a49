#pragma once
// The crowd arithmetic both leaders share: spawning around a point, removing from the end
// of the list, doubling and dividing. A member type M has `TargetToFollow` and DestroyThis().
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "units/Combat.h"

namespace fm::crowd {

// The first component of type T of every active object, in creation order.
template <class T>
std::vector<T*> FindAll() {
  return fm::FindAll<T>({.OnePerObject = true});
}

constexpr float kSpawnSpread = 0.5f;  // metres either side of the spawn point in x and z

template <class M>
void Spawn(std::vector<Ref<M>>& list, const Template& member, const Ref<Transform>& at, int amount,
           int cap) {
  for (int i = 0; i < amount; ++i) {
    if (cap > 0 && static_cast<int>(list.size()) >= cap) return;
    Vec3 p = at->Position();
    p.x += Random::Range(-kSpawnSpread, kSpawnSpread);
    p.z += Random::Range(-kSpawnSpread, kSpawnSpread);
    SceneObject* o = Instantiate(member, p, kIdentity);
    M* m = o ? o->GetComponent<M>() : nullptr;
    if (!m) continue;
    m->TargetToFollow = at;
    list.push_back(m);
  }
}

// From the last entry towards the first, at most `amount` of them.
template <class M>
void Remove(std::vector<Ref<M>>& list, int amount) {
  for (int i = 0; i < amount && !list.empty(); ++i) {
    if (M* m = list.back().Get()) m->DestroyThis();
    list.pop_back();
  }
}

// Doubles the crowd `amount` times; once the cap is reached further doubling adds nothing.
template <class M>
void Multiply(std::vector<Ref<M>>& list, const Template& member, const Ref<Transform>& at,
              int amount, int cap) {
  for (int i = 0; i < amount; ++i) {
    if (list.empty() || (cap > 0 && static_cast<int>(list.size()) >= cap)) return;
    Spawn(list, member, at, static_cast<int>(list.size()), cap);
  }
}

// Removes size / amount members (integer division); an amount of 0 or less removes none.
template <class M>
void Divide(std::vector<Ref<M>>& list, int amount) {
  if (amount <= 0) return;
  Remove(list, static_cast<int>(list.size()) / amount);
}

// An entry drawn uniformly from a list, null when it is empty.
template <class P>
auto PickAny(const std::vector<P>& all) -> decltype(&*all.front()) {
  if (all.empty()) return nullptr;
  const P& p = all[static_cast<std::size_t>(Random::Range(0, static_cast<int>(all.size())))];
  return p ? &*p : nullptr;
}

// A member takes a hit: true when it falls, which lays its body down (kinematic, collider
// off, "death"), traces the kill and leaves the caller to take it off its crowd's list.
template <class Member>
bool TakeHit(Member& m, int amount) {
  if (m.IsDestroying()) return false;  // fallen: a body takes no more hits
  ReportHit();
  m.Health -= amount;
  if (m.Health > 0) return false;
  if (auto* body = m.template GetComponent<RigidBody>()) body->IsKinematic = true;
  if (auto* c = m.template GetComponent<Collider>()) c->SetEnabled(false);
  if (m.animator) m.animator->SetTrigger("death");
  ReportKill(Member::kSide, UnitKind::Follower);
  return true;
}

}  // namespace fm::crowd
