#pragma once
// A sweep-and-prune broadphase for rays and swept shapes without its ray tree.
#include <btBulletDynamicsCommon.h>

#include <cstddef>

namespace fm {

// Sweep and prune without its ray tree hands rays and swept shapes every handle; this one
// hands over only those whose box meets the box around the path, so a continuous-collision
// sweep or a ray costs a box test per body, not a shape query.
template <class Sweep>
class CullingSweep : public Sweep {
 public:
  using Sweep::Sweep;
  // The sweep keeps a handle's box only from its first move; statics never move.
  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                 void* owner, int group, int mask, btDispatcher* d) override {
    btBroadphaseProxy* p = Sweep::createProxy(aabbMin, aabbMax, shapeType, owner, group, mask, d);
    p->m_aabbMin = aabbMin;
    p->m_aabbMax = aabbMax;
    return p;
  }
  void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
               const btVector3& aabbMin, const btVector3& aabbMax) override {
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    lo += aabbMin;
    hi += aabbMax;
    const auto* edges = this->m_pEdges[0];
    for (std::size_t i = 1; i < static_cast<std::size_t>(this->m_numHandles) * 2 + 1; ++i) {
      if (!edges[i].IsMax()) continue;
      auto* h = this->getHandle(edges[i].m_handle);
      if (TestAabbAgainstAabb2(lo, hi, h->m_aabbMin, h->m_aabbMax)) callback.process(h);
    }
  }
};

}  // namespace fm
