#include "platform/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"

namespace fm {

namespace {

btVector3 ToBt(const Vec3& v) {
  return btVector3(v.x, v.y, v.z);
}
Vec3 ToFm(const btVector3& v) {
  return Vec3(v.x(), v.y(), v.z());
}
btQuaternion ToBt(const Quat& q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
Quat ToFm(const btQuaternion& q) {
  return Quat(q.w(), q.x(), q.y(), q.z());
}

// Static: never moved since it entered. Moving: a bodiless collider that moved, kinematic
// from then on. Rider: a collider on a body's object that is not the body's shape.
enum class Role : uint8_t { Static, Moving, KinematicBody, DynamicBody, Rider };

bool IsKinematicRole(Role r) {
  return r == Role::Moving || r == Role::KinematicBody || r == Role::Rider;
}

// The scaled shape, for exact queries.
struct ShapeInfo {
  ColliderShape::Kind kind = ColliderShape::Kind::Box;
  Vec3 halfExtents{0.5f};
  float radius = 0.5f;
  float halfSegment = 0;  // capsule: half the distance between the cap centres
  int axis = 1;
  Vec3 offset{0};  // the collider's centre in the object's frame, scaled
};

struct BodyKey {
  float mass = 0, drag = 0, angularDrag = 0;
  bool useGravity = true;
  unsigned freeze = 0;
  bool continuous = false;
  bool operator==(const BodyKey&) const = default;
};

BodyKey KeyOf(const RigidBody& b) {
  unsigned f = (b.FreezeRotationX ? 1u : 0u) | (b.FreezeRotationY ? 2u : 0u) |
               (b.FreezeRotationZ ? 4u : 0u) | (b.FreezePositionX ? 8u : 0u) |
               (b.FreezePositionY ? 16u : 0u) | (b.FreezePositionZ ? 32u : 0u);
  return BodyKey{b.Mass, b.Drag, b.AngularDrag, b.UseGravity, f, b.ContinuousCollision};
}

// Changes whenever the local pose of the transform or of any ancestor changes, or the chain
// of parents does.
uint64_t PoseStamp(const Transform& t) {
  uint64_t h = 1469598103934665603ull;
  for (const Transform* p = &t; p; p = p->Parent()) {
    h = (h ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))) * 1099511628211ull;
    h = (h ^ p->Version()) * 1099511628211ull;
  }
  return h;
}

// Unity's (PhysX's) damping: each step v = (v + a dt) (1 - d dt). Bullet damps before it
// adds gravity, so it gets this factor and each body's gravity is scaled by it too.
float StepDampingFactor(float perSecond) {
  return std::clamp(1 - std::max(0.0f, perSecond) * Engine::kFixedDelta, 0.0f, 1.0f);
}
float BulletDamping(float perSecond) {
  const float k = StepDampingFactor(perSecond);
  return std::clamp(1 - std::pow(k, 1 / Engine::kFixedDelta), 0.0f, 1.0f);
}

constexpr float kEnterDistance = 0.001f;  // closer than this starts a touch
constexpr float kRefineReach = 0.05f;     // how far apart a pushed pair's shapes may be found
constexpr float kTeleportStep = 2.0f;     // a kinematic jumping further per step teleports
constexpr float kFriction = 0.6f;

using Clock = std::chrono::steady_clock;

// Pair keys touching in a step: open addressing, rebuilt every step. Keys are never 0, as
// serials start at 1.
class PairSet {
 public:
  void Reset(std::size_t expected) {
    std::size_t cap = 64;
    while (cap < 2 * expected) cap *= 2;
    if (slots_.size() != cap)
      slots_.assign(cap, 0);
    else
      std::fill(slots_.begin(), slots_.end(), 0);
    size_ = 0;
  }
  // False when the key was there already.
  bool Insert(uint64_t key) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == 0) {
        slots_[i] = key;
        ++size_;
        return true;
      }
    }
  }
  bool Contains(uint64_t key) const {
    if (slots_.empty()) return false;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == key) return true;
      if (slots_[i] == 0) return false;
    }
  }
  std::size_t Size() const { return size_; }

 private:
  static std::size_t Hash(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }
  std::vector<uint64_t> slots_;
  std::size_t size_ = 0;
};

// Keeps layers apart, keeps the colliders of one object or body apart, and skips pairs of
// immovable solids, which never need contacts.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (a->getUserPointer() == b->getUserPointer()) return false;
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject() &&
        a->hasContactResponse() && b->hasContactResponse())
      return false;
    return true;
  }
};

// Sweep and prune without its ray tree hands rays and swept shapes every handle; this one
// hands over only those whose box meets the box around the path, so a continuous-collision
// sweep or a ray costs a box test per body, not a shape query.
template <class Sweep>
class CullingSweep : public Sweep {
 public:
  using Sweep::Sweep;
  // The sweep keeps a handle's box only from its first move; statics never move.
  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                 void* owner, int group, int mask, btDispatcher* d) override {
    btBroadphaseProxy* p = Sweep::createProxy(aabbMin, aabbMax, shapeType, owner, group, mask, d);
    p->m_aabbMin = aabbMin;
    p->m_aabbMax = aabbMax;
    return p;
  }
  void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
               const btVector3& aabbMin, const btVector3& aabbMax) override {
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    lo += aabbMin;
    hi += aabbMax;
    const auto* edges = this->m_pEdges[0];
    for (std::size_t i = 1; i < static_cast<std::size_t>(this->m_numHandles) * 2 + 1; ++i) {
      if (!edges[i].IsMax()) continue;
      auto* h = this->getHandle(edges[i].m_handle);
      if (TestAabbAgainstAabb2(lo, hi, h->m_aabbMin, h->m_aabbMax)) callback.process(h);
    }
  }
};

}  // namespace

