#include "platform/physics/ContactEvents.h"

#include <algorithm>
#include <limits>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/SweptWorld.h"

namespace fm {

namespace {

constexpr float kEnterDistance = 0.001f;  // closer than this starts a touch
constexpr float kRefineReach = 0.05f;     // how far apart a pushed pair's shapes may be found

bool Live(const Collider* c) {
  return c && !c->IsDestroying() && c->InWorld();
}

// What the walk over the manifolds reads lies past the first cache lines of each: the bodies
// and the point count at a manifold's end, the flags and indices in the middle of a body.
void PrefetchManifoldTail(const btPersistentManifold* m) {
  const char* end = reinterpret_cast<const char*>(m + 1);
  __builtin_prefetch(end - 48);
  __builtin_prefetch(end - 8);
}
struct BodyFields : btCollisionObject {
  static void Prefetch(const btCollisionObject* o) {
    __builtin_prefetch(&(o->*(&BodyFields::m_collisionFlags)));
    __builtin_prefetch(&(o->*(&BodyFields::m_userIndex2)));
  }
};

}  // namespace

bool ContactPairFilter::needBroadphaseCollision(btBroadphaseProxy* p0,
                                                btBroadphaseProxy* p1) const {
  if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
      !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
    return false;
  auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
  auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
  if (a->getUserPointer() == b->getUserPointer()) return false;
  if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject() && a->hasContactResponse() &&
      b->hasContactResponse())
    return false;
  return true;
}

void ContactEvents::CollectPairs(btCollisionWorld& world) {
  btDispatcher& dispatcher = *world.getDispatcher();
  enters_.clear();
  const int n = dispatcher.getNumManifolds();
  touching_.Reset(static_cast<std::size_t>(n));
  // Manifolds and their bodies lie all over the heap: each manifold's end is fetched some
  // steps early, its bodies' fields once that is in.
  constexpr int kAhead = 6;
  for (int i = 0; i < n; ++i) {
    if (i + 2 * kAhead < n)
      PrefetchManifoldTail(dispatcher.getManifoldByIndexInternal(i + 2 * kAhead));
    if (i + kAhead < n) {
      const btPersistentManifold* next = dispatcher.getManifoldByIndexInternal(i + kAhead);
      BodyFields::Prefetch(next->getBody0());
      BodyFields::Prefetch(next->getBody1());
    }
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    if (points == 0) continue;
    const btCollisionObject* oa = m->getBody0();
    const btCollisionObject* ob = m->getBody1();
    bool trigger = !oa->hasContactResponse() || !ob->hasContactResponse();
    if (!trigger && oa->isStaticOrKinematicObject() && ob->isStaticOrKinematicObject()) continue;
    if (oa->getUserIndex2() > ob->getUserIndex2()) std::swap(oa, ob);
    uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(oa->getUserIndex2())) << 32) |
                   static_cast<uint32_t>(ob->getUserIndex2());
    bool was = wasTouching_.Contains(key);
    if (!was) {
      // Starting needs real contact, or a push from the solver (which stops a fast body
      // short of the surface), or for a pair the solver leaves alone, shapes within reach
      // now (where a sweep stopped a fast body); going on needs only points in the manifold.
      float nearest = m->getContactPoint(0).getDistance();
      float impulse = m->getContactPoint(0).getAppliedImpulse();
      for (int k = 1; k < points; ++k) {
        nearest = std::min(nearest, m->getContactPoint(k).getDistance());
        impulse = std::max(impulse, m->getContactPoint(k).getAppliedImpulse());
      }
      ContactPoint unused;
      if (nearest > kEnterDistance && !(impulse > 0) &&
          !(Unsolved(*oa, *ob) && ContactNow(world, oa, ob, kRefineReach, unused)))
        continue;
    }
    if (!touching_.Insert(key) || was) continue;
    enters_.push_back(Pair{key, static_cast<uint32_t>(oa->getUserIndex()),
                           static_cast<uint32_t>(ob->getUserIndex()), trigger, m});
  }
  std::sort(enters_.begin(), enters_.end(),
            [](const Pair& x, const Pair& y) { return x.key < y.key; });
  std::swap(wasTouching_, touching_);
}

// Where the two shapes meet in their poses now: the nearest point within reach, if any.
bool ContactEvents::ContactNow(btCollisionWorld& world, const btCollisionObject* a,
                               const btCollisionObject* b, float reach, ContactPoint& out) {
  struct Nearest : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* a = nullptr;
    ContactPoint point;
    float distance = std::numeric_limits<float>::infinity();
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      if (cp.getDistance() >= distance) return 0;
      distance = cp.getDistance();
      point.onA = cp.getPositionWorldOnA();
      point.onB = cp.getPositionWorldOnB();
      point.normalOnB = cp.m_normalWorldOnB;
      if (w0->getCollisionObject() != a) {  // reported the other way round
        std::swap(point.onA, point.onB);
        point.normalOnB = -point.normalOnB;
      }
      return 0;
    }
  } nearest;
  nearest.a = a;
  nearest.point.body0 = a;
  nearest.m_closestDistanceThreshold = reach;
  world.contactPairTest(const_cast<btCollisionObject*>(a), const_cast<btCollisionObject*>(b),
                        nearest);
  if (!(nearest.distance <= reach)) return false;
  out = nearest.point;
  return true;
}

