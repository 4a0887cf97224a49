/*
 * Hands out 0, 1, 2 and so on, one number per call.
 */
#include "platform/core/TypeCast.h"

namespace fm::detail {

int NextLookupId() {
  static int next = 0;
  return next++;
}

}  // namespace fm::detail
