#pragma once
// The publisher's services SDK as the game sees it. Callbacks come on the main thread, each
// exactly once, never inside the request call. Capture Refs in them, not raw pointers: the
// scene may have changed by the time an advertisement is over.
#include <functional>
#include <string_view>

namespace fm {

class Engine;

class IPublisherServices {
 public:
  virtual ~IPublisherServices() = default;

  // Whether the player is in the experiment sample of that name.
  virtual bool InSample(std::string_view name) = 0;

  virtual void ReportLevelStarted(int level) = 0;
  virtual void ReportLevelFinished(bool won, int score) = 0;

  // onDone runs once the interstitial step is over, whether or not one was shown. delay < 0
  // uses the services' own pacing interval, delay >= 0 that many seconds instead; force skips
  // the pacing.
  virtual void ShowInterstitial(std::function<void()> onDone, float delay = -1,
                                bool force = false) = 0;
  // onDone(true) only when the player earned the reward.
  virtual void ShowRewarded(std::function<void(bool ok)> onDone) = 0;
  virtual void ShowSettingsWindow() = 0;

  // Once a frame, at its start, on the main thread.
  virtual void Frame(Engine&) {}
};

}  // namespace fm
