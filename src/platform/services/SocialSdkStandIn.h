#pragma once
// The social SDK stand-in: initialisation completes at the start of the next frame; window
// minimise and restore reach the visibility callback. Traced as `social` {kind}.
#include <functional>

#include "platform/services/SocialSdk.h"

namespace fm {

class SocialSdkStandIn : public ISocialSdk {
 public:
  explicit SocialSdkStandIn(Engine& engine) : engine_(engine) {}

  bool IsInitialized() const override { return initialized_; }
  void Initialize(std::function<void()> onInitComplete,
                  std::function<void(bool shown)> onVisibilityChanged) override;
  void ActivateApp() override;
  void WindowVisibilityChanged(bool shown) override;
  void Frame(Engine&) override;

  // Makes later initialisations fail (the game must carry on without the SDK).
  void SetInitFails(bool fails) { initFails_ = fails; }
  int Activations() const { return activations_; }

 private:
  Engine& engine_;
  bool initialized_ = false;
  bool initPending_ = false;
  bool initFails_ = false;
  int activations_ = 0;
  std::function<void()> onInit_;
  std::function<void(bool)> onVisibility_;
};

}  // namespace fm
