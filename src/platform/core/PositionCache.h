#pragma once
// A transform's world position, worked out again only when the transform or one above it has
// changed since it was last asked (each transform's version grows with its every change and
// with a change of parent). For code that reads every frame where many things stand that
// seldom move. The answer is the one Transform::Position() gives, to the bit.
#include "platform/core/Math.h"

namespace fm {

class Transform;

class PositionCache {
 public:
  Vec3 Of(const Transform& t);

 private:
  static constexpr int kDepth = 8;  // deeper transforms are worked out every time
  const Transform* chain_[kDepth] = {};
  unsigned versions_[kDepth] = {};
  int depth_ = -1;  // -1: nothing kept
  Vec3 position_{0};
};

}  // namespace fm
