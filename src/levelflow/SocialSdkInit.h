#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

// Starts the social-network SDK; its visibility callback pauses the game while hidden and
// gives back the time scale that was in force when it was hidden (a run's 1.2, or 0 when
// the player had paused).
class SocialSdkInit : public Component {
 public:
  void OnCreate() override;
  static void InitCallback();
  static void OnVisibilityChanged(bool isGameShown);

 private:
  static inline float scaleWhenHidden_ = 1;
  static inline bool hidden_ = false;
};

}  // namespace fm
