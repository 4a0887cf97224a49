#pragma once
// The service stand-ins of one engine, behind their interfaces so a mobile build can swap
// them: publisher services, social SDK, haptics and camera shake.
//
//   Services::Current().Publisher().ShowInterstitial([] { LoadScene(ActiveSceneName()); });
//   Services::Current().Haptics().Play(HapticPattern::Light);
//   Services::Current().Shake().ShakeOnce(2, 8, 0.1f, 0.6f);
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/services/CameraShake.h"
#include "platform/services/Haptics.h"
#include "platform/services/PublisherServices.h"
#include "platform/services/SocialSdk.h"

namespace fm {

class Services : public EngineSystem {
 public:
  // The current engine's services; throws std::logic_error when none were installed.
  static Services& Current();
  static Services* Of(Engine& engine) { return engine.GetSystem<Services>(); }

  // seed: for the shake noise (the game's random sequence is left alone).
  Services(Engine& engine, std::unique_ptr<IPublisherServices> publisher,
           std::unique_ptr<ISocialSdk> social, std::unique_ptr<IHaptics> haptics,
           uint64_t seed = 1);

  IPublisherServices& Publisher() { return *publisher_; }
  ISocialSdk& Social() { return *social_; }
  IHaptics& Haptics() { return *haptics_; }
  CameraShake& Shake() { return shake_; }

  // Queued callbacks come here, at the start of a frame; the shake moves at its end.
  void BeginFrame(Engine& e) override;
  void EndFrame(Engine& e) override;

 private:
  std::unique_ptr<IPublisherServices> publisher_;
  std::unique_ptr<ISocialSdk> social_;
  std::unique_ptr<IHaptics> haptics_;
  CameraShake shake_;
};

struct ServicesOptions {
  std::filesystem::path DataDir;  // settings file and analytics.jsonl; empty: memory only
  std::string Samples;            // the --samples value; empty: drawn and kept
  bool Scripted = false;          // a script drives the run
  uint64_t Seed = 1;              // the run's --seed: sample draws and shake noise
};

// "" when a --samples value is fine, else what is wrong with it.
std::string CheckSamplesOption(const std::string& value);

// Adds the animation system, the UI system and the stand-ins to an engine (the command
// line does this once, before the first scene loads), and routes the input system's pointer
// and window-visibility events to the UI and the social SDK when there is one.
void InstallUiAndServices(Engine& engine, const ServicesOptions& options);

}  // namespace fm
