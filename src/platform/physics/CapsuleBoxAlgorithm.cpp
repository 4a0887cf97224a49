#include "platform/physics/CapsuleBoxAlgorithm.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

#include <algorithm>
#include <cmath>

namespace fm {

namespace {

// Signed distance from a point to a box about the origin (negative inside), with the
// nearest point on its surface and the outward normal there.
float BoxDistance(const btVector3& p, const btVector3& half, btVector3& onBox, btVector3& normal) {
  btVector3 q(std::abs(p.x()) - half.x(), std::abs(p.y()) - half.y(), std::abs(p.z()) - half.z());
  if (q.x() > 0 || q.y() > 0 || q.z() > 0) {
    onBox = p;
    onBox.setMax(-half);
    onBox.setMin(half);
    btVector3 d = p - onBox;
    float len = d.length();
    normal = d / len;
    return len;
  }
  // Inside: out through the nearest face.
  int axis = q.x() > q.y() ? (q.x() > q.z() ? 0 : 2) : (q.y() > q.z() ? 1 : 2);
  normal.setZero();
  normal[axis] = p[axis] < 0 ? -1 : 1;
  onBox = p;
  onBox[axis] = normal[axis] * half[axis];
  return q[axis];
}

float BoxDistance(const btVector3& p, const btVector3& half) {
  btVector3 onBox, normal;
  return BoxDistance(p, half, onBox, normal);
}

}  // namespace

CapsuleBoxAlgorithm::CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                         const btCollisionObjectWrapper* body0,
                                         const btCollisionObjectWrapper* body1, bool swapped)
    : btActivatingCollisionAlgorithm(ci, body0, body1), swapped_(swapped) {
  const btCollisionObject* capsule = (swapped ? body1 : body0)->getCollisionObject();
  const btCollisionObject* box = (swapped ? body0 : body1)->getCollisionObject();
  if (m_dispatcher->needsCollision(capsule, box))
    manifold_ = m_dispatcher->getNewManifold(capsule, box);
}

CapsuleBoxAlgorithm::~CapsuleBoxAlgorithm() {
  if (manifold_) m_dispatcher->releaseManifold(manifold_);
}

void CapsuleBoxAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                           const btCollisionObjectWrapper* body1,
                                           const btDispatcherInfo&, btManifoldResult* result) {
  if (!manifold_) return;
  const btCollisionObjectWrapper* capsuleWrap = swapped_ ? body1 : body0;
  const btCollisionObjectWrapper* boxWrap = swapped_ ? body0 : body1;
  auto* capsule = static_cast<const btCapsuleShape*>(capsuleWrap->getCollisionShape());
  auto* box = static_cast<const btBoxShape*>(boxWrap->getCollisionShape());
  result->setPersistentManifold(manifold_);

  const btTransform& boxPose = boxWrap->getWorldTransform();
  const btTransform& capsulePose = capsuleWrap->getWorldTransform();
  const btVector3 half = box->getHalfExtentsWithoutMargin();
  const float radius = capsule->getRadius() + box->getMargin();
  const float reach =
      manifold_->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold;
  btVector3 axis(0, 0, 0);
  axis[capsule->getUpAxis()] = capsule->getHalfHeight();
  // The segment in the box's frame.
  const btTransform toBox = boxPose.inverseTimes(capsulePose);
  const btVector3 a = toBox * (-axis), b = toBox * axis;

  // The deepest point of the segment, one a pass as GJK gives, so the manifold gathers its
  // points over the steps as it would. The distance along the segment is convex: the end
  // points, or an inner minimum (the capsule across an edge) found by golden-section search.
  float lo = 0, hi = 1;
  const float g = 0.618034f;
  float x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
  float f1 = BoxDistance(a.lerp(b, x1), half), f2 = BoxDistance(a.lerp(b, x2), half);
  for (int i = 0; i < 24; ++i) {
    if (f1 < f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - g * (hi - lo);
      f1 = BoxDistance(a.lerp(b, x1), half);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + g * (hi - lo);
      f2 = BoxDistance(a.lerp(b, x2), half);
    }
  }
  btVector3 deepest = a.lerp(b, 0.5f * (lo + hi));
  btVector3 onBox, normal;
  float distance = BoxDistance(deepest, half, onBox, normal);
  for (const btVector3& end : {a, b}) {
    btVector3 endOnBox, endNormal;
    const float d = BoxDistance(end, half, endOnBox, endNormal);
    if (d < distance) {
      distance = d;
      onBox = endOnBox;
      normal = endNormal;
    }
  }
  const float depth = distance - radius;
  if (depth <= reach) {
    // The point on the rounded box's surface; the normal from the box towards the capsule.
    const btVector3 n = boxPose.getBasis() * normal;
    result->addContactPoint(n, boxPose * onBox + n * box->getMargin(), depth);
  }
  if (manifold_->getNumContacts()) result->refreshContactPoints();
}

void CapsuleBoxAlgorithm::RegisterOn(btCollisionDispatcher& dispatcher) {
  static CreateFunc capsuleBox;
  static CreateFunc boxCapsule = [] {
    CreateFunc f;
    f.m_swapped = true;
    return f;
  }();
  dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &capsuleBox);
  dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &boxCapsule);
}

btCollisionAlgorithm* CapsuleBoxAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
  // The pool's slots fit the largest of Bullet's own algorithms.
  static_assert(sizeof(CapsuleBoxAlgorithm) <= sizeof(btConvexConvexAlgorithm));
  void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleBoxAlgorithm));
  return new (mem) CapsuleBoxAlgorithm(ci, body0, body1, m_swapped);
}

}  // namespace fm