struct PhysicsWorld::Impl {
  struct Entry {
    uint32_t generation = 1;
    bool used = false;
    bool needsBuild = true;
    Role role = Role::Static;
    bool trigger = false;
    int layer = 0;
    uint32_t serial = 0;
    Collider* collider = nullptr;
    std::shared_ptr<LifeBlock> life;
    SceneObject* object = nullptr;
    RigidBody* body = nullptr;      // for KinematicBody and DynamicBody
    RigidBody* attached = nullptr;  // the body on the object, for riders too
    const void* group = nullptr;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btRigidBody> bt;
    ColliderShape shapeKey;
    Vec3 center{0}, scale{1};
    ShapeInfo info;
    BodyKey bodyKey;
    uint64_t stamp = 0;
    Vec3 velocityBefore{0};
  };
  struct Pair {
    uint64_t key;
    uint32_t a, b;  // slots
    bool trigger;
    const btPersistentManifold* manifold;  // valid until callbacks run
  };
  struct Event {
    Ref<Collider> a, b;
    bool trigger;
    Collision forA, forB;
  };

  Engine& engine;
  PhysicsWorld* owner_ = nullptr;
  PhysicsConfig config;
  std::unique_ptr<btDefaultCollisionConfiguration> collisionConfig;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btBroadphaseInterface> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  PairFilter filter;

  std::vector<Entry> entries;
  std::vector<uint32_t> freeSlots;
  int usedCount = 0;
  uint32_t nextSerial = 1;
  std::vector<Ref<SceneObject>> dirty;
  uint32_t masks[32];
  Vec3 gravity{0, -9.81f, 0};

  PairSet touching, wasTouching;
  std::vector<Pair> enters;
  std::vector<Event> events;
  PhysicsStats stats;
  bool timing = false;

