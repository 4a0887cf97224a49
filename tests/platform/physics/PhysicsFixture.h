#pragma once
// Small scenes built in code for the physics tests, and a component that records what it hears.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "support/EngineFixture.h"

namespace fm::test {

// Every trigger and collision enter its object hears, with the frame and its own position.
class ContactLog : public Component {
 public:
  struct Hit {
    std::string other;
    bool trigger = false;
    Collision collision;
    uint64_t frame = 0;
    Vec3 selfPosition{0};
  };
  std::vector<Hit> hits;
  std::function<void(ContactLog&, Collider&)> onEnter;  // runs after recording

  void OnTriggerEnter(Collider& other) override {
    hits.push_back(
        Hit{other.Owner().Name(), true, {}, Engine::Current().Frame(), GetTransform().Position()});
    if (onEnter) onEnter(*this, other);
  }
  void OnCollisionEnter(const Collision& c) override {
    hits.push_back(Hit{c.Other->Owner().Name(), false, c, Engine::Current().Frame(),
                       GetTransform().Position()});
    if (onEnter) onEnter(*this, *c.Other);
  }
  int Count(const std::string& other, bool trigger) const {
    int n = 0;
    for (const auto& h : hits) n += h.other == other && h.trigger == trigger;
    return n;
  }
};

class PhysicsTest : public EngineTest {
 protected:
  PhysicsWorld& World() { return PhysicsWorld::Get(engine); }

  // Frames until this many more physics steps have run.
  void PhysicsSteps(int n) {
    uint64_t target = World().Stats().Steps + static_cast<uint64_t>(n);
    while (World().Stats().Steps < target) engine.Step();
  }

  SceneObject& Object(const std::string& name, const Vec3& position) {
    SceneObject& o = CreateObject(name);
    o.GetTransform().SetPosition(position);
    return o;
  }
  BoxCollider& AddBox(SceneObject& o, const Vec3& size, bool trigger = false) {
    auto& c = o.AddComponent<BoxCollider>();
    c.Size = size;
    c.IsTrigger = trigger;
    return c;
  }
  SphereCollider& AddSphere(SceneObject& o, float radius, bool trigger = false) {
    auto& c = o.AddComponent<SphereCollider>();
    c.Radius = radius;
    c.IsTrigger = trigger;
    return c;
  }
  CapsuleCollider& AddCapsule(SceneObject& o, float radius, float height, int direction = 1) {
    auto& c = o.AddComponent<CapsuleCollider>();
    c.Radius = radius;
    c.Height = height;
    c.Direction = direction;
    return c;
  }
  RigidBody& AddBody(SceneObject& o, float mass = 1, bool gravity = true) {
    auto& b = o.AddComponent<RigidBody>();
    b.Mass = mass;
    b.UseGravity = gravity;
    return b;
  }
  // A wide static slab whose top is at y = top.
  SceneObject& Ground(float top = 0) {
    SceneObject& g = Object("Ground", Vec3(0, top - 0.5f, 0));
    AddBox(g, Vec3(40, 1, 40));
    return g;
  }
};

}  // namespace fm::test
