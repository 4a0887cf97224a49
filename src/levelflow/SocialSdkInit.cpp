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
  Time::SetScale(isGameShown ? 1.0f : 0.0f);
}

}  // namespace fm
