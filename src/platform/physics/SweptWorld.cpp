#include "platform/physics/SweptWorld.h"

#include <algorithm>

namespace fm {

bool SweptWorld::Sweeps(btRigidBody& body, btScalar timeStep, btTransform& to) const {
  // As Bullet decides it for both sweeps.
  if (!body.isActive() || body.isStaticOrKinematicObject()) return false;
  if (!getDispatchInfo().m_useContinuous || !body.getCcdSquareMotionThreshold()) return false;
  if (!body.getCollisionShape()->isConvex()) return false;
  body.predictIntegratedTransform(timeStep, to);
  const btScalar motion = (to.getOrigin() - body.getWorldTransform().getOrigin()).length2();
  return body.getCcdSquareMotionThreshold() < motion;
}

void SweptWorld::performDiscreteCollisionDetection() {
  if (!aabbsFresh_) {
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    return;
  }
  aabbsFresh_ = false;
  computeOverlappingPairs();
  if (btDispatcher* d = getDispatcher())
    d->dispatchAllCollisionPairs(m_broadphasePairCache->getOverlappingPairCache(),
                                 getDispatchInfo(), d);
}

void SweptWorld::solveConstraints(btContactSolverInfo& solverInfo) {
  auto* d = dynamic_cast<PushFilterDispatcher*>(getDispatcher());
  if (d) d->SetSolving(true);
  btDiscreteDynamicsWorld::solveConstraints(solverInfo);
  if (d) d->SetSolving(false);
}

void SweptWorld::createPredictiveContacts(btScalar timeStep) {
  // The poses do not change between here and the collision detection that follows.
  updateAabbs();
  aabbsFresh_ = true;
  // The path swept is the one the body takes when nothing stops it: with the forces of the
  // step (gravity), which the solver adds to the velocity as here.
  saved_.clear();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* b = m_nonStaticRigidBodies[i];
    if (!b->getCcdSquareMotionThreshold() || !b->isActive() || b->isStaticOrKinematicObject())
      continue;
    saved_.push_back(Saved{b, b->getLinearVelocity()});
    b->setLinearVelocity(b->getLinearVelocity() + b->getTotalForce() * b->getInvMass() * timeStep);
  }
  btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
  hit_.clear();
  for (int i = 0; i < m_predictiveManifolds.size(); ++i)
    hit_.push_back(m_predictiveManifolds[i]->getBody0());
  std::sort(hit_.begin(), hit_.end());
  clear_.clear();
  btTransform to;
  for (const Saved& v : saved_) {
    btRigidBody* b = v.body;
    if (Sweeps(*b, timeStep, to) && !std::binary_search(hit_.begin(), hit_.end(), b))
      clear_.push_back(Swept{b, b->getWorldTransform(), to});
    b->setLinearVelocity(v.velocity);
  }
}

void SweptWorld::integrateTransforms(btScalar timeStep) {
  // A body whose path is the one already swept clear moves without a second sweep.
  btTransform to;
  for (Swept& s : clear_) {
    btRigidBody& b = *s.body;
    if (!Sweeps(b, timeStep, to) || !(to == s.to) || !(b.getWorldTransform() == s.from)) {
      s.body = nullptr;
      continue;
    }
    s.threshold = b.getCcdMotionThreshold();
    b.setCcdMotionThreshold(0);
  }
  btDiscreteDynamicsWorld::integrateTransforms(timeStep);
  for (const Swept& s : clear_)
    if (s.body) s.body->setCcdMotionThreshold(s.threshold);
  clear_.clear();
}

}  // namespace fm
