#pragma once
// Trigger and collision enters from Bullet's contact manifolds: after each step the touching
// pairs, keyed by the colliders' serials, are diffed against the step before, and the new
// ones are told to both sides.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PairSet.h"

namespace fm {

// Keeps layers apart, keeps the colliders of one object or body apart (same user pointer),
// and skips pairs of immovable solids, which never need contacts.
struct ContactPairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// What the events need of the world's colliders, by the slot in a Bullet object's user index.
class ContactSides {
 public:
  virtual Collider* ColliderAt(uint32_t slot) const = 0;
  // What the relative velocity of a collision is made of: a dynamic body's before the step.
  virtual Vec3 VelocityAt(uint32_t slot) const = 0;

 protected:
  ~ContactSides() = default;
};

class ContactEvents {
 public:
  // Pairs touching after the step just taken; the enters among them in stable order, with
  // their contact data. Bullet objects carry their slot as user index, serial as index 2.
  void Collect(btCollisionWorld& world, const ContactSides& sides);
  // Tells both sides of each enter; handlers may destroy or switch off anything.
  void Deliver();
  // A new scene: nothing touches yet.
  void Clear();
  std::size_t TouchingPairs() const { return wasTouching_.Size(); }

 private:
  struct Pair {
    uint64_t key;
    uint32_t a, b;  // slots
    bool trigger;
    const btPersistentManifold* manifold;  // valid until the next step
  };
  struct Event {
    Ref<Collider> a, b;
    bool trigger;
    Collision forA, forB;
  };
  // A contact point as Bullet keeps it: on A's and B's surfaces, the normal from B to A.
  struct ContactPoint {
    const btCollisionObject* body0 = nullptr;
    btVector3 onA{0, 0, 0}, onB{0, 0, 0}, normalOnB{0, 1, 0};
  };

  void CollectPairs(btCollisionWorld& world);
  static bool ContactNow(btCollisionWorld& world, const btCollisionObject* a,
                         const btCollisionObject* b, float reach, ContactPoint& out);
  static ContactPoint DeepestPoint(btCollisionWorld& world, const Pair& p);
  static Collision CollisionFor(const Pair& p, const ContactPoint& pt, bool forA,
                                const ContactSides& sides);
  static void DeliverTo(const Ref<Collider>& self, const Ref<Collider>& other, bool trigger,
                        const Collision& data);

  PairSet touching_, wasTouching_;
  std::vector<Pair> enters_;
  std::vector<Event> events_;
};

}  // namespace fm
