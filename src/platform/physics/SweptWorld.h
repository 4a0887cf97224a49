#pragma once
// Bullet's dynamics world with one continuous-collision sweep per fast body and step.
#include <btBulletDynamicsCommon.h>

#include <vector>

namespace fm {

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
