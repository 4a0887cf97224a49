// The capsule-box contact algorithm against Bullet's own GJK on the same shapes: the deepest
// contact has the same depth, normal and point, in poses on faces, across edges, at corners,
// on a turned box and with the box first in the pair.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <string>

#include "platform/physics/CapsuleBoxAlgorithm.h"

namespace fm::test {
namespace {

// Depth is Bullet's signed distance: negative when the shapes overlap, positive across a gap, so
// the deepest contact is the one with the smallest value. The other fields mean nothing while
// found is false.
struct Contact {
  bool found = false;
  float depth = 0;
  btVector3 normal{0, 0, 0};  // from the box towards the capsule
  btVector3 onBox{0, 0, 0};
};

// One narrowphase pass of whatever the dispatcher picks for the pair.
class Narrowphase {
 public:
  // Registration changes only this object's dispatcher, so an instance built with false keeps
  // Bullet's own choice and can serve as the reference.
  explicit Narrowphase(bool ours) : dispatcher_(&config_) {
    if (ours) CapsuleBoxAlgorithm::RegisterOn(dispatcher_);
  }

  // The first two arguments set the pair order the algorithm sees; box must be one of them and
  // says which side the result is expressed from. The contact is copied out before the algorithm,
  // and the manifolds it owns, are destroyed.
  Contact Deepest(btCollisionObject& first, btCollisionObject& second, btCollisionObject& box) {
    btCollisionObjectWrapper w0(nullptr, first.getCollisionShape(), &first,
                                first.getWorldTransform(), -1, -1);
    btCollisionObjectWrapper w1(nullptr, second.getCollisionShape(), &second,
                                second.getWorldTransform(), -1, -1);
    // No shared manifold is passed in, so the contacts are fetched from the algorithm's own
    // manifolds after it has run.
    btCollisionAlgorithm* algorithm =
        dispatcher_.findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    btManifoldResult result(&w0, &w1);
    btDispatcherInfo info;
    algorithm->processCollision(&w0, &w1, info, &result);
    btManifoldArray manifolds;
    algorithm->getAllContactManifolds(manifolds);
    Contact c;
    for (int m = 0; m < manifolds.size(); ++m) {
      const btPersistentManifold* manifold = manifolds[m];
      const bool boxIsB = manifold->getBody1() == &box;
      for (int k = 0; k < manifold->getNumContacts(); ++k) {
        const btManifoldPoint& p = manifold->getContactPoint(k);
        // Keeps the smallest distance: -0.02 replaces 0.01, and of equal ones the first stays.
        if (c.found && p.getDistance() >= c.depth) continue;
        c.found = true;
        c.depth = p.getDistance();
        // Bullet's normal points from body B towards body A. With the box as B that is already box
        // to capsule; with the box as A it has to be turned round, and the point on A is the one
        // on the box.
        c.normal = boxIsB ? p.m_normalWorldOnB : -p.m_normalWorldOnB;
        c.onBox = boxIsB ? p.getPositionWorldOnB() : p.getPositionWorldOnA();
      }
    }
    // The dispatcher builds algorithms in its own memory, and freeing one only gives that memory
    // back, so the destructor has to be called by hand first.
    algorithm->~btCollisionAlgorithm();
    dispatcher_.freeCollisionAlgorithm(algorithm);
    return c;
  }

