#pragma once
// The publisher services stand-in.
// - Experiment samples, named by the application: each drawn once (50 %, from the run's
//   seed) and kept in a table of the settings file of their own, or fixed for the run by
//   --samples.
// - Reports: appended to analytics.jsonl in the data dir and traced as `report`.
// - Advertisements, traced as `ad`: headless, or while a script drives the game, each
//   request answers at the start of the next frame (rewarded with the scripted outcome,
//   watched unless a script said otherwise); in a window, a real overlay. Interstitials are
//   paced (AdPacing); when none is shown the callback still comes.
// - The settings window: an overlay with the sample assignment and the privacy text, traced
//   as `settings` {shown}. The assignment is traced as `samples` when the services start.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/AdOverlay.h"
#include "platform/services/AdPacing.h"
#include "platform/services/PublisherServices.h"
#include "platform/store/SettingsStore.h"

namespace fm {

class UiSystem;

struct PublisherOptions {
  std::filesystem::path DataDir;                    // for analytics.jsonl; empty: no file
  std::shared_ptr<SettingsStore> Store;             // the services' own table; null: kept in memory
  std::vector<std::string> SampleNames;             // every sample the application runs
  std::optional<std::vector<std::string>> Samples;  // --samples: the samples the player is in
  uint64_t Seed = 1;
  bool Scripted = false;  // a script drives the run: no overlays
  AdPacingRules Pacing;
  bool DebugUi = false;  // the settings window shows the experiment samples too
};

class PublisherStandIn : public IPublisherServices {
 public:
  static constexpr const char* kTable = "publisher";
  static constexpr const char* kAnalyticsFile = "analytics.jsonl";  // in the data dir

  PublisherStandIn(Engine& engine, UiSystem* ui, PublisherOptions options);

  bool InSample(std::string_view name) override;
  void ReportLevelStarted(int level) override;
  void ReportLevelFinished(bool won, int score) override;
  void ShowInterstitial(std::function<void()> onDone, float delay = -1,
                        bool force = false) override;
  void ShowRewarded(std::function<void(bool ok)> onDone) override;
  void ShowSettingsWindow() override;
  void Frame(Engine&) override;

  // Later rewarded advertisements answer at once with ok (the script step "rewarded").
  void SetRewardedOutcome(bool ok) { rewardedOutcome_ = ok; }
  void SetScripted(bool scripted) { scripted_ = scripted; }
  bool FirstSession() const { return firstSession_; }
  int Session() const { return session_; }
  const AdOverlay& Overlay() const { return *overlay_; }
  std::size_t PendingCallbacks() const { return pending_.size(); }
  std::string SettingsText() const;

 private:
  bool Windowed() const;
  void Later(std::function<void()> f) { pending_.push_back(std::move(f)); }
  void FinishRewarded(bool ok, std::function<void(bool)> onDone);
  void AppendAnalytics(Value::Object fields);

  Engine& engine_;
  UiSystem* ui_;
  std::shared_ptr<SettingsStore> store_;
  std::filesystem::path dataDir_;
  std::vector<std::pair<std::string, bool>> samples_;
  std::string samplesFrom_;
  bool firstSession_ = true;
  int session_ = 1;
  AdPacing pacing_;
  bool scripted_ = false;
  bool debugUi_ = false;
  std::optional<bool> rewardedOutcome_;
  std::shared_ptr<AdOverlay> overlay_;
  std::vector<std::function<void()>> pending_;
  bool analyticsFailed_ = false;
};

}  // namespace fm