// The pair's deepest point. One that only a push from the solver started (a fast body
// stopped short of the surface, or swept by continuous collision) was recorded before the
// step: the shapes are asked where they meet now.
ContactEvents::ContactPoint ContactEvents::DeepestPoint(btCollisionWorld& world, const Pair& p) {
  const btPersistentManifold& m = *p.manifold;
  int best = 0;
  for (int k = 1; k < m.getNumContacts(); ++k)
    if (m.getContactPoint(k).getDistance() < m.getContactPoint(best).getDistance()) best = k;
  const btManifoldPoint& pt = m.getContactPoint(best);
  ContactPoint c;
  if (pt.getDistance() > kEnterDistance &&
      ContactNow(world, m.getBody0(), m.getBody1(), kRefineReach, c))
    return c;
  c.body0 = m.getBody0();
  c.onA = pt.getPositionWorldOnA();
  c.onB = pt.getPositionWorldOnB();
  c.normalOnB = pt.m_normalWorldOnB;
  return c;
}

Collision ContactEvents::CollisionFor(const Pair& p, const ContactPoint& pt, bool forA,
                                      const ContactSides& sides) {
  // Bullet's normal points from body1 to body0.
  bool selfIsBody0 = static_cast<uint32_t>(pt.body0->getUserIndex()) == (forA ? p.a : p.b);
  Collision c;
  c.Point = ToFm(selfIsBody0 ? pt.onB : pt.onA);
  c.Normal = ToFm(selfIsBody0 ? pt.normalOnB : -pt.normalOnB);
  c.RelativeVelocity = sides.VelocityAt(forA ? p.b : p.a) - sides.VelocityAt(forA ? p.a : p.b);
  return c;
}

void ContactEvents::Collect(btCollisionWorld& world, const ContactSides& sides) {
  CollectPairs(world);
  events_.clear();
  for (const Pair& p : enters_) {
    Event ev;
    ev.a = Ref<Collider>(sides.ColliderAt(p.a));
    ev.b = Ref<Collider>(sides.ColliderAt(p.b));
    ev.trigger = p.trigger;
    if (!p.trigger) {
      const ContactPoint pt = DeepestPoint(world, p);
      ev.forA = CollisionFor(p, pt, true, sides);
      ev.forB = CollisionFor(p, pt, false, sides);
    }
    events_.push_back(std::move(ev));
  }
}

// Every component of self's object hears about other; both are checked before each call.
void ContactEvents::DeliverTo(const Ref<Collider>& self, const Ref<Collider>& other, bool trigger,
                              const Collision& data) {
  Collider* s = self.Get();
  if (!Live(s) || !Live(other.Get())) return;
  const std::size_t n = s->Owner().Components().size();
  for (std::size_t i = 0; i < n; ++i) {
    s = self.Get();
    Collider* o = other.Get();
    if (!Live(s) || !Live(o)) return;
    const auto& comps = s->Owner().Components();
    if (i >= comps.size()) return;
    Component* c = comps[i].get();
    if (c->IsDestroying()) continue;
    if (trigger) {
      Engine::Guard(*c, "OnTriggerEnter", [&] { c->OnTriggerEnter(*o); });
    } else {
      Collision col = data;
      col.Other = o;
      col.OtherBody = o->AttachedRigidBody();
      Engine::Guard(*c, "OnCollisionEnter", [&] { c->OnCollisionEnter(col); });
    }
  }
}

void ContactEvents::Deliver() {
  // Handlers may step nothing but can add and remove colliders: work on a copy.
  auto list = std::move(events_);
  events_.clear();
  for (const Event& ev : list) {
    // Both sides have had their OnStart before either hears of the other.
    for (const Ref<Collider>* side : {&ev.a, &ev.b})
      if (Collider* c = side->Get()) c->Owner().GetScene().StartQueued(c->Owner());
    DeliverTo(ev.a, ev.b, ev.trigger, ev.forA);
    DeliverTo(ev.b, ev.a, ev.trigger, ev.forB);
  }
  if (events_.empty()) events_ = std::move(list);  // keep the capacity
}

void ContactEvents::Clear() {
  wasTouching_.Reset(0);
  events_.clear();
}

}  // namespace fm
