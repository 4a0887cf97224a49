#pragma once
// Contacts between a capsule and a box without GJK: the capsule's segment against the box
// shrunk by its margin, the margin added back to the radius, so the shapes are exactly the
// ones GJK sees (a box rounded by its margin). Infantry capsules stand on ground boxes; this
// is most of a crowd's narrowphase.
#include <btBulletDynamicsCommon.h>

namespace fm {

class CapsuleBoxAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                      const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                      bool swapped);
  ~CapsuleBoxAlgorithm() override;

  void processCollision(const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, const btDispatcherInfo& info,
                        btManifoldResult* result) override;
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }
  void getAllContactManifolds(btManifoldArray& out) override {
    if (manifold_) out.push_back(manifold_);
  }

  // Makes the dispatcher use it for capsule-box pairs in either order.
  static void RegisterOn(btCollisionDispatcher& dispatcher);

  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
  };

 private:
  btPersistentManifold* manifold_ = nullptr;  // its body 0 is the capsule
  bool swapped_;                              // the box came first
};

}  // namespace fm
