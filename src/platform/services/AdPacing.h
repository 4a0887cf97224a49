#pragma once
// When the publisher services may show an interstitial: not within MinInterval seconds of
// the end of the previous one or of a rewarded advertisement watched to the end, and not in
// the first FirstSessionGrace seconds of the player's first session. force skips the rules;
// a delay >= 0 replaces MinInterval for that request. Times are real (unscaled) seconds.
#include <optional>

namespace fm {

struct AdPacingRules {
  double MinInterval = 60;
  double FirstSessionGrace = 180;
};

class AdPacing {
 public:
  AdPacing(bool firstSession, double sessionStart, AdPacingRules rules = {})
      : firstSession_(firstSession), sessionStart_(sessionStart), rules_(rules) {}

  bool MayShowInterstitial(double now, float delay, bool force) const;
  void InterstitialEnded(double now) { lastInterstitial_ = now; }
  void RewardedWatched(double now) { lastRewarded_ = now; }

 private:
  bool firstSession_;
  double sessionStart_;
  AdPacingRules rules_;
  std::optional<double> lastInterstitial_, lastRewarded_;
};

}  // namespace fm