  Impl(Engine& e, PhysicsConfig c) : engine(e), config(c) {
    std::fill(std::begin(masks), std::end(masks), 0xffffffffu);
    if (config.BulletDefaults) {
      collisionConfig = std::make_unique<btDefaultCollisionConfiguration>();
      broadphase = std::make_unique<btDbvtBroadphase>();
    } else {
      btDefaultCollisionConstructionInfo info;
      info.m_defaultMaxPersistentManifoldPoolSize = config.PoolSize;
      info.m_defaultMaxCollisionAlgorithmPoolSize = config.PoolSize;
      collisionConfig = std::make_unique<btDefaultCollisionConfiguration>(info);
      int handles = std::clamp(config.MaxObjects, 64, 65534);
      // Without the sweep's extra tree for rays, which costs an update per moving body every
      // step; rays and continuous-collision sweeps test the handles' boxes instead.
      if (handles <= 32766)
        broadphase = std::make_unique<CullingSweep<btAxisSweep3>>(
            ToBt(config.BoundsMin), ToBt(config.BoundsMax), static_cast<unsigned short>(handles),
            nullptr, /*disableRaycastAccelerator=*/true);
      else
        broadphase = std::make_unique<CullingSweep<bt32BitAxisSweep3>>(
            ToBt(config.BoundsMin), ToBt(config.BoundsMax), handles, nullptr, true);
    }
    dispatcher = std::make_unique<btCollisionDispatcher>(collisionConfig.get());
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                      solver.get(), collisionConfig.get());
    world->getPairCache()->setOverlapFilterCallback(&filter);
    if (!config.BulletDefaults) {
      world->getSolverInfo().m_numIterations = std::max(1, config.SolverIterations);
      world->getSolverInfo().m_splitImpulse = config.SplitImpulse ? 1 : 0;
      // Statics never move (a moved one turns kinematic), so their boxes stay put.
      world->setForceUpdateAllAabbs(false);
      world->getSolverInfo().m_warmstartingFactor = config.WarmStarting;
    }
    world->setGravity(ToBt(gravity));
  }

  ~Impl() {
    for (Entry& e : entries) {
      if (!e.used) continue;
      if (e.bt) world->removeRigidBody(e.bt.get());
      if (e.life && e.life->alive) {
        e.collider->handle_ = 0;
        e.collider->world_ = nullptr;
      }
      if (e.body) {
        e.body->handle_ = 0;
        e.body->world_ = nullptr;
      }
      e.bt.reset();
      e.shape.reset();
    }
  }

  static uint64_t MakeHandle(uint32_t slot, uint32_t gen) {
    return (static_cast<uint64_t>(gen) << 32) | (slot + 1);
  }
  uint64_t HandleOf(uint32_t slot) const { return MakeHandle(slot, entries[slot].generation); }
  Entry* Lookup(uint64_t h) {
    if (!h) return nullptr;
    uint32_t slot = static_cast<uint32_t>(h & 0xffffffffu) - 1;
    if (slot >= entries.size()) return nullptr;
    Entry& e = entries[slot];
    if (!e.used || e.generation != static_cast<uint32_t>(h >> 32)) return nullptr;
    return &e;
  }
  // The entry of a body's shape, only while it is that body's.
  Entry* BodyEntry(const RigidBody& b) {
    Entry* e = Lookup(b.handle_);
    return e && e->body == &b && e->bt ? e : nullptr;
  }
  uint32_t SlotOf(const Entry& e) const { return static_cast<uint32_t>(&e - entries.data()); }

  static bool Live(const Collider* c) { return c && !c->IsDestroying() && c->InWorld(); }

  void MarkDirty(SceneObject& o) {
    if (!dirty.empty() && dirty.back().Get() == &o) return;
    dirty.emplace_back(&o);
  }

  int LayerBit(int layer) const { return (layer >= 0 && layer < 32) ? layer : 0; }
  int GroupOf(const Entry& e) const { return static_cast<int>(1u << LayerBit(e.layer)); }
  int MaskOf(const Entry& e) const { return static_cast<int>(masks[LayerBit(e.layer)]); }

  btTransform PoseOf(const Entry& e) const {
    const Transform& t = e.object->GetTransform();
    Quat r = t.Rotation();
    Vec3 p = t.Position() + r * e.info.offset;
    return btTransform(ToBt(r), ToBt(p));
  }

  static ShapeInfo MakeInfo(const ColliderShape& s, const Vec3& center, const Vec3& scale) {
    ShapeInfo i;
    i.kind = s.ShapeKind;
    i.offset = center * scale;
    Vec3 a = glm::abs(scale);
    switch (s.ShapeKind) {
      case ColliderShape::Kind::Box:
        i.halfExtents = glm::max(glm::abs(s.Size * scale) * 0.5f, Vec3(1e-4f));
        break;
      case ColliderShape::Kind::Sphere:
        i.radius = std::max(std::abs(s.Radius) * std::max({a.x, a.y, a.z}), 1e-4f);
        break;
      case ColliderShape::Kind::Capsule: {
        i.axis = std::clamp(s.Direction, 0, 2);
        float along = a[i.axis];
        float across = std::max(a[(i.axis + 1) % 3], a[(i.axis + 2) % 3]);
        i.radius = std::max(std::abs(s.Radius) * across, 1e-4f);
        float height = std::abs(s.Height) * along;
        i.halfSegment = std::max(0.0f, height * 0.5f - i.radius);
        break;
      }
    }
    return i;
  }

  static float InscribedRadius(const ShapeInfo& i) {
    if (i.kind == ColliderShape::Kind::Box)
      return std::min({i.halfExtents.x, i.halfExtents.y, i.halfExtents.z});
    return i.radius;
  }

  static std::unique_ptr<btCollisionShape> MakeShape(const ShapeInfo& i) {
    switch (i.kind) {
      case ColliderShape::Kind::Box: {
        auto box = std::make_unique<btBoxShape>(ToBt(i.halfExtents));
        float smallest = std::min({i.halfExtents.x, i.halfExtents.y, i.halfExtents.z});
        // The margin is inside the box; thin boxes need a thinner one.
        if (smallest < 2 * box->getMargin()) box->setMargin(smallest * 0.5f);
        return box;
      }
      case ColliderShape::Kind::Sphere:
        return std::make_unique<btSphereShape>(i.radius);
      case ColliderShape::Kind::Capsule: {
        float h = 2 * i.halfSegment;
        if (i.axis == 0) return std::make_unique<btCapsuleShapeX>(i.radius, h);
        if (i.axis == 2) return std::make_unique<btCapsuleShapeZ>(i.radius, h);
        return std::make_unique<btCapsuleShape>(i.radius, h);
      }
    }
    return nullptr;
  }

  void SaveBodyVelocity(Entry& e) {
    if (e.body && e.role == Role::DynamicBody && e.bt) {
      e.body->velocity_ = ToFm(e.bt->getLinearVelocity());
      e.body->angularVelocity_ = ToFm(e.bt->getAngularVelocity());
    }
  }

  void Unbuild(Entry& e) {
    if (!e.bt) return;
    world->removeRigidBody(e.bt.get());
    e.bt.reset();
    e.shape.reset();
  }

  void AddToWorld(Entry& e) { world->addRigidBody(e.bt.get(), GroupOf(e), MaskOf(e)); }

  void ApplyBodySettings(Entry& e, bool force) {
    RigidBody& b = *e.body;
    BodyKey k = KeyOf(b);
    if (!force && k == e.bodyKey) return;
    btRigidBody& r = *e.bt;
    float mass = std::max(b.Mass, 1e-6f);
    if (force || k.mass != e.bodyKey.mass) {
      btVector3 inertia(0, 0, 0);
      e.shape->calculateLocalInertia(mass, inertia);
      r.setMassProps(mass, inertia);
      r.updateInertiaTensor();
    }
    r.setDamping(BulletDamping(b.Drag), BulletDamping(b.AngularDrag));
    r.setLinearFactor(
        btVector3(b.FreezePositionX ? 0 : 1, b.FreezePositionY ? 0 : 1, b.FreezePositionZ ? 0 : 1));
    btVector3 angular(b.FreezeRotationX ? 0 : 1, b.FreezeRotationY ? 0 : 1,
                      b.FreezeRotationZ ? 0 : 1);
    r.setAngularFactor(angular);
    if (angular.isZero()) {
      r.setAngularVelocity(btVector3(0, 0, 0));
      r.setFlags(r.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    } else {
      r.setFlags(r.getFlags() | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    }
    SetBodyGravity(e);
    // Swept as a sphere inside the shape, whenever it moves further than that sphere's
    // radius in a step.
    const float swept = b.ContinuousCollision ? InscribedRadius(e.info) : 0;
    r.setCcdMotionThreshold(swept);
    r.setCcdSweptSphereRadius(swept);
    r.activate();
    e.bodyKey = k;
  }

  void SetBodyGravity(Entry& e) {
    const RigidBody& b = *e.body;
    btRigidBody& r = *e.bt;
    r.setFlags(r.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    r.setGravity(b.UseGravity ? ToBt(gravity * StepDampingFactor(b.Drag)) : btVector3(0, 0, 0));
  }

  void Build(Entry& e) {
    bool wasDynamic = e.bt && e.role == Role::DynamicBody;
    btVector3 lin(0, 0, 0), ang(0, 0, 0);
    if (wasDynamic) {
      lin = e.bt->getLinearVelocity();
      ang = e.bt->getAngularVelocity();
    }
    Unbuild(e);
    const Transform& t = e.object->GetTransform();
    e.shapeKey = e.collider->Shape();
    e.center = e.collider->Center;
    e.scale = t.LossyScale();
    e.trigger = e.collider->IsTrigger;
    e.layer = e.object->Layer();
    e.info = MakeInfo(e.shapeKey, e.center, e.scale);
    e.shape = MakeShape(e.info);

    btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, e.shape.get());
    ci.m_startWorldTransform = PoseOf(e);
    ci.m_friction = kFriction;
    ci.m_restitution = 0;
    ci.m_linearSleepingThreshold = 0.1f;
    ci.m_angularSleepingThreshold = 0.1f;
    e.bt = std::make_unique<btRigidBody>(ci);
    btRigidBody& r = *e.bt;
    r.setUserIndex(static_cast<int>(SlotOf(e)));
    r.setUserIndex2(static_cast<int>(e.serial));
    r.setUserPointer(const_cast<void*>(e.group));
    int flags = r.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (e.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (e.role == Role::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (IsKinematicRole(e.role)) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    r.setCollisionFlags(flags);
    if (IsKinematicRole(e.role)) r.setActivationState(DISABLE_DEACTIVATION);
    if (e.role == Role::DynamicBody) {
      ApplyBodySettings(e, true);
      if (!wasDynamic) {
        lin = ToBt(e.body->velocity_);
        ang = ToBt(e.body->angularVelocity_);
      }
      r.setLinearVelocity(lin * r.getLinearFactor());
      r.setAngularVelocity(ang * r.getAngularFactor());
    }
    AddToWorld(e);
    e.stamp = PoseStamp(t);
    e.needsBuild = false;
  }

  // A bodiless collider moved for the first time: kinematic from now on.
  void MakeMoving(Entry& e) {
    world->removeRigidBody(e.bt.get());
    e.role = Role::Moving;
    e.bt->setCollisionFlags((e.bt->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                            btCollisionObject::CF_KINEMATIC_OBJECT);
    e.bt->forceActivationState(DISABLE_DEACTIVATION);
    AddToWorld(e);
  }

  void AssignRoles(SceneObject& o) {
    RigidBody* body = nullptr;
    for (const auto& c : o.Components()) {
      auto* b = dynamic_cast<RigidBody*>(c.get());
      if (b && b->IsActiveAndEnabled()) {
        body = b;
        break;
      }
    }
    const void* group = &o;
    if (!body) {
      for (Transform* p = o.GetTransform().Parent(); p; p = p->Parent()) {
        auto* b = p->Owner().GetComponent<RigidBody>();
        if (b && b->IsActiveAndEnabled()) {
          group = &p->Owner();
          break;
        }
      }
    }
    std::vector<Entry*> mine;
    for (const auto& c : o.Components()) {
      auto* col = dynamic_cast<Collider*>(c.get());
      if (!col || col->world_ != owner_) continue;
      if (Entry* e = Lookup(col->handle_)) mine.push_back(e);
    }
    Entry* primary = nullptr;
    if (body) {
      for (Entry* e : mine)
        if (!e->collider->IsTrigger) {
          primary = e;
          break;
        }
      if (!primary && !mine.empty()) primary = mine.front();
    }
    for (Entry* e : mine) {
      e->attached = body;
      Role role;
      RigidBody* owner = nullptr;
      if (body && e == primary) {
        role = body->IsKinematic ? Role::KinematicBody : Role::DynamicBody;
        owner = body;
      } else if (body) {
        role = Role::Rider;
      } else {
        role = e->role == Role::Moving ? Role::Moving : Role::Static;
      }
      if (role != e->role || owner != e->body || group != e->group || !e->bt) {
        if (e->body && e->body != owner) SaveBodyVelocity(*e);
        e->role = role;
        e->body = owner;
        e->group = group;
        e->needsBuild = true;
      }
    }
    if (body) {
      body->world_ = owner_;
      body->handle_ = primary ? HandleOf(SlotOf(*primary)) : 0;
    }
  }
  void ProcessDirty() {
    if (dirty.empty()) return;
    auto list = std::move(dirty);
    dirty.clear();
    for (auto& r : list)
      if (SceneObject* o = r.Get()) AssignRoles(*o);
  }

  void SetKinematicPose(Entry& e, const btTransform& pose) {
    btRigidBody& r = *e.bt;
    btVector3 jump = pose.getOrigin() - r.getInterpolationWorldTransform().getOrigin();
    r.setWorldTransform(pose);
    // Left alone, the previous pose gives the body its velocity for the step.
    if (jump.length2() > kTeleportStep * kTeleportStep) r.setInterpolationWorldTransform(pose);
  }

  void ApplyPending(Entry& e) {
    RigidBody& b = *e.body;
    if (!b.hasPending_) return;
    btRigidBody& r = *e.bt;
    r.applyCentralImpulse(ToBt(b.pendingImpulse_));
    r.setLinearVelocity(r.getLinearVelocity() +
                        ToBt(b.pendingVelocityChange_) * r.getLinearFactor());
    r.applyTorqueImpulse(ToBt(b.pendingAngularImpulse_));
    r.setAngularVelocity(r.getAngularVelocity() +
                         ToBt(b.pendingAngularVelocityChange_) * r.getAngularFactor());
    r.activate();
    b.pendingImpulse_ = b.pendingVelocityChange_ = Vec3(0);
    b.pendingAngularImpulse_ = b.pendingAngularVelocityChange_ = Vec3(0);
    b.hasPending_ = false;
  }

  static void DropPending(RigidBody& b) {
    b.pendingImpulse_ = b.pendingVelocityChange_ = Vec3(0);
    b.pendingAngularImpulse_ = b.pendingAngularVelocityChange_ = Vec3(0);
    b.hasPending_ = false;
  }

  // Moved transforms and changed fields into the world; forces too before a step.
  void Sync(bool beforeStep) {
    ProcessDirty();
    Vec3 g = engine.GetScene().Settings().gravity;
    if (g != gravity) {
      gravity = g;
      world->setGravity(ToBt(g));
      for (Entry& e : entries)
        if (e.used && e.bt && e.body && e.role == Role::DynamicBody) SetBodyGravity(e);
    }
    for (Entry& e : entries) {
      if (!e.used) continue;
      Collider& c = *e.collider;
      if (!e.needsBuild && (c.IsTrigger != e.trigger || e.object->Layer() != e.layer ||
                            c.Center != e.center || !(c.Shape() == e.shapeKey)))
        e.needsBuild = true;
      if ((e.role == Role::KinematicBody || e.role == Role::DynamicBody) && !e.body) {
        e.role = Role::Static;  // its body left; the object is dirty and will say more
        e.needsBuild = true;
      } else if (e.role == Role::KinematicBody || e.role == Role::DynamicBody) {
        Role want = e.body->IsKinematic ? Role::KinematicBody : Role::DynamicBody;
        if (want != e.role) {
          e.role = want;
          e.needsBuild = true;
        }
      }
      const Transform& t = e.object->GetTransform();
      uint64_t stamp = PoseStamp(t);
      bool moved = stamp != e.stamp;
      if (moved && !e.needsBuild && t.LossyScale() != e.scale) e.needsBuild = true;
      if (e.needsBuild) {
        Build(e);
      } else if (moved) {
        if (e.role == Role::Static) MakeMoving(e);
        btTransform pose = PoseOf(e);
        if (e.role == Role::DynamicBody) {
          e.bt->setWorldTransform(pose);
          e.bt->setInterpolationWorldTransform(pose);
          e.bt->activate();
        } else {
          SetKinematicPose(e, pose);
        }
        if (!beforeStep) world->updateSingleAabb(e.bt.get());
        e.stamp = stamp;
      }
      if (!beforeStep) continue;
      if (e.role == Role::DynamicBody) {
        ApplyBodySettings(e, false);
        ApplyPending(e);
        e.velocityBefore = ToFm(e.bt->getLinearVelocity());
      } else if (e.role == Role::KinematicBody) {
        DropPending(*e.body);
      }
    }
  }

  void WriteBack() {
    for (Entry& e : entries) {
      if (!e.used || e.role != Role::DynamicBody || !e.bt->isActive()) continue;
      const btTransform& w = e.bt->getWorldTransform();
      Quat r = ToFm(w.getRotation());
      Vec3 p = ToFm(w.getOrigin()) - r * e.info.offset;
      Transform& t = e.object->GetTransform();
      t.SetPosition(p);
      t.SetRotation(r);
      e.stamp = PoseStamp(t);
    }
  }

  Vec3 VelocityForEvents(const Entry& e) const {
    if (e.role == Role::DynamicBody) return e.velocityBefore;
    if (e.role == Role::Static) return Vec3(0);
    return ToFm(e.bt->getLinearVelocity());
  }

  // Pairs touching after this step; the enters among them gathered in stable order.
  void CollectPairs() {
    enters.clear();
    const int n = dispatcher->getNumManifolds();
    touching.Reset(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
      const int points = m->getNumContacts();
      if (points == 0) continue;
      const btCollisionObject* oa = m->getBody0();
      const btCollisionObject* ob = m->getBody1();
      bool trigger = !oa->hasContactResponse() || !ob->hasContactResponse();
      if (!trigger && oa->isStaticOrKinematicObject() && ob->isStaticOrKinematicObject()) continue;
      if (oa->getUserIndex2() > ob->getUserIndex2()) std::swap(oa, ob);
      uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(oa->getUserIndex2())) << 32) |
                     static_cast<uint32_t>(ob->getUserIndex2());
      bool was = wasTouching.Contains(key);
      if (!was) {
        // Starting needs real contact, or a push from the solver (which stops a fast body
        // short of the surface); going on needs only points in the manifold.
        float nearest = m->getContactPoint(0).getDistance();
        float impulse = m->getContactPoint(0).getAppliedImpulse();
        for (int k = 1; k < points; ++k) {
          nearest = std::min(nearest, m->getContactPoint(k).getDistance());
          impulse = std::max(impulse, m->getContactPoint(k).getAppliedImpulse());
        }
        if (nearest > kEnterDistance && !(impulse > 0)) continue;
      }
      if (!touching.Insert(key) || was) continue;
      enters.push_back(Pair{key, static_cast<uint32_t>(oa->getUserIndex()),
                            static_cast<uint32_t>(ob->getUserIndex()), trigger, m});
    }
    std::sort(enters.begin(), enters.end(),
              [](const Pair& x, const Pair& y) { return x.key < y.key; });
    std::swap(wasTouching, touching);
  }

  // A contact point as Bullet keeps it: on A's and B's surfaces, the normal from B to A.
  struct ContactPoint {
    const btCollisionObject* body0 = nullptr;
    btVector3 onA{0, 0, 0}, onB{0, 0, 0}, normalOnB{0, 1, 0};
  };

  // Where the two shapes meet in their poses now: the nearest point within reach, if any.
  bool ContactNow(const btCollisionObject* a, const btCollisionObject* b, float reach,
                  ContactPoint& out) const {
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
    world->contactPairTest(const_cast<btCollisionObject*>(a), const_cast<btCollisionObject*>(b),
                           nearest);
    if (!(nearest.distance <= reach)) return false;
    out = nearest.point;
    return true;
  }

  // The pair's deepest point. One that only a push from the solver started (a fast body
  // stopped short of the surface, or swept by continuous collision) was recorded before the
  // step: the shapes are asked where they meet now.
  ContactPoint DeepestPoint(const Pair& p) const {
    const btPersistentManifold& m = *p.manifold;
    int best = 0;
    for (int k = 1; k < m.getNumContacts(); ++k)
      if (m.getContactPoint(k).getDistance() < m.getContactPoint(best).getDistance()) best = k;
    const btManifoldPoint& pt = m.getContactPoint(best);
    ContactPoint c;
    if (pt.getDistance() > kEnterDistance &&
        ContactNow(m.getBody0(), m.getBody1(), kRefineReach, c))
      return c;
    c.body0 = m.getBody0();
    c.onA = pt.getPositionWorldOnA();
    c.onB = pt.getPositionWorldOnB();
    c.normalOnB = pt.m_normalWorldOnB;
    return c;
  }

  Collision CollisionFor(const Pair& p, const ContactPoint& pt, bool forA) const {
    // Bullet's normal points from body1 to body0.
    bool selfIsBody0 = static_cast<uint32_t>(pt.body0->getUserIndex()) == (forA ? p.a : p.b);
    Collision c;
    c.Point = ToFm(selfIsBody0 ? pt.onB : pt.onA);
    c.Normal = ToFm(selfIsBody0 ? pt.normalOnB : -pt.normalOnB);
    const Entry& self = entries[forA ? p.a : p.b];
    const Entry& other = entries[forA ? p.b : p.a];
    c.RelativeVelocity = VelocityForEvents(other) - VelocityForEvents(self);
    return c;
  }

  void FindEnters() {
    events.clear();
    for (const Pair& p : enters) {
      Event ev;
      ev.a = Ref<Collider>(entries[p.a].collider);
      ev.b = Ref<Collider>(entries[p.b].collider);
      ev.trigger = p.trigger;
      if (!p.trigger) {
        const ContactPoint pt = DeepestPoint(p);
        ev.forA = CollisionFor(p, pt, true);
        ev.forB = CollisionFor(p, pt, false);
      }
      events.push_back(std::move(ev));
    }
  }

  // Every component of self's object hears about other; both are checked before each call.
  void DeliverTo(const Ref<Collider>& self, const Ref<Collider>& other, bool trigger,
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

  void Deliver() {
    // Handlers may step nothing but can add and remove colliders: work on a copy.
    auto list = std::move(events);
    events.clear();
    for (const Event& ev : list) {
      DeliverTo(ev.a, ev.b, ev.trigger, ev.forA);
      DeliverTo(ev.b, ev.a, ev.trigger, ev.forB);
    }
    if (events.empty()) events = std::move(list);  // keep the capacity
  }

  static double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

  void Step(float dt) {
    Clock::time_point t0, t1, t2, t3;
    if (timing) t0 = Clock::now();
    Sync(true);
    if (timing) {
      t1 = Clock::now();
      stats.SyncSeconds += std::chrono::duration<double>(t1 - t0).count();
    }
    world->stepSimulation(dt, 0, dt);
    if (timing) {
      t2 = Clock::now();
      stats.LastStepSeconds = std::chrono::duration<double>(t2 - t1).count();
      stats.StepSeconds += stats.LastStepSeconds;
    }
    WriteBack();
    if (timing) {
      t3 = Clock::now();
      stats.WriteBackSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    CollectPairs();
    FindEnters();
    stats.Steps++;
    stats.Objects = usedCount;
    stats.TouchingPairs = static_cast<int>(wasTouching.Size());
    Deliver();
    if (timing) stats.EventSeconds += Since(t3);
  }

  // Distance from a point to the shape's solid (0 inside).
  float DistanceTo(const Entry& e, const Vec3& point) const {
    const btTransform& w = e.bt->getWorldTransform();
    btVector3 local = w.invXform(ToBt(point));
    Vec3 l = ToFm(local);
    switch (e.info.kind) {
      case ColliderShape::Kind::Box: {
        Vec3 q = glm::clamp(l, -e.info.halfExtents, e.info.halfExtents);
        return glm::length(l - q);
      }
      case ColliderShape::Kind::Sphere:
        return std::max(0.0f, glm::length(l) - e.info.radius);
      case ColliderShape::Kind::Capsule: {
        Vec3 q(0);
        q[e.info.axis] = std::clamp(l[e.info.axis], -e.info.halfSegment, e.info.halfSegment);
        return std::max(0.0f, glm::length(l - q) - e.info.radius);
      }
    }
    return 0;
  }
};

namespace {

bool HasPhysicsFile(const Content& content) {
  std::error_code ec;
  return std::filesystem::exists(content.Root() / "physics.json", ec);
}

// Bounds and solver iterations a content's physics.json may set.
PhysicsConfig ConfigFrom(const Value& json) {
  PhysicsConfig config;
  auto vec = [&](const Value* v, const char* name, Vec3& out) {
    if (!v) return;
    std::string at = std::string("physics.json: bounds.") + name;
    if (!v->IsArray() || v->AsArray().size() != 3) throw ContentError(at + ": expected [x, y, z]");
    for (int i = 0; i < 3; ++i) {
      const Value& n = v->AsArray()[i];
      if (!n.IsNumber()) throw ContentError(at + "[" + std::to_string(i) + "]: expected a number");
      out[i] = static_cast<float>(n.AsNumber());
    }
  };
  if (const Value* b = json.Find("bounds")) {
    if (!b->IsObject()) throw ContentError("physics.json: bounds: expected an object");
    vec(b->Find("min"), "min", config.BoundsMin);
    vec(b->Find("max"), "max", config.BoundsMax);
    if (!(config.BoundsMin.x < config.BoundsMax.x && config.BoundsMin.y < config.BoundsMax.y &&
          config.BoundsMin.z < config.BoundsMax.z))
      throw ContentError("physics.json: bounds: min must be below max on every axis");
  }
  if (const Value* it = json.Find("solverIterations")) {
    if (!it->IsInt() || it->AsInt() < 1 || it->AsInt() > 100)
      throw ContentError("physics.json: solverIterations: expected an integer from 1 to 100");
    config.SolverIterations = static_cast<int>(it->AsInt());
  }
  return config;
}

Value ReadPhysicsFile(const Content& content) {
  return HasPhysicsFile(content) ? content.ReadJson("physics.json") : Value(Value::Object{});
}

}  // namespace

PhysicsWorld::PhysicsWorld(Engine& engine)
    : PhysicsWorld(engine, ConfigFrom(ReadPhysicsFile(engine.GetContent()))) {}

PhysicsWorld::PhysicsWorld(Engine& engine, PhysicsConfig config)
    : impl_(std::make_unique<Impl>(engine, config)) {
  impl_->owner_ = this;
  impl_->gravity = engine.GetScene().Settings().gravity;
  impl_->world->setGravity(ToBt(impl_->gravity));
  LoadCollisionTable(ReadPhysicsFile(engine.GetContent()), "physics.json");
}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Get(Engine& engine) {
  if (auto* w = engine.GetSystem<PhysicsWorld>()) return *w;
  return engine.AddSystem<PhysicsWorld>(engine);
}

const PhysicsConfig& PhysicsWorld::Config() const {
  return impl_->config;
}
const PhysicsStats& PhysicsWorld::Stats() const {
  return impl_->stats;
}
void PhysicsWorld::ResetStats() {
  impl_->stats = PhysicsStats{};
}
void PhysicsWorld::SetTiming(bool on) {
  impl_->timing = on;
}

void PhysicsWorld::FixedStep(Engine&, float dt) {
  impl_->Step(dt);
}

void PhysicsWorld::SceneLoaded(Engine&, Scene& scene) {
  impl_->wasTouching.Reset(0);
  impl_->events.clear();
  if (impl_->usedCount == 0) impl_->nextSerial = 1;
  impl_->gravity = scene.Settings().gravity;
  impl_->world->setGravity(ToBt(impl_->gravity));
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) return true;
  return (impl_->masks[a] >> b) & 1u;
}

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
  if (LayersCollide(a, b) == collide) return;
  auto set = [&](int x, int y) {
    if (collide)
      impl_->masks[x] |= 1u << y;
    else
      impl_->masks[x] &= ~(1u << y);
  };
  set(a, b);
  set(b, a);
  // Re-entering the broadphase is what re-filters existing pairs.
  for (auto& e : impl_->entries) {
    if (!e.used || !e.bt || (e.layer != a && e.layer != b)) continue;
    impl_->world->removeRigidBody(e.bt.get());
    impl_->AddToWorld(e);
  }
}

void PhysicsWorld::LoadCollisionTable(const Value& json, const std::string& file) {
  const Value* ignore = json.Find("ignore");
  if (!ignore) return;
  if (!ignore->IsArray()) throw ContentError(file + ": ignore: expected an array of name pairs");
  const Content& content = impl_->engine.GetContent();
  for (std::size_t i = 0; i < ignore->AsArray().size(); ++i) {
    const Value& pair = ignore->AsArray()[i];
    std::string at = file + ": ignore[" + std::to_string(i) + "]";
    if (!pair.IsArray() || pair.AsArray().size() != 2)
      throw ContentError(at + ": expected a pair of layer names");
    int idx[2];
    for (int k = 0; k < 2; ++k) {
      const Value& n = pair.AsArray()[k];
      if (!n.IsString())
        throw ContentError(at + "[" + std::to_string(k) + "]: expected a layer name");
      idx[k] = n.AsString() == "*" ? -2 : content.LayerIndex(n.AsString());
      if (idx[k] == -1)
        throw ContentError(at + "[" + std::to_string(k) + "]: no layer named '" + n.AsString() +
                           "'");
    }
    int count = static_cast<int>(content.LayerNames().size());
    for (int x = 0; x < count; ++x)
      for (int y = 0; y < count; ++y)
        if ((idx[0] == -2 || idx[0] == x) && (idx[1] == -2 || idx[1] == y))
          SetLayersCollide(x, y, false);
  }
}

void PhysicsWorld::SyncTransforms() {
  impl_->Sync(false);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& centre, float radius) {
  impl_->Sync(false);
  std::vector<std::pair<uint32_t, Collider*>> found;
  const float r = std::max(0.0f, radius) + 1e-5f;
  for (const auto& e : impl_->entries) {
    if (!e.used || !e.bt) continue;
    if (impl_->DistanceTo(e, centre) <= r) found.emplace_back(e.serial, e.collider);
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Collider*> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(f.second);
  return out;
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                           float maxDistance, uint32_t layerMask, bool hitTriggers) {
  float len = glm::length(direction);
  if (!(len > 0)) return false;
  impl_->Sync(false);
  // Bodies moved in the last step still have the boxes from before it.
  impl_->world->updateAabbs();
  Vec3 dir = direction / len;
  float reach = std::isfinite(maxDistance) ? maxDistance : 1e4f;
  btVector3 from = ToBt(origin), to = ToBt(origin + dir * reach);
  struct Callback : btCollisionWorld::ClosestRayResultCallback {
    Callback(const btVector3& f, const btVector3& t) : ClosestRayResultCallback(f, t) {}
    uint32_t mask = kAllLayers;
    bool triggers = false;
    bool needsCollision(btBroadphaseProxy* p) const override {
      auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
      if (!triggers && !o->hasContactResponse()) return false;
      return (static_cast<uint32_t>(p->m_collisionFilterGroup) & mask) != 0;
    }
  } cb(from, to);
  cb.mask = layerMask;
  cb.triggers = hitTriggers;
  impl_->world->rayTest(from, to, cb);
  if (!cb.hasHit()) return false;
  uint32_t slot = static_cast<uint32_t>(cb.m_collisionObject->getUserIndex());
  if (slot >= impl_->entries.size() || !impl_->entries[slot].used) return false;
  hit.Hit = impl_->entries[slot].collider;
  hit.Point = ToFm(cb.m_hitPointWorld);
  hit.Normal = glm::normalize(ToFm(cb.m_hitNormalWorld));
  hit.Distance = cb.m_closestHitFraction * reach;
  return true;
}

void PhysicsWorld::AddCollider(Collider& c) {
  if (c.handle_) return;
  uint32_t slot;
  if (!impl_->freeSlots.empty()) {
    slot = impl_->freeSlots.back();
    impl_->freeSlots.pop_back();
  } else {
    slot = static_cast<uint32_t>(impl_->entries.size());
    impl_->entries.emplace_back();
  }
  auto& e = impl_->entries[slot];
  e.used = true;
  e.needsBuild = true;
  e.role = Role::Static;
  e.serial = impl_->nextSerial++;
  e.collider = &c;
  e.life = c.Life();
  e.object = &c.Owner();
  e.body = nullptr;
  e.attached = nullptr;
  e.group = &c.Owner();
  ++impl_->usedCount;
  c.handle_ = impl_->HandleOf(slot);
  c.world_ = this;
  impl_->MarkDirty(c.Owner());
}

void PhysicsWorld::RemoveCollider(Collider& c) {
  auto* e = impl_->Lookup(c.handle_);
  c.handle_ = 0;
  c.world_ = nullptr;
  if (!e) return;
  impl_->SaveBodyVelocity(*e);
  if (e->body && e->body->handle_ == impl_->HandleOf(impl_->SlotOf(*e))) e->body->handle_ = 0;
  impl_->Unbuild(*e);
  e->used = false;
  ++e->generation;
  e->collider = nullptr;
  e->life.reset();
  e->body = nullptr;
  e->attached = nullptr;
  SceneObject* o = e->object;
  e->object = nullptr;
  --impl_->usedCount;
  impl_->freeSlots.push_back(impl_->SlotOf(*e));
  impl_->MarkDirty(*o);
}

void PhysicsWorld::ObjectChanged(SceneObject& o) {
  impl_->MarkDirty(o);
}

void PhysicsWorld::BodyLeaving(RigidBody& b) {
  if (auto* e = impl_->BodyEntry(b)) {
    impl_->SaveBodyVelocity(*e);
    e->body = nullptr;
  }
  for (const auto& c : b.Owner().Components())
    if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->world_ == this)
      if (auto* e = impl_->Lookup(col->handle_); e && e->attached == &b) e->attached = nullptr;
  b.handle_ = 0;
  impl_->MarkDirty(b.Owner());
}

bool PhysicsWorld::HasBody(const RigidBody& b) const {
  return impl_->BodyEntry(b) != nullptr;
}

bool PhysicsWorld::BodyVelocity(const RigidBody& b, Vec3* linear, Vec3* angular) const {
  auto* e = impl_->BodyEntry(b);
  if (!e) return false;
  if (linear) *linear = ToFm(e->bt->getLinearVelocity());
  if (angular) *angular = ToFm(e->bt->getAngularVelocity());
  return true;
}

bool PhysicsWorld::SetBodyVelocity(const RigidBody& b, const Vec3* linear, const Vec3* angular) {
  auto* e = impl_->BodyEntry(b);
  if (!e) return false;
  if (e->role != Role::DynamicBody) return true;  // kinematic: the transform decides
  if (linear) e->bt->setLinearVelocity(ToBt(*linear) * e->bt->getLinearFactor());
  if (angular) e->bt->setAngularVelocity(ToBt(*angular) * e->bt->getAngularFactor());
  e->bt->activate();
  return true;
}

bool PhysicsWorld::BodyCenter(const RigidBody& b, Vec3& centre) const {
  auto* e = impl_->BodyEntry(b);
  if (!e) return false;
  centre = ToFm(e->bt->getWorldTransform().getOrigin());
  return true;
}

bool PhysicsWorld::BodySleeping(const RigidBody& b, bool& sleeping) const {
  auto* e = impl_->BodyEntry(b);
  if (!e) return false;
  sleeping = e->role == Role::DynamicBody && !e->bt->isActive();
  return true;
}

void PhysicsWorld::WakeBody(const RigidBody& b) {
  if (auto* e = impl_->BodyEntry(b)) e->bt->activate();
}

RigidBody* PhysicsWorld::BodyOf(uint64_t colliderHandle) const {
  impl_->ProcessDirty();  // bodies and colliders added since the last step
  auto* e = impl_->Lookup(colliderHandle);
  return e ? e->attached : nullptr;
}

}  // namespace fm
