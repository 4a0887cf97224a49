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

#include "platform/core/EngineSystem.h"
#include "platform/services/CameraShake.h"
#include "platform/services/Haptics.h"
#include "platform/services/PublisherServices.h"
#include "platform/services/SocialSdk.h"
#include "platform/store/SettingsStore.h"

namespace fm {

class Engine;
class InputSystem;
class UiSystem;

struct ServicesOptions {
  std::filesystem::path DataDir;         // for analytics.jsonl; empty: no file
  std::string Samples;                   // the --samples value; empty: drawn and kept
  bool Scripted = false;                 // a script drives the run
  uint64_t Seed = 1;                     // the run's --seed: sample draws and shake noise
  std::vector<std::string> SampleNames;  // the experiment samples the application runs
  // The services' own table of the settings file (OpenSqliteStores with
  // PublisherStandIn::kTable); null: kept in memory for this run.
  std::shared_ptr<SettingsStore> Store;
  bool DebugUi = false;  // developer information in the services' windows
};

// "" when a --samples value names only samples of `names` (or is "none"), else what is
// wrong with it.
std::string CheckSamplesOption(const std::string& value, const std::vector<std::string>& names);

class Services : public EngineSystem {
 public:
  // The current engine's services; throws std::logic_error when none were installed.
  static Services& Current();
  static Services* Of(Engine& engine);

  // seed: for the shake noise (the game's random sequence is left alone).
  Services(Engine& engine, std::unique_ptr<IPublisherServices> publisher,
           std::unique_ptr<ISocialSdk> social, std::unique_ptr<IHaptics> haptics,
           uint64_t seed = 1);
  // The desktop stand-ins; their overlays go to ui (null: none).
  Services(Engine& engine, UiSystem* ui, const ServicesOptions& options);

  // Window minimise and restore reach the social SDK.
  void ConnectInput(InputSystem& input);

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

}  // namespace fm
