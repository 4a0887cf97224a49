#include "levelflow/SocialSdkInit.h"

#include "platform/services/Services.h"

namespace fm {

FM_COMPONENT(SocialSdkInit);

void SocialSdkInit::OnCreate() {
  ISocialSdk& sdk = Services::Current().Social();
  if (sdk.IsInitialized())
    sdk.ActivateApp();
  else
    sdk.Initialize(&SocialSdkInit::InitCallback, &SocialSdkInit::OnVisibilityChanged);
}

void SocialSdkInit::InitCallback() {
  ISocialSdk& sdk = Services::Current().Social();
  if (sdk.IsInitialized())
    sdk.ActivateApp();
  else
    Log::Info("Failed to Initialize the social network SDK");
}

void SocialSdkInit::OnVisibilityChanged(bool isGameShown) {
  if (!isGameShown) {
    // A second hide without a show between keeps the scale of the first.
    if (!hidden_) scaleWhenHidden_ = Time::Scale();
    hidden_ = true;
    Time::SetScale(0);
    return;
  }
  // Shown without having been hidden: nothing to give back.
  if (hidden_) Time::SetScale(scaleWhenHidden_);
  hidden_ = false;
}

}  // namespace fm
