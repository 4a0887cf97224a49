/*
 * Answers from stored end times and changes nothing: a yes is not recorded, so the caller must
 * report each end for later requests to be held back.
 */
#include "platform/services/AdPacing.h"

namespace fm {

bool AdPacing::MayShowInterstitial(double now, float delay, bool force) const {
  if (force) return true;
  if (firstSession_ && now - sessionStart_ < rules_.FirstSessionGrace) return false;
  double interval = delay >= 0 ? static_cast<double>(delay) : rules_.MinInterval;
  if (lastInterstitial_ && now - *lastInterstitial_ < interval) return false;
  if (lastRewarded_ && now - *lastRewarded_ < interval) return false;
  return true;
}

}  // namespace fm
