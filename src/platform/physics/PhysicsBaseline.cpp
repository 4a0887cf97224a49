/*
 * Runs boxes and capsules in a Bullet world of its own, set up either with Bullet's defaults or
 * from the given configuration. The constructor builds the world, the Add calls put bodies in it
 * and return their indices, and Step advances them all. Bodies are never removed one by one, so an
 * index stays valid for the object's lifetime.
 */
#include "platform/physics/PhysicsBaseline.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/CapsuleBoxAlgorithm.h"

namespace fm {

namespace {
// The share of velocity that drag leaves after one fixed step: were the step 0.02 s, drag 5 would
// leave 0.9. Negative drag counts as none, and very large drag stops at 0.
float StepFactor(float drag) {
  return std::clamp(1 - std::max(0.0f, drag) * Engine::kFixedDelta, 0.0f, 1.0f);
}
}  // namespace

// Members are destroyed in reverse order, so each object goes before those it points to: bodies
// before shapes, the world before its solver, broadphase and dispatcher.
struct PhysicsBaseline::Impl {
  std::unique_ptr<btDefaultCollisionConfiguration> collisionConfig;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btBroadphaseInterface> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  Vec3 gravity;

  ~Impl() {
    // The bodies vector is destroyed before the world, which would otherwise be left with pointers
    // to dead bodies.
    for (auto& b : bodies) world->removeRigidBody(b.get());
  }

  int Add(std::unique_ptr<btCollisionShape> shape, const Vec3& centre, float mass, float drag,
          bool freezeRotation) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape.get(), inertia);
    ci.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), ToBt(centre));
    ci.m_friction = 0.6f;
    ci.m_linearSleepingThreshold = 0.1f;
    ci.m_angularSleepingThreshold = 0.1f;
    auto body = std::make_unique<btRigidBody>(ci);
    if (mass > 0) {
      // As the engine does it: PhysX-style damping, gravity scaled to match.
      float k = StepFactor(drag);
      // Bullet multiplies velocity by (1 - damping)^dt, so this damping gives exactly k over one
      // fixed step.
      body->setDamping(1 - std::pow(k, 1 / Engine::kFixedDelta),
                       1 - std::pow(StepFactor(0.05f), 1 / Engine::kFixedDelta));
      // Set before addRigidBody, which would otherwise overwrite the body's gravity with the
      // world's. Bullet damps the velocity before adding gravity, so scaling gravity by k yields
      // (v + g * dt) * k.
      body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(ToBt(gravity * k));
      if (freezeRotation) {
        body->setAngularFactor(btVector3(0, 0, 0));
        body->setFlags(body->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
      }
    }
    world->addRigidBody(body.get());
    shapes.push_back(std::move(shape));
    bodies.push_back(std::move(body));
    return static_cast<int>(bodies.size()) - 1;
  }
};

PhysicsBaseline::PhysicsBaseline(const PhysicsConfig& config, const Vec3& gravity)
    : impl_(std::make_unique<Impl>()) {
  auto& i = *impl_;
  i.gravity = gravity;
  if (config.BulletDefaults) {
    i.collisionConfig = std::make_unique<btDefaultCollisionConfiguration>();
    i.broadphase = std::make_unique<btDbvtBroadphase>();
  } else {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = config.PoolSize;
    info.m_defaultMaxCollisionAlgorithmPoolSize = config.PoolSize;
    i.collisionConfig = std::make_unique<btDefaultCollisionConfiguration>(info);
    // Handles are 16 bits wide and each has two edges, hence the upper limit. The last argument
    // turns off the extra ray tree.
    i.broadphase = std::make_unique<btAxisSweep3>(
        ToBt(config.BoundsMin), ToBt(config.BoundsMax),
        static_cast<unsigned short>(std::clamp(config.MaxObjects, 64, 32766)), nullptr, true);
  }
  i.dispatcher = std::make_unique<btCollisionDispatcher>(i.collisionConfig.get());
  if (!config.BulletDefaults) CapsuleBoxAlgorithm::RegisterOn(*i.dispatcher);
  i.solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  i.world = std::make_unique<btDiscreteDynamicsWorld>(i.dispatcher.get(), i.broadphase.get(),
                                                      i.solver.get(), i.collisionConfig.get());
  if (!config.BulletDefaults) {
    i.world->getSolverInfo().m_numIterations = config.SolverIterations;
    i.world->getSolverInfo().m_splitImpulse = config.SplitImpulse ? 1 : 0;
    i.world->getSolverInfo().m_warmstartingFactor = config.WarmStarting;
  }
  i.world->setGravity(ToBt(gravity));
}

PhysicsBaseline::~PhysicsBaseline() = default;

int PhysicsBaseline::AddBox(const Vec3& centre, const Vec3& size, float mass, float drag,
                            bool freezeRotation) {
  // Bullet takes half extents: a size of 2 becomes 1.
  return impl_->Add(std::make_unique<btBoxShape>(ToBt(size * 0.5f)), centre, mass, drag,
                    freezeRotation);
}

int PhysicsBaseline::AddCapsule(const Vec3& centre, float radius, float height, float mass,
                                float drag, bool freezeRotation) {
  // Bullet's height runs between the cap centres: height 2 with radius 0.5 gives 1, and anything
  // shorter than the diameter becomes a sphere.
  return impl_->Add(std::make_unique<btCapsuleShape>(radius, std::max(0.0f, height - 2 * radius)),
                    centre, mass, drag, freezeRotation);
}

void PhysicsBaseline::AddImpulse(int body, const Vec3& impulse) {
  btRigidBody& b = *impl_->bodies[static_cast<std::size_t>(body)];
  b.applyCentralImpulse(ToBt(impulse));
  // A sleeping body would not move on the impulse alone.
  b.activate();
}

Vec3 PhysicsBaseline::Position(int body) const {
  const btVector3& p =
      impl_->bodies[static_cast<std::size_t>(body)]->getWorldTransform().getOrigin();
  return Vec3(p.x(), p.y(), p.z());
}

int PhysicsBaseline::Count() const {
  return static_cast<int>(impl_->bodies.size());
}

void PhysicsBaseline::Step(float dt) {
  // Zero substeps makes Bullet take one step of exactly dt, without accumulating or interpolating.
  // Drag matches StepFactor only when dt is Engine::kFixedDelta.
  impl_->world->stepSimulation(dt, 0, dt);
}

}  // namespace fm
