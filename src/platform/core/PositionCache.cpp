#include "platform/core/PositionCache.h"

#include "platform/core/Transform.h"

namespace fm {

Vec3 PositionCache::Of(const Transform& t) {
  // The kept pointers are only compared, never followed: the chain is walked from t itself.
  bool same = depth_ >= 0;
  int d = 0;
  for (const Transform* p = &t; p; p = p->Parent(), ++d) {
    if (d == kDepth) {
      depth_ = -1;
      return t.Position();
    }
    if (same && (d >= depth_ || chain_[d] != p || versions_[d] != p->Version())) same = false;
    chain_[d] = p;
    versions_[d] = p->Version();
  }
  if (!same || d != depth_) {
    depth_ = d;
    position_ = t.Position();
  }
  return position_;
}

}  // namespace fm