 private:
  // Must be declared before the dispatcher, which keeps a pointer to it: members are built in this
  // order and destroyed in reverse.
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
};

// The box stays at the origin and is only turned. boxFirst swaps the order in the pair and leaves
// the geometry alone.
struct Pose {
  const char* name;
  btVector3 capsuleAt;
  btQuaternion capsuleTurn;
  btQuaternion boxTurn;
  bool boxFirst;
};

TEST(CapsuleBoxAlgorithm, DeepestContactMatchesBulletsGjk) {
  const btQuaternion upright = btQuaternion::getIdentity();
  // A quarter turn would be about 1.571. Lying exactly level, every point along the capsule would
  // be equally deep and the two algorithms could rightly report different ones.
  const btQuaternion lying(btVector3(0, 0, 1), 1.55f);  // along x, one end a little lower
  const btQuaternion tilted(btVector3(0, 0, 1), 1.2f);
  const btQuaternion diagonal =
      btQuaternion(btVector3(0, 1, 0), 0.6f) * btQuaternion(btVector3(1, 0, 0), 0.9f);
  const btQuaternion turnedBox =
      btQuaternion(btVector3(0, 1, 0), 0.5f) * btQuaternion(btVector3(1, 0, 0), 0.15f);
  // Box half extents (2, 0.5, 3); capsule radius 0.3, segment 0.8 long.
  const Pose poses[] = {
      {"upright just above the top", btVector3(0.5f, 1.21f, 1), upright, upright, false},
      {"upright sunk into the top", btVector3(0.5f, 1.18f, 1), upright, upright, false},
      {"lying on the top", btVector3(0, 0.79f, 0), lying, upright, false},
      {"across the top edge", btVector3(2.05f, 0.805f, 0), tilted, upright, false},
      {"end against the side", btVector3(2.69f, 0.2f, 0.5f), lying, upright, false},
      {"diagonal off the corner", btVector3(2.25f, 1.0f, 3.25f), diagonal, upright, false},
      {"upright over a turned box", btVector3(0.3f, 1.155f, 0.2f), upright, turnedBox, false},
      {"box first in the pair", btVector3(0.5f, 1.18f, 1), upright, upright, true},
      {"box first, across the edge", btVector3(2.05f, 0.805f, 0), tilted, upright, true},
  };
  btBoxShape boxShape(btVector3(2, 0.5f, 3));
  // The length excludes the round ends, so an upright capsule reaches 0.4 + 0.3 = 0.7 below its
  // centre. At y = 1.21 its bottom is at 0.51, a gap of 0.01 over the top at 0.5; at 1.18 it is
  // 0.02 deep.
  btCapsuleShape capsuleShape(0.3f, 0.8f);
  Narrowphase gjk(false), ours(true);
  for (const Pose& p : poses) {
    SCOPED_TRACE(p.name);
    btCollisionObject box, capsule;
    box.setCollisionShape(&boxShape);
    box.setWorldTransform(btTransform(p.boxTurn, btVector3(0, 0, 0)));
    capsule.setCollisionShape(&capsuleShape);
    capsule.setWorldTransform(btTransform(p.capsuleTurn, p.capsuleAt));
    btCollisionObject& first = p.boxFirst ? box : capsule;
    btCollisionObject& second = p.boxFirst ? capsule : box;
    const Contact want = gjk.Deepest(first, second, box);
    const Contact got = ours.Deepest(first, second, box);
    ASSERT_TRUE(want.found);
    ASSERT_TRUE(got.found);
    EXPECT_NEAR(got.depth, want.depth, 2e-3f);
    // A dot product of 0.999 allows the normals to differ by about 2.6 degrees.
    EXPECT_GT(got.normal.dot(want.normal), 0.999f)
        << got.normal.x() << " " << got.normal.y() << " " << got.normal.z();
    EXPECT_LT((got.onBox - want.onBox).length(), 0.01f);
  }
}

// Apart by more than the contact margin: no contact from either.
TEST(CapsuleBoxAlgorithm, NoContactBeyondTheMargin) {
  btBoxShape boxShape(btVector3(2, 0.5f, 3));
  btCapsuleShape capsuleShape(0.3f, 0.8f);
  btCollisionObject box, capsule;
  box.setCollisionShape(&boxShape);
  capsule.setCollisionShape(&capsuleShape);
  // The capsule's bottom is at 1.3 - 0.7 = 0.6, which is 0.1 above the box; the 0.01 gap in the
  // test above still counts as a contact.
  capsule.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 1.3f, 0)));
  Narrowphase gjk(false), ours(true);
  EXPECT_FALSE(gjk.Deepest(capsule, box, box).found);
  EXPECT_FALSE(ours.Deepest(capsule, box, box).found);
}

}  // namespace
}  // namespace fm::test
