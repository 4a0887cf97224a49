#pragma once
// A sweep-and-prune broadphase for rays and swept shapes without its ray tree, with fast
// bodies kept beside the sweep.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace fm {

// Sweep and prune without its ray tree hands rays and swept shapes every handle; this one
// hands over only those whose box meets the box around the path, so a continuous-collision
// sweep or a ray costs a box test per body near the path, not a shape query per body.
// Near the path is read off the sorted edges of the axis with the fewest in the window: a
// handle no wider than kNarrow along that axis that meets the path's box has its min edge
// within kNarrow below the box; wider ones are kept in a short list per axis and tested.
//
// Bodies with continuous collision (fast, small and often short-lived: shots) stay out of
// the sweep, where entering, leaving and every long move shift edges past all the others.
// They keep their boxes in a list beside it; each pass over the pairs looks up what each of
// them overlaps, in the sweep as a ray's window does and among themselves, and adds and
// removes their pairs by the difference from the pass before.
template <class Sweep>
class CullingSweep : public Sweep {
 public:
  static constexpr float kNarrow = 1;  // metres

  using Sweep::Sweep;

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                 void* owner, int group, int mask, btDispatcher* d) override {
    if (IsFastBody(static_cast<const btCollisionObject*>(owner))) {
      Fast* f = NewFast();
      f->m_clientObject = owner;
      f->m_collisionFilterGroup = group;
      f->m_collisionFilterMask = mask;
      f->m_aabbMin = aabbMin;
      f->m_aabbMax = aabbMax;
      fastMoved_ = true;
      return f;
    }
    btBroadphaseProxy* p = Sweep::createProxy(aabbMin, aabbMax, shapeType, owner, group, mask, d);
    // The sweep keeps a handle's box only from its first move; statics never move.
    p->m_aabbMin = aabbMin;
    p->m_aabbMax = aabbMax;
    Track(static_cast<Handle*>(p), aabbMin, aabbMax);
    return p;
  }
  void destroyProxy(btBroadphaseProxy* p, btDispatcher* d) override {
    if (Fast* f = AsFast(p)) {
      for (const Partner& q : f->partners) {
        this->m_pairCache->removeOverlappingPair(f, q.proxy, d);
        Unlisted(q.proxy);
      }
      f->partners.clear();
      // Pairs with fast bodies of a lower id are listed on their side (live_ is by id).
      for (auto it = live_.begin(); f->listedBy > 0 && *it != f; ++it) ForgetPartner(**it, *f, d);
      FreeFast(f);
      return;
    }
    // The sweep removes the handle's pairs itself.
    Handle* h = static_cast<Handle*>(p);
    for (auto it = live_.begin(); Listed(h) > 0 && it != live_.end(); ++it)
      ForgetPartner(**it, *p, nullptr);
    SetWide(h, 0);
    Sweep::destroyProxy(p, d);
  }
  void setAabb(btBroadphaseProxy* p, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* d) override {
    if (Fast* f = AsFast(p)) {
      f->m_aabbMin = aabbMin;
      f->m_aabbMax = aabbMax;
      fastMoved_ = true;
      return;
    }
    Sweep::setAabb(p, aabbMin, aabbMax, d);
    Track(static_cast<Handle*>(p), aabbMin, aabbMax);
  }
  void getAabb(btBroadphaseProxy* p, btVector3& aabbMin, btVector3& aabbMax) const override {
    if (const Fast* f = AsFast(p)) {
      aabbMin = f->m_aabbMin;
      aabbMax = f->m_aabbMax;
      return;
    }
    Sweep::getAabb(p, aabbMin, aabbMax);
  }

  void calculateOverlappingPairs(btDispatcher* d) override {
    Sweep::calculateOverlappingPairs(d);
    SortFast();
    // What each fast body overlaps now, by its index: handles, and fast bodies of a higher id.
    overlaps_.clear();
    for (std::size_t i = 0; i < sorted_.size(); ++i) {
      Fast* f = sorted_[i];
      const int owner = f->index;
      FindHandles(f->m_aabbMin, f->m_aabbMax, [&](Handle* h) {
        overlaps_.push_back(Overlap{owner, h->m_uniqueId, h});
      });
      for (std::size_t k = i + 1;
           k < sorted_.size() && sorted_[k]->m_aabbMin.x() <= f->m_aabbMax.x(); ++k) {
        Fast* g = sorted_[k];
        if (!TestAabbAgainstAabb2(f->m_aabbMin, f->m_aabbMax, g->m_aabbMin, g->m_aabbMax)) continue;
        Fast* lo = f->m_uniqueId < g->m_uniqueId ? f : g;
        Fast* hi = lo == f ? g : f;
        overlaps_.push_back(Overlap{lo->index, hi->m_uniqueId, hi});
      }
    }
    std::sort(overlaps_.begin(), overlaps_.end(), [](const Overlap& a, const Overlap& b) {
      return a.owner != b.owner ? a.owner < b.owner : a.uid < b.uid;
    });
    // Each fast body's pairs by id: the ones begun are added, the ones ended removed.
    std::size_t at = 0;
    for (Fast* f : live_) {
      std::size_t end = at;
      while (end < overlaps_.size() && overlaps_[end].owner == f->index) ++end;
      next_.clear();
      std::size_t old = 0;
      for (std::size_t k = at; k < end; ++k) {
        const Overlap& o = overlaps_[k];
        while (old < f->partners.size() && f->partners[old].uid < o.uid)
          RemovePair(*f, f->partners[old++].proxy, d);
        if (old < f->partners.size() && f->partners[old].uid == o.uid) {
          ++old;
        } else {
          this->m_pairCache->addOverlappingPair(f, o.proxy);
          ++ListedCount(o.proxy);
        }
        next_.push_back(Partner{o.uid, o.proxy});
      }
      while (old < f->partners.size()) RemovePair(*f, f->partners[old++].proxy, d);
      f->partners.swap(next_);
      at = end;
    }
  }

  void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
               const btVector3& aabbMin, const btVector3& aabbMax) override {
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    lo += aabbMin;
    hi += aabbMax;
    found_.clear();
    FindHandles(lo, hi, [&](Handle* h) { found_.push_back(h); });
    // In the order of their max edges along x, as a scan of every handle meets them.
    std::sort(found_.begin(), found_.end(),
              [](const btBroadphaseProxy* a, const btBroadphaseProxy* b) {
                return static_cast<const Handle*>(a)->m_maxEdges[0] <
                       static_cast<const Handle*>(b)->m_maxEdges[0];
              });
    const std::size_t handles = found_.size();
    ForFast(lo, hi, [&](Fast* f) { found_.push_back(f); });
    std::sort(found_.begin() + static_cast<std::ptrdiff_t>(handles), found_.end(),
              [](const btBroadphaseProxy* a, const btBroadphaseProxy* b) {
                return a->m_uniqueId < b->m_uniqueId;
              });
    // The callback may run queries of its own: work on a copy.
    std::vector<btBroadphaseProxy*> hits;
    hits.swap(found_);
    for (btBroadphaseProxy* p : hits) callback.process(p);
    hits.swap(found_);
  }
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                btBroadphaseAabbCallback& callback) override {
    Sweep::aabbTest(aabbMin, aabbMax, callback);
    std::vector<Fast*> in;
    ForFast(aabbMin, aabbMax, [&](Fast* f) { in.push_back(f); });
    for (Fast* f : in) callback.process(f);
  }

 private:
  using Handle = typename Sweep::Handle;
  using Edge = typename Sweep::Edge;
  using Pos = decltype(Edge::m_pos);

  struct Partner {
    int uid;
    btBroadphaseProxy* proxy;
  };
  struct Fast : btBroadphaseProxy {
    int index = 0;                  // in pool_
    std::vector<Partner> partners;  // by id: handles, and fast bodies of a higher id
    int listedBy = 0;               // fast bodies of a lower id with this one a partner
  };
  struct Overlap {
    int owner;  // index of the fast body
    int uid;
    btBroadphaseProxy* proxy;
  };

  static bool IsFastBody(const btCollisionObject* o) {
    return o && o->getInternalType() == btCollisionObject::CO_RIGID_BODY &&
           !o->isStaticOrKinematicObject() && o->getCcdSquareMotionThreshold() > 0;
  }
  // Fast bodies' ids follow every handle's.
  int FirstFastId() const { return static_cast<int>(this->m_maxHandles) + 1; }
  Fast* AsFast(btBroadphaseProxy* p) const {
    return p->m_uniqueId >= FirstFastId() ? static_cast<Fast*>(p) : nullptr;
  }
  const Fast* AsFast(const btBroadphaseProxy* p) const {
    return p->m_uniqueId >= FirstFastId() ? static_cast<const Fast*>(p) : nullptr;
  }
  Fast* NewFast() {
    if (free_.empty()) {
      pool_.push_back(std::make_unique<Fast>());
      Fast* f = pool_.back().get();
      f->index = static_cast<int>(pool_.size() - 1);
      f->m_uniqueId = FirstFastId() + f->index;
      free_.push_back(f);
    }
    // The lowest free id first, so ids (and the pairs' order) repeat from run to run.
    auto lowest = std::min_element(free_.begin(), free_.end(), [](const Fast* a, const Fast* b) {
      return a->index < b->index;
    });
    Fast* f = *lowest;
    *lowest = free_.back();
    free_.pop_back();
    f->partners.clear();
    live_.insert(std::upper_bound(live_.begin(), live_.end(), f,
                                  [](const Fast* a, const Fast* b) { return a->index < b->index; }),
                 f);
    return f;
  }
  void FreeFast(Fast* f) {
    f->partners.clear();
    f->m_clientObject = nullptr;
    live_.erase(std::find(live_.begin(), live_.end(), f));
    free_.push_back(f);
    fastMoved_ = true;
  }
  // Drops p from f's pairs; removes the pair from the cache too when given the dispatcher.
  void ForgetPartner(Fast& f, btBroadphaseProxy& p, btDispatcher* d) {
    auto it = std::lower_bound(f.partners.begin(), f.partners.end(), p.m_uniqueId,
                               [](const Partner& a, int uid) { return a.uid < uid; });
    if (it == f.partners.end() || it->proxy != &p) return;
    if (d) this->m_pairCache->removeOverlappingPair(&f, &p, d);
    Unlisted(&p);
    f.partners.erase(it);
  }
  void RemovePair(Fast& f, btBroadphaseProxy* p, btDispatcher* d) {
    this->m_pairCache->removeOverlappingPair(&f, p, d);
    Unlisted(p);
  }
  // How many fast bodies list p as a partner: a proxy none lists needs no search on leaving.
  int& ListedCount(btBroadphaseProxy* p) {
    if (Fast* f = AsFast(p)) return f->listedBy;
    return boxes_[Index(static_cast<Handle*>(p))].listed;
  }
  int Listed(Handle* h) const {
    const std::size_t i = Index(h);
    return i < boxes_.size() ? boxes_[i].listed : 0;
  }
  void Unlisted(btBroadphaseProxy* p) { --ListedCount(p); }
  // The fast bodies by their boxes' low x, and the widest box along x.
  void SortFast() {
    if (!fastMoved_) return;
    fastMoved_ = false;
    sorted_.assign(live_.begin(), live_.end());
    std::sort(sorted_.begin(), sorted_.end(), [](const Fast* a, const Fast* b) {
      return a->m_aabbMin.x() != b->m_aabbMin.x() ? a->m_aabbMin.x() < b->m_aabbMin.x()
                                                  : a->index < b->index;
    });
    fastWidth_ = 0;
    for (const Fast* f : sorted_)
      fastWidth_ = std::max(fastWidth_, f->m_aabbMax.x() - f->m_aabbMin.x());
  }
  template <class Visit>
  void ForFast(const btVector3& lo, const btVector3& hi, Visit visit) {
    SortFast();
    const btScalar start = lo.x() - fastWidth_;
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), start,
                               [](const Fast* f, btScalar x) { return f->m_aabbMin.x() < x; });
    for (; it != sorted_.end() && (*it)->m_aabbMin.x() <= hi.x(); ++it)
      if (TestAabbAgainstAabb2(lo, hi, (*it)->m_aabbMin, (*it)->m_aabbMax)) visit(*it);
  }
  // Every handle whose box meets [lo, hi], from the edges of the axis with the fewest in the
  // window and wide handles to test.
  template <class Visit>
  void FindHandles(const btVector3& lo, const btVector3& hi, Visit visit) const {
    Pos qlo[3], qhi[3];
    this->quantize(qlo, lo, 0);
    this->quantize(qhi, hi, 1);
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
    const uint8_t bit = static_cast<uint8_t>(1u << axis);
    // Without branches on the way: which edges are min edges and which boxes meet is not
    // predictable.
    for (const Edge* e = first; e != last; ++e) {
      const Box& b = boxes_[e->m_handle];
      const unsigned hit = Bit(!e->IsMax()) & Bit(!(b.wide & bit)) & Bit(Meets(b, lo, hi));
      if (hit) visit(this->getHandle(e->m_handle));
    }
    for (Pos id : wide_[axis])
      if (Meets(boxes_[id], lo, hi)) visit(this->getHandle(id));
  }

  // A handle's box, kept densely by handle index for the scans, and on which axes it is wide.
  struct Box {
    btScalar lo[3], hi[3];
    uint8_t wide = 0;
    int listed = 0;  // fast bodies with this handle a partner
  };
  // A test as a bit, to combine tests with & and no branch.
  static constexpr unsigned Bit(bool b) { return b ? 1u : 0u; }
  // As TestAabbAgainstAabb2.
  static bool Meets(const Box& b, const btVector3& lo, const btVector3& hi) {
    return Bit(!(lo.x() > b.hi[0])) & Bit(!(hi.x() < b.lo[0])) & Bit(!(lo.y() > b.hi[1])) &
           Bit(!(hi.y() < b.lo[1])) & Bit(!(lo.z() > b.hi[2])) & Bit(!(hi.z() < b.lo[2]));
  }

  Pos NarrowSpan(int axis) const {
    const float q = kNarrow * this->m_quantize[axis];
    return static_cast<Pos>(std::min(q, static_cast<float>(this->m_handleSentinel)));
  }
  std::size_t Index(const Handle* h) const {
    return static_cast<std::size_t>(h - this->m_pHandles);
  }
  void Track(Handle* h, const btVector3& aabbMin, const btVector3& aabbMax) {
    const std::size_t i = Index(h);
    if (i >= boxes_.size()) boxes_.resize(i + 1);
    Box& b = boxes_[i];
    for (int a = 0; a < 3; ++a) {
      b.lo[a] = aabbMin[a];
      b.hi[a] = aabbMax[a];
    }
    // Wide when its edges may lie further apart than the narrow span: quantising moves each
    // edge by less than 1.5 steps outwards, and the bounds only bring them closer.
    uint8_t flags = 0;
    for (int a = 0; a < 3; ++a)
      if ((aabbMax[a] - aabbMin[a]) * this->m_quantize[a] + 3 >
          static_cast<btScalar>(NarrowSpan(a)))
        flags |= static_cast<uint8_t>(1u << a);
    SetWide(h, flags);
  }
  void SetWide(Handle* h, uint8_t flags) {
    const std::size_t i = Index(h);
    if (i >= boxes_.size()) return;
    const uint8_t was = boxes_[i].wide;
    if (was == flags) return;
    boxes_[i].wide = flags;
    for (int a = 0; a < 3; ++a) {
      const uint8_t bit = static_cast<uint8_t>(1u << a);
      if ((flags & bit) && !(was & bit))
        wide_[a].push_back(static_cast<Pos>(i));
      else if (!(flags & bit) && (was & bit))
        wide_[a].erase(std::find(wide_[a].begin(), wide_[a].end(), static_cast<Pos>(i)));
    }
  }

  std::vector<Box> boxes_;
  std::vector<Pos> wide_[3];
  std::vector<btBroadphaseProxy*> found_;

  std::vector<std::unique_ptr<Fast>> pool_;
  std::vector<Fast*> free_, live_;  // live_ by index
  std::vector<Fast*> sorted_;       // live_ by the boxes' low x, when !fastMoved_
  bool fastMoved_ = false;
  btScalar fastWidth_ = 0;
  std::vector<Overlap> overlaps_;
  std::vector<Partner> next_;
};

}  // namespace fm
