#include "platform/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/CapsuleBoxAlgorithm.h"
#include "platform/physics/Collider.h"
#include "platform/physics/ContactEvents.h"
#include "platform/physics/CullingSweep.h"
#include "platform/physics/HandlePool.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/ScaledShape.h"
#include "platform/physics/SweptWorld.h"

namespace fm {

namespace {

// Static: never moved since it entered. Moving: a bodiless collider that moved, kinematic
// from then on. Rider: a collider on a body's object that is not the body's shape.
enum class Role : uint8_t { Static, Moving, KinematicBody, DynamicBody, Rider };

bool IsKinematicRole(Role r) {
  return r == Role::Moving || r == Role::KinematicBody || r == Role::Rider;
}

struct BodyKey {
  float mass = 0, drag = 0, angularDrag = 0;
  bool useGravity = true;
  unsigned freeze = 0;
  bool continuous = false;
  bool pushes = true;
  bool operator==(const BodyKey&) const = default;
};

BodyKey KeyOf(const RigidBody& b) {
  unsigned f = (b.FreezeRotationX ? 1u : 0u) | (b.FreezeRotationY ? 2u : 0u) |
               (b.FreezeRotationZ ? 4u : 0u) | (b.FreezePositionX ? 8u : 0u) |
               (b.FreezePositionY ? 16u : 0u) | (b.FreezePositionZ ? 32u : 0u);
  return BodyKey{b.Mass,        b.Drag, b.AngularDrag, b.UseGravity, f, b.ContinuousCollision,
                 b.PushesBodies};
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

constexpr float kTeleportStep = 2.0f;  // a kinematic jumping further per step teleports
constexpr float kFriction = 0.6f;

using Clock = std::chrono::steady_clock;

}  // namespace

struct PhysicsWorld::Impl final : ContactSides {
  struct Entry {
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
    ScaledShape info;
    BodyKey bodyKey;
    uint64_t stamp = 0;
    Vec3 velocityBefore{0};
    // A dynamic body's mean velocities, and the steps they have been at rest.
    btVector3 meanVelocity{0, 0, 0}, meanSpin{0, 0, 0};
    int restSteps = 0;
    bool movedSinceStep = false;  // a kinematic one, since the last step
  };

  Engine& engine;
  PhysicsWorld* owner_ = nullptr;
  PhysicsConfig config;
  std::unique_ptr<btDefaultCollisionConfiguration> collisionConfig;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btBroadphaseInterface> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  ContactPairFilter filter;

  HandlePool<Entry> entries;
  uint32_t nextSerial = 1;
  std::vector<Ref<SceneObject>> dirty;
  // What the last walk over the entries saw: the count of changes to the transforms colliders
  // stand on, and no entry left to build since. A query finds the same and needs no walk.
  uint64_t walkedAt = ~uint64_t(0);
  bool buildPending = true;
  uint32_t masks[32];
  Vec3 gravity{0, -9.81f, 0};

