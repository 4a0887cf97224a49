/*
 * Imitates the SDK's start-up and visibility reports. Initialize only stores the callbacks and
 * sets a flag; the next Frame settles the result and calls back once.
 */
#include "platform/services/SocialSdkStandIn.h"

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

namespace fm {

namespace {
template <class F>
void Safely(const char* what, F&& f) {
  Log::Guarded(std::string("social SDK: ") + what, std::forward<F>(f));
}
}  // namespace

void SocialSdkStandIn::Initialize(std::function<void()> onInitComplete,
                                  std::function<void(bool)> onVisibilityChanged) {
  engine_.Emit("social", {{"kind", "initialize"}});
  onInit_ = std::move(onInitComplete);
  onVisibility_ = std::move(onVisibilityChanged);
  initPending_ = true;
}

void SocialSdkStandIn::ActivateApp() {
  engine_.Emit("social", {{"kind", "activate_app"}, {"initialized", initialized_}});
  if (initialized_) ++activations_;
}

void SocialSdkStandIn::WindowVisibilityChanged(bool shown) {
  engine_.Emit("social", {{"kind", "visibility"}, {"shown", shown}});
  if (!onVisibility_) return;
  // Runs a copy, so a callback that calls Initialize again does not replace the function being
  // executed.
  auto cb = onVisibility_;
  Safely("the visibility callback", [&] { cb(shown); });
}

void SocialSdkStandIn::Frame(Engine&) {
  if (!initPending_) return;
  initPending_ = false;
  // Read at completion, so SetInitFails still counts after Initialize was called.
  initialized_ = !initFails_;
  engine_.Emit("social", {{"kind", "init_complete"}, {"initialized", initialized_}});
  // Flag and callback are cleared before the call, so an Initialize made inside it stays pending
  // for the next frame.
  auto cb = std::move(onInit_);
  onInit_ = nullptr;
  if (cb) Safely("the init-complete callback", cb);
}

}  // namespace fm
