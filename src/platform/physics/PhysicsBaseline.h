#pragma once
// A bare Bullet world set up by hand, with nothing of the engine around it: what the
// benchmarks measure the engine's physics against.
#include <memory>

#include "platform/core/Math.h"
#include "platform/physics/PhysicsWorld.h"

namespace fm {

class PhysicsBaseline {
 public:
  // The same broadphase, solver and pools as a PhysicsWorld with this configuration.
  explicit PhysicsBaseline(const PhysicsConfig& config, const Vec3& gravity = Vec3(0, -9.81f, 0));
  ~PhysicsBaseline();
  PhysicsBaseline(const PhysicsBaseline&) = delete;
  PhysicsBaseline& operator=(const PhysicsBaseline&) = delete;

  // Mass 0 makes a static body. Drag is per second, as on RigidBody. Returns the body's index.
  int AddBox(const Vec3& centre, const Vec3& size, float mass, float drag, bool freezeRotation);
  int AddCapsule(const Vec3& centre, float radius, float height, float mass, float drag,
                 bool freezeRotation);
  void AddImpulse(int body, const Vec3& impulse);
  Vec3 Position(int body) const;  // centre of the shape
  int Count() const;
  // One Bullet step of dt, no substeps.
  void Step(float dt);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fm
