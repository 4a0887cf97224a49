#pragma once
// The physics system: a Bullet world stepped at the engine's fixed step, kept in line with
// the scene's transforms, delivering trigger and collision enters to components. What it
// reads from content/physics.json is said in PhysicsConfig.h.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsConfig.h"

namespace fm {

class Collider;
class RigidBody;
class SceneObject;

// Where the time of the steps went, for the benchmarks.
struct PhysicsStats {
  uint64_t Steps = 0;
  double SyncSeconds = 0;       // transforms, settings and forces into the world
  double StepSeconds = 0;       // inside Bullet
  double WriteBackSeconds = 0;  // dynamic poses back to transforms
  double EventSeconds = 0;      // pair sets and callbacks
  double LastStepSeconds = 0;
  int Objects = 0;
  int TouchingPairs = 0;
  int SleepingBodies = 0;  // dynamic bodies asleep after the last step
  // The most contact manifolds and broadphase pairs alive at once: what the pools need.
  int PeakManifolds = 0;
  int PeakPairs = 0;
};

class PhysicsWorld : public EngineSystem {
 public:
  // Layers, the collision table, bounds and iterations come from the content's physics.json.
  explicit PhysicsWorld(Engine& engine);
  // The given configuration; only layers and the collision table come from the content.
  PhysicsWorld(Engine& engine, PhysicsConfig config);
  ~PhysicsWorld() override;

  // The world of the engine, added on first use.
  static PhysicsWorld& Get(Engine& engine);
  static PhysicsWorld& Get() { return Get(Engine::Current()); }

  // A dynamic body whose velocities, averaged over kRestAverage seconds, stay under
  // kRestSpeed (metres per second) and kRestSpin (radians per second) for kRestSeconds is at
  // rest, and sleeps (is not simulated) once everything touching it is at rest too. It wakes
  // when a moving body touches it, when a solid it touches leaves the world, when it is moved
  // or turned by more than kWakeTurn (radians; a turn under it leaves it as it rests) or given
  // a velocity, and for forces that change its speed by more than kWakeSpeed or its spin by
  // more than kWakeSpin: see RigidBody::AddForce. A kinematic body standing still wakes
  // nothing it touches.
  static constexpr float kRestAverage = 0.5f;
  static constexpr float kRestSpeed = 0.05f;
  static constexpr float kRestSpin = 0.05f;
  static constexpr float kRestSeconds = 2;
  static constexpr float kWakeTurn = 0.5f * 3.14159265f / 180;
  static constexpr float kWakeSpeed = 0.1f;
  static constexpr float kWakeSpin = 0.1f;

  void FixedStep(Engine& engine, float dt) override;
  void SceneLoaded(Engine& engine, Scene& scene) override;

  const PhysicsConfig& Config() const;
  const PhysicsStats& Stats() const;
  void ResetStats();
  void SetTiming(bool on);  // off by default: no clock reads in the steps

  bool LayersCollide(int a, int b) const;
  void SetLayersCollide(int a, int b, bool collide);
  // Loads "ignore" pairs of layer names; throws ContentError naming the file and entry.
  void LoadCollisionTable(const Value& physicsJson, const std::string& file);

  std::vector<Collider*> OverlapSphere(const Vec3& centre, float radius);
  bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
               uint32_t layerMask, bool hitTriggers);
  // Brings moved transforms and changed fields into the world now. Queries bring in moved
  // transforms and colliders switched on or off; fields edited in place (a collider's size or
  // centre, a body's IsKinematic, an object's layer) come in at the next step, or with this.
  void SyncTransforms();

 private:
  friend class Collider;
  friend class RigidBody;
  struct Impl;

  // From the components.
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void ObjectChanged(SceneObject& o);
  void BodyLeaving(RigidBody& b);
  // Body access; false when the body is not in the world.
  bool HasBody(const RigidBody& b) const;
  bool BodyVelocity(const RigidBody& b, Vec3* linear, Vec3* angular) const;
  bool SetBodyVelocity(const RigidBody& b, const Vec3* linear, const Vec3* angular);
  bool BodyCenter(const RigidBody& b, Vec3& centre) const;
  bool BodySleeping(const RigidBody& b, bool& sleeping) const;
  void WakeBody(const RigidBody& b);
  RigidBody* BodyOf(uint64_t colliderHandle) const;

  std::unique_ptr<Impl> impl_;
};

}  // namespace fm