  ContactEvents contacts;
  PhysicsStats stats;
  int sleepingBodies = 0;  // after the last step
  btManifoldArray touching;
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
    dispatcher = std::make_unique<PushFilterDispatcher>(collisionConfig.get());
    if (!config.BulletDefaults) CapsuleBoxAlgorithm::RegisterOn(*dispatcher);
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    if (config.BulletDefaults)
      world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                        solver.get(), collisionConfig.get());
    else
      world = std::make_unique<SweptWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                           collisionConfig.get());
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
    entries.ForEach([&](Entry& e) {
      if (e.bt) RemoveFromWorld(*e.bt);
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
    });
  }

  uint64_t HandleOf(uint32_t slot) const { return entries.HandleOf(slot); }
  Entry* Lookup(uint64_t h) { return entries.Find(h); }
  // The entry of a body's shape, only while it is that body's.
  Entry* BodyEntry(const RigidBody& b) {
    Entry* e = Lookup(b.handle_);
    return e && e->body == &b && e->bt ? e : nullptr;
  }
  uint32_t SlotOf(const Entry& e) const { return entries.SlotOf(e); }

  Collider* ColliderAt(uint32_t slot) const override { return entries[slot].collider; }
  Vec3 VelocityAt(uint32_t slot) const override {
    const Entry& e = entries[slot];
    if (e.role == Role::DynamicBody) return e.velocityBefore;
    if (e.role == Role::Static) return Vec3(0);
    return ToFm(e.bt->getLinearVelocity());
  }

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
    Vec3 p = t.Position() + r * e.info.Offset;
    return btTransform(ToBt(r), ToBt(p));
  }

  void SaveBodyVelocity(Entry& e) {
    if (e.body && e.role == Role::DynamicBody && e.bt) {
      e.body->velocity_ = ToFm(e.bt->getLinearVelocity());
      e.body->angularVelocity_ = ToFm(e.bt->getAngularVelocity());
    }
  }

  void Unbuild(Entry& e) {
    if (!e.bt) return;
    RemoveFromWorld(*e.bt);
    e.bt.reset();
    e.shape.reset();
  }

  // Bullet first clears the algorithms of every pair in the cache that holds the body (a
  // pass over all pairs), then the broadphase removes the body's pairs, clearing their
  // algorithms itself. Leaving the broadphase first skips the pass.
  void RemoveFromWorld(btRigidBody& r) {
    if (sleepingBodies > 0) WakeTouching(r);
    if (btBroadphaseProxy* p = r.getBroadphaseHandle(); p && !config.BulletDefaults) {
      broadphase->destroyProxy(p, dispatcher.get());
      r.setBroadphaseHandle(nullptr);
    }
    world->removeRigidBody(&r);
  }

  // What rested on a solid that leaves has lost its support: it wakes. Shots and triggers
  // hold nothing up. The broadphase's pairs, not the dispatcher's manifolds: a continuous-
  // collision manifold outlives a body that leaves between steps.
  void WakeTouching(const btRigidBody& r) {
    if (!r.hasContactResponse() || r.getUserIndex3() == 1) return;
    const btBroadphaseProxy* proxy = r.getBroadphaseHandle();
    if (!proxy) return;
    btOverlappingPairCache& cache = *broadphase->getOverlappingPairCache();
    btBroadphasePair* pairs = cache.getOverlappingPairArrayPtr();
    const int n = cache.getNumOverlappingPairs();
    for (int i = 0; i < n; ++i) {
      btBroadphasePair& pair = pairs[i];
      if ((pair.m_pProxy0 != proxy && pair.m_pProxy1 != proxy) || !pair.m_algorithm) continue;
      const btBroadphaseProxy* far = pair.m_pProxy0 == proxy ? pair.m_pProxy1 : pair.m_pProxy0;
      const auto* other = static_cast<const btCollisionObject*>(far->m_clientObject);
      if (other->isActive() || other->isStaticOrKinematicObject()) continue;
      touching.resizeNoInitialize(0);
      pair.m_algorithm->getAllContactManifolds(touching);
      bool touches = false;
      for (int k = 0; k < touching.size(); ++k) touches |= touching[k]->getNumContacts() > 0;
      const auto slot = static_cast<uint32_t>(other->getUserIndex());
      if (touches && entries.Used(slot) && entries[slot].bt.get() == other) Wake(entries[slot]);
    }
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
    const float swept = b.ContinuousCollision ? e.info.InscribedRadius() : 0;
    r.setCcdMotionThreshold(swept);
    r.setCcdSweptSphereRadius(swept);
    SetPushes(r, b.PushesBodies);
    Wake(e);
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
    e.info = ScaledShape::Of(e.shapeKey, e.center, e.scale);
    e.shape = e.info.MakeBulletShape();

    btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, e.shape.get());
    ci.m_startWorldTransform = PoseOf(e);
    ci.m_friction = kFriction;
    ci.m_restitution = 0;
    // Bullet's own test: under these speeds in every step for 2 s. A crowd held together by
    // a pull jitters past them now and then; WriteBack's test by mean speeds lets it rest.
    ci.m_linearSleepingThreshold = 0.1f;
    ci.m_angularSleepingThreshold = 0.1f;
    e.bt = std::make_unique<btRigidBody>(ci);
    btRigidBody& r = *e.bt;
    r.setUserIndex(static_cast<int>(SlotOf(e)));
    r.setUserIndex2(static_cast<int>(e.serial));
    r.setUserPointer(const_cast<void*>(e.group));
    SetPushes(r, true);
    int flags = r.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (e.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (e.role == Role::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (IsKinematicRole(e.role)) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    r.setCollisionFlags(flags);
    if (IsKinematicRole(e.role)) {
      r.setActivationState(DISABLE_DEACTIVATION);
      e.movedSinceStep = true;
    }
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
    e.object->GetTransform().Watch();
    e.stamp = PoseStamp(t);
    e.needsBuild = false;
    e.meanVelocity = r.getLinearVelocity();
    e.meanSpin = r.getAngularVelocity();
    e.restSteps = 0;
  }

  // A body woken on purpose gets the whole rest time again.
  static void Wake(Entry& e) {
    e.bt->activate();
    e.restSteps = 0;
  }

  // After a step: how long the body's velocities, averaged over kRestAverage seconds, have
  // stayed under the rest limits. A body at rest is ready to sleep.
  static void TrackRest(Entry& e) {
    constexpr float kBlend = Engine::kFixedDelta / kRestAverage;
    const btRigidBody& r = *e.bt;
    e.meanVelocity += (r.getLinearVelocity() - e.meanVelocity) * kBlend;
    e.meanSpin += (r.getAngularVelocity() - e.meanSpin) * kBlend;
    if (e.meanVelocity.length2() > kRestSpeed * kRestSpeed ||
        e.meanSpin.length2() > kRestSpin * kRestSpin) {
      e.restSteps = 0;
      return;
    }
    constexpr int kSteps = static_cast<int>(kRestSeconds / Engine::kFixedDelta + 0.5f);
    if (e.restSteps < kSteps) ++e.restSteps;
    if (e.restSteps >= kSteps) e.bt->setActivationState(WANTS_DEACTIVATION);
  }

  // A bodiless collider moved for the first time: kinematic from now on.
  void MakeMoving(Entry& e) {
    RemoveFromWorld(*e.bt);
    e.role = Role::Moving;
    e.bt->setCollisionFlags((e.bt->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                            btCollisionObject::CF_KINEMATIC_OBJECT);
    e.bt->forceActivationState(DISABLE_DEACTIVATION);
    e.movedSinceStep = true;
    AddToWorld(e);
  }

  void AssignRoles(SceneObject& o) {
    RigidBody* body = nullptr;
    for (const auto& c : o.Components()) {
      auto* b = TypeCast<RigidBody>::From(c.get());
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
      auto* col = TypeCast<Collider>::From(c.get());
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
        buildPending = true;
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

  // A sleeping body keeps what it is given (Bullet clears it at the end of the step unless its
  // island wakes), so a touch that wakes it in this step finds the forces in place.
  void ApplyPending(Entry& e) {
    const PendingForces f = e.body->TakePendingForces();
    if (!f.Any) return;
    btRigidBody& r = *e.bt;
    const btVector3 v0 = r.getLinearVelocity(), w0 = r.getAngularVelocity();
    r.applyCentralImpulse(ToBt(f.Impulse));
    r.setLinearVelocity(r.getLinearVelocity() + ToBt(f.VelocityChange) * r.getLinearFactor());
    r.applyTorqueImpulse(ToBt(f.AngularImpulse));
    r.setAngularVelocity(r.getAngularVelocity() +
                         ToBt(f.AngularVelocityChange) * r.getAngularFactor());
    if (!f.Wake) return;
    if ((r.getLinearVelocity() - v0).length2() > kWakeSpeed * kWakeSpeed ||
        (r.getAngularVelocity() - w0).length2() > kWakeSpin * kWakeSpin)
      Wake(e);
  }

  // A walk over the entries chases pointers from each into the scene: fetched a few entries
  // early, they are in the cache by the time the walk reaches them.
  static void Prefetch(const void* p) {
    if (p) __builtin_prefetch(p);
  }
  static constexpr std::size_t kPrefetchAhead = 8;
  // The fields Sync compares lie past the components' first lines.
  static void PrefetchSides(const Entry& e) {
    if (e.collider) {
      Prefetch(e.collider);
      Prefetch(&e.collider->IsTrigger);
    }
    if (e.object) e.object->Prefetch();
    if (e.body) Prefetch(&e.body->IsKinematic);
  }

  // Moved transforms and changed fields into the world; forces too before a step. A query's
  // sync (not before a step, not `always`) walks the entries only when a transform colliders
  // stand on has changed or an entry waits to be built: fields edited in place may wait for
  // the next step.
  void Sync(bool beforeStep, bool always = false) {
    ProcessDirty();
    Vec3 g = engine.GetScene().Settings().gravity;
    if (g != gravity) {
      gravity = g;
      world->setGravity(ToBt(g));
      entries.ForEach([&](Entry& e) {
        if (e.bt && e.body && e.role == Role::DynamicBody) SetBodyGravity(e);
      });
    }
    if (!beforeStep && !always && !buildPending && walkedAt == Transform::WatchedChanges()) return;
    auto one = [&](Entry& e) {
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
        if (e.role != Role::DynamicBody) {
          SetKinematicPose(e, pose);
          e.movedSinceStep = true;
          if (!beforeStep) world->updateSingleAabb(e.bt.get());
        } else {
          // Put back where it is, or turned a little (to face something that jitters), a body
          // at rest rests on in the pose it has.
          const bool shifted = !NearPose(e.bt->getWorldTransform(), pose);
          if (shifted || e.bt->isActive()) {
            e.bt->setWorldTransform(pose);
            e.bt->setInterpolationWorldTransform(pose);
            if (!beforeStep) world->updateSingleAabb(e.bt.get());
          }
          if (shifted) Wake(e);
        }
        e.stamp = stamp;
      }
      if (!beforeStep) return;
      if (e.role == Role::DynamicBody) {
        ApplyBodySettings(e, false);
        ApplyPending(e);
        e.velocityBefore = ToFm(e.bt->getLinearVelocity());
      } else if (IsKinematicRole(e.role)) {
        if (e.role == Role::KinematicBody) e.body->TakePendingForces();  // never pushed
        RestKinematic(e);
      }
    };
    entries.ForEach(one, PrefetchSides, kPrefetchAhead);
    walkedAt = Transform::WatchedChanges();
    buildPending = false;
  }

  // Where a pose read back from Bullet and set again comes to, turned by at most kWakeTurn.
  static bool NearPose(const btTransform& a, const btTransform& b) {
    constexpr float kNear = 2e-6f;
    const float reach = kNear * (1 + a.getOrigin().length());
    if ((a.getOrigin() - b.getOrigin()).length2() > reach * reach) return false;
    static const float kCosHalfTurn = std::cos(kWakeTurn / 2);
    return std::abs(a.getRotation().dot(b.getRotation())) >= kCosHalfTurn;
  }

  // A kinematic body that stood still since the last step sleeps for this one: awake, Bullet
  // has it wake everything it touches in every step. Asleep, Bullet does not work out its
  // velocity, so it is zeroed here.
  static void RestKinematic(Entry& e) {
    btRigidBody& r = *e.bt;
    if (std::exchange(e.movedSinceStep, false)) {
      if (r.getActivationState() != DISABLE_DEACTIVATION)
        r.forceActivationState(DISABLE_DEACTIVATION);
    } else if (r.getActivationState() != ISLAND_SLEEPING) {
      r.forceActivationState(ISLAND_SLEEPING);
      r.setLinearVelocity(btVector3(0, 0, 0));
      r.setAngularVelocity(btVector3(0, 0, 0));
      r.setInterpolationWorldTransform(r.getWorldTransform());
    }
  }

  void WriteBack() {
    int sleeping = 0;
    entries.ForEach(
        [&](Entry& e) {
          if (e.role != Role::DynamicBody) return;
          if (!e.bt->isActive()) {
            ++sleeping;
            return;
          }
          const btTransform& w = e.bt->getWorldTransform();
          Quat r = ToFm(w.getRotation());
          Vec3 p = ToFm(w.getOrigin()) - r * e.info.Offset;
          Transform& t = e.object->GetTransform();
          t.SetPosition(p);
          t.SetRotation(r);
          e.stamp = PoseStamp(t);
          TrackRest(e);
        },
        [](const Entry& e) {
          if (e.role != Role::DynamicBody || !e.object) return;
          Prefetch(e.bt.get());
          e.object->Prefetch();
        });
    sleepingBodies = sleeping;
    stats.SleepingBodies = sleeping;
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
    contacts.Collect(*world, *this);
    stats.Steps++;
    stats.Objects = entries.UsedCount();
    stats.TouchingPairs = static_cast<int>(contacts.TouchingPairs());
    stats.PeakManifolds = std::max(stats.PeakManifolds, dispatcher->getNumManifolds());
    stats.PeakPairs =
        std::max(stats.PeakPairs, broadphase->getOverlappingPairCache()->getNumOverlappingPairs());
    contacts.Deliver();
    if (timing) stats.EventSeconds += Since(t3);
  }
};

PhysicsWorld::PhysicsWorld(Engine& engine)
    : PhysicsWorld(engine, PhysicsConfig::FromJson(ReadPhysicsJson(engine.GetContent()))) {}

PhysicsWorld::PhysicsWorld(Engine& engine, PhysicsConfig config)
    : impl_(std::make_unique<Impl>(engine, config)) {
  impl_->owner_ = this;
  impl_->gravity = engine.GetScene().Settings().gravity;
  impl_->world->setGravity(ToBt(impl_->gravity));
  LoadCollisionTable(ReadPhysicsJson(engine.GetContent()), "physics.json");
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
  impl_->contacts.Clear();
  if (impl_->entries.UsedCount() == 0) impl_->nextSerial = 1;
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
  impl_->entries.ForEach([&](Impl::Entry& e) {
    if (!e.bt || (e.layer != a && e.layer != b)) return;
    impl_->RemoveFromWorld(*e.bt);
    impl_->AddToWorld(e);
  });
}

void PhysicsWorld::LoadCollisionTable(const Value& json, const std::string& file) {
  for (auto [a, b] : IgnoredLayerPairs(json, file, impl_->engine.GetContent()))
    SetLayersCollide(a, b, false);
}

void PhysicsWorld::SyncTransforms() {
  impl_->Sync(false, /*always=*/true);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& centre, float radius) {
  impl_->Sync(false);
  std::vector<std::pair<uint32_t, Collider*>> found;
  const float r = std::max(0.0f, radius) + 1e-5f;
  const btVector3 c = ToBt(centre);
  impl_->entries.ForEach(
      [&](const Impl::Entry& e) {
        if (!e.bt) return;
        const btTransform& pose = e.bt->getWorldTransform();
        // Further from the shape's centre than its bounding sphere reaches: too far to measure.
        const float reach = r + e.info.BoundingRadius() + 1e-3f;
        if ((pose.getOrigin() - c).length2() > reach * reach) return;
        if (e.info.DistanceTo(pose, centre) <= r) found.emplace_back(e.serial, e.collider);
      },
      [](const Impl::Entry& e) { Impl::Prefetch(e.bt.get()); });
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Collider*> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(f.second);
  // What a query finds has had its OnStart, as a contact's sides have.
  for (Collider* c : out) c->Owner().GetScene().StartQueued(c->Owner());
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
  if (!impl_->entries.Used(slot)) return false;
  hit.Hit = impl_->entries[slot].collider;
  hit.Point = ToFm(cb.m_hitPointWorld);
  hit.Normal = glm::normalize(ToFm(cb.m_hitNormalWorld));
  hit.Distance = cb.m_closestHitFraction * reach;
  return true;
}

void PhysicsWorld::AddCollider(Collider& c) {
  if (c.handle_) return;
  const uint32_t slot = impl_->entries.Acquire();
  auto& e = impl_->entries[slot];
  e.needsBuild = true;
  impl_->buildPending = true;
  e.role = Role::Static;
  e.serial = impl_->nextSerial++;
  e.collider = &c;
  e.life = c.Life();
  e.object = &c.Owner();
  e.body = nullptr;
  e.attached = nullptr;
  e.group = &c.Owner();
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
  e->collider = nullptr;
  e->life.reset();
  e->body = nullptr;
  e->attached = nullptr;
  SceneObject* o = e->object;
  e->object = nullptr;
  impl_->entries.Release(impl_->SlotOf(*e));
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
    if (auto* col = TypeCast<Collider>::From(c.get()); col && col->world_ == this)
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
  impl_->Wake(*e);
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
  if (auto* e = impl_->BodyEntry(b)) impl_->Wake(*e);
}

RigidBody* PhysicsWorld::BodyOf(uint64_t colliderHandle) const {
  impl_->ProcessDirty();  // bodies and colliders added since the last step
  auto* e = impl_->Lookup(colliderHandle);
  return e ? e->attached : nullptr;
}

}  // namespace fm
