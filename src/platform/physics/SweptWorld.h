#pragma once
// Bullet's dynamics world with one continuous-collision sweep per fast body and step.
#include <btBulletDynamicsCommon.h>

#include <vector>

namespace fm {

// Bodies that push nothing (shots) carry this flag in their user index 3.
inline void SetPushes(btCollisionObject& o, bool pushes) {
  o.setUserIndex3(pushes ? 0 : 1);
}
// A pair the solver leaves alone: a body that pushes nothing against another simulated body.
inline bool Unsolved(const btCollisionObject& a, const btCollisionObject& b) {
  auto oneWay = [](const btCollisionObject& x, const btCollisionObject& y) {
    return x.getUserIndex3() == 1 && !y.isStaticOrKinematicObject();
  };
  return oneWay(a, b) || oneWay(b, a);
}

// Hands the solver no unsolved pair. Everything else that asks (the continuous-collision
// sweeps) still sees them, so a fast shot stops at the first body in its path.
class PushFilterDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsResponse(const btCollisionObject* a, const btCollisionObject* b) override {
    if (!btCollisionDispatcher::needsResponse(a, b)) return false;
    return !(solving_ && Unsolved(*a, *b));
  }
  void SetSolving(bool on) { solving_ = on; }

 private:
  bool solving_ = false;
};

// Bullet sweeps a fast body's path twice a step: once for the predictive contacts the solver
// stops it with, and again when it moves the body, to clamp the move at the first hit. The
// second finds nothing the first did not when the first hit nothing and the solver left the
// path as it was, so then it is skipped. The boxes are brought up to date before the first
// sweep (not after it), so it sees everything where the second one would, and the first
// sweeps the path the body takes when nothing stops it (with the step's gravity).
class SweptWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

  void performDiscreteCollisionDetection() override;
  // Islands, and so the solver, get their contacts through needsResponse.
  void solveConstraints(btContactSolverInfo& solverInfo) override;

 protected:
  void createPredictiveContacts(btScalar timeStep) override;
  void integrateTransforms(btScalar timeStep) override;

 private:
  struct Swept {
    btRigidBody* body;
    btTransform from, to;
    btScalar threshold = 0;
  };
  // Whether the body moves far enough in the step to be swept, and where to.
  bool Sweeps(btRigidBody& body, btScalar timeStep, btTransform& to) const;

  struct Saved {
    btRigidBody* body;
    btVector3 velocity;
  };
  std::vector<Saved> saved_;
  std::vector<const btCollisionObject*> hit_;  // bodies with a predictive contact
  std::vector<Swept> clear_;                   // swept without a hit this step
  bool aabbsFresh_ = false;
};

}  // namespace fm
