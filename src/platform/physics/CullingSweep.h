#pragma once
// A sweep-and-prune broadphase for rays and swept shapes without its ray tree.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fm {

// Sweep and prune without its ray tree hands rays and swept shapes every handle; this one
// hands over only those whose box meets the box around the path, so a continuous-collision
// sweep or a ray costs a box test per body near the path, not a shape query per body.
// Near the path is read off the sorted edges of the axis with the fewest in the window: a
// handle no wider than kNarrow along that axis that meets the path's box has its min edge
// within kNarrow below the box; wider ones are kept in a short list per axis and tested.
template <class Sweep>
class CullingSweep : public Sweep {
 public:
  static constexpr float kNarrow = 1;  // metres

  using Sweep::Sweep;
  // The sweep keeps a handle's box only from its first move; statics never move.
  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                 void* owner, int group, int mask, btDispatcher* d) override {
    btBroadphaseProxy* p = Sweep::createProxy(aabbMin, aabbMax, shapeType, owner, group, mask, d);
    p->m_aabbMin = aabbMin;
    p->m_aabbMax = aabbMax;
    UpdateWide(static_cast<Handle*>(p));
    return p;
  }
  void destroyProxy(btBroadphaseProxy* p, btDispatcher* d) override {
    SetWide(static_cast<Handle*>(p), 0);
    Sweep::destroyProxy(p, d);
  }
  void setAabb(btBroadphaseProxy* p, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* d) override {
    Sweep::setAabb(p, aabbMin, aabbMax, d);
    UpdateWide(static_cast<Handle*>(p));
  }

  void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
               const btVector3& aabbMin, const btVector3& aabbMax) override {
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    lo += aabbMin;
    hi += aabbMax;
    Pos qlo[3], qhi[3];
    this->quantize(qlo, lo, 0);
    this->quantize(qhi, hi, 1);
    // The axis with the fewest edges in the window and wide handles to test.
    const std::size_t end = static_cast<std::size_t>(this->m_numHandles) * 2 + 1;
    int axis = 0;
    const Edge *first = nullptr, *last = nullptr;
    std::size_t best = 0;
    for (int a = 0; a < 3; ++a) {
      const Edge* edges = this->m_pEdges[a];
      const Pos narrow = NarrowSpan(a);
      const Pos start = qlo[a] > narrow ? static_cast<Pos>(qlo[a] - narrow) : Pos(0);
      const Edge* f = std::lower_bound(edges + 1, edges + end, start,
                                       [](const Edge& e, Pos p) { return e.m_pos < p; });
      const Edge* l = std::upper_bound(f, edges + end, qhi[a],
                                       [](Pos p, const Edge& e) { return p < e.m_pos; });
      const std::size_t cost = static_cast<std::size_t>(l - f) + 2 * wide_[a].size();
      if (!first || cost < best) {
        best = cost;
        axis = a;
        first = f;
        last = l;
      }
    }
    found_.clear();
    const uint8_t bit = static_cast<uint8_t>(1u << axis);
    for (const Edge* e = first; e != last; ++e) {
      if (e->IsMax()) continue;
      Handle* h = this->getHandle(e->m_handle);
      if (WideFlags(h) & bit) continue;
      if (TestAabbAgainstAabb2(lo, hi, h->m_aabbMin, h->m_aabbMax)) found_.push_back(h);
    }
    for (Pos id : wide_[axis]) {
      Handle* h = this->getHandle(id);
      if (TestAabbAgainstAabb2(lo, hi, h->m_aabbMin, h->m_aabbMax)) found_.push_back(h);
    }
    // In the order of their max edges along x, as a scan of every handle meets them.
    std::sort(found_.begin(), found_.end(),
              [](const Handle* a, const Handle* b) { return a->m_maxEdges[0] < b->m_maxEdges[0]; });
    // The callback may run queries of its own: work on a copy.
    std::vector<Handle*> hits;
    hits.swap(found_);
    for (Handle* h : hits) callback.process(h);
    hits.swap(found_);
  }

 private:
  using Handle = typename Sweep::Handle;
  using Edge = typename Sweep::Edge;
  using Pos = decltype(Edge::m_pos);

  Pos NarrowSpan(int axis) const {
    const float q = kNarrow * this->m_quantize[axis];
    return static_cast<Pos>(std::min(q, static_cast<float>(this->m_handleSentinel)));
  }
  std::size_t Index(const Handle* h) const {
    return static_cast<std::size_t>(h - this->m_pHandles);
  }
  uint8_t WideFlags(const Handle* h) const {
    const std::size_t i = Index(h);
    return i < wideFlags_.size() ? wideFlags_[i] : 0;
  }
  void UpdateWide(Handle* h) {
    uint8_t flags = 0;
    for (int a = 0; a < 3; ++a) {
      const Edge* edges = this->m_pEdges[a];
      if (edges[h->m_maxEdges[a]].m_pos - edges[h->m_minEdges[a]].m_pos > NarrowSpan(a))
        flags |= static_cast<uint8_t>(1u << a);
    }
    SetWide(h, flags);
  }
  void SetWide(Handle* h, uint8_t flags) {
    const std::size_t i = Index(h);
    if (i >= wideFlags_.size()) {
      if (!flags) return;
      wideFlags_.resize(i + 1, 0);
    }
    const uint8_t was = wideFlags_[i];
    if (was == flags) return;
    wideFlags_[i] = flags;
    for (int a = 0; a < 3; ++a) {
      const uint8_t bit = static_cast<uint8_t>(1u << a);
      if ((flags & bit) && !(was & bit))
        wide_[a].push_back(static_cast<Pos>(i));
      else if (!(flags & bit) && (was & bit))
        wide_[a].erase(std::find(wide_[a].begin(), wide_[a].end(), static_cast<Pos>(i)));
    }
  }

  std::vector<uint8_t> wideFlags_;
  std::vector<Pos> wide_[3];
  std::vector<Handle*> found_;
};

}  // namespace fm
