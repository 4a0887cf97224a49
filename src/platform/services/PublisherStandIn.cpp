/*
 * Stands in for the publisher's services on desktop. Construction counts the session and settles
 * the sample assignment; after that, requests either open the one shared overlay or are answered
 * without it. Either way the game's callback goes into a queue that Frame empties, so it does not
 * run inside the request. Frame must therefore be called regularly, or neither the overlay nor the
 * callbacks advance. Pacing is told when an interstitial ends or a reward is earned.
 */
#include "platform/services/PublisherStandIn.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/TraceWriter.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/UiSystem.h"

namespace fm {

namespace {

template <class F>
void Safely(const char* what, F&& f) {
  Log::Guarded(std::string("publisher services: ") + what, std::forward<F>(f));
}

std::string SampleKey(const std::string& name) {
  return "sample." + name;
}

}  // namespace

PublisherStandIn::PublisherStandIn(Engine& engine, UiSystem* ui, PublisherOptions o)
    : engine_(engine),
      ui_(ui),
      store_(o.Store ? std::move(o.Store) : MakeMemoryStore()),
      dataDir_(std::move(o.DataDir)),
      pacing_(true, engine.UnscaledNow(), o.Pacing),
      scripted_(o.Scripted),
      debugUi_(o.DebugUi),
      overlay_(std::make_shared<AdOverlay>()) {
  int before = store_->GetInt("sessions", 0);
  if (before < 0) {
    Log::Error("publisher services: the session count holds ", before,
               ", which is never written; counting from 0");
    before = 0;
  }
  // A missing key reads as 0, so a fresh store makes this the first session, numbered 1; a stored
  // 4 makes it session 5.
  firstSession_ = before == 0;
  // Saturates: the last count stays the last.
  session_ = before == std::numeric_limits<int>::max() ? before : before + 1;
  store_->SetInt("sessions", session_);
  // Replaces the placeholder from the initialiser list, because whether this is the first session
  // is known only once the count has been read.
  pacing_ = AdPacing(firstSession_, engine.UnscaledNow(), o.Pacing);

  // Its own generator, so drawing samples leaves the game's random sequence alone.
  RandomGenerator draw(o.Seed ^ 0x5A3B1E5Du);
  // A fixed assignment is not written to the store, so draws kept by earlier runs are still there
  // for a run without it.
  if (o.Samples) {
    samplesFrom_ = "--samples";
    for (const auto& n : o.SampleNames)
      samples_.emplace_back(n,
                            std::find(o.Samples->begin(), o.Samples->end(), n) != o.Samples->end());
  } else {
    bool drawn = false;
    for (const auto& n : o.SampleNames) {
      bool in;
      // A kept sample uses up no draw, so the value a new name gets depends on the seed and on how
      // many missing names come before it.
      if (store_->HasKey(SampleKey(n))) {
        in = store_->GetInt(SampleKey(n), 0) != 0;
      } else {
        in = draw.Range(0, 2) == 1;
        store_->SetInt(SampleKey(n), in ? 1 : 0);
        drawn = true;
      }
      samples_.emplace_back(n, in);
    }
    // One new draw is enough for "drawn now", even if the other samples were kept.
    samplesFrom_ = drawn ? "drawn now" : "kept";
  }
  // A trace event, not a log line: the game's debug log stays the game's.
  Value::Object ev{{"session", session_}, {"from", samplesFrom_}};
  for (const auto& [n, in] : samples_) ev[n] = Value(in);
  engine_.Emit("samples", std::move(ev));
  if (ui_) ui_->AddOverlay(overlay_);
}

bool PublisherStandIn::InSample(std::string_view name) {
  for (const auto& [n, in] : samples_)
    if (n == name) return in;
  Log::Warning("publisher services: no sample named '", name, "'");
  return false;
}

// The samples are developer information: shown only with --debug-ui.
std::string PublisherStandIn::SettingsText() const {
  std::string s;
  if (debugUi_) {
    s = "Experiment samples:\n";
    for (const auto& [n, in] : samples_) s += "  " + n + ": " + (in ? "yes" : "no") + "\n";
    s += "  (" + samplesFrom_ + ")\n\n";
  }
  s += "Privacy: this game keeps its progress, your sample assignment and a log of level "
       "starts and finishes on this device only. Nothing is sent anywhere, and the "
       "advertisements are stand-ins that track nothing.";
  return s;
}

bool PublisherStandIn::Windowed() const {
  // Without a window nobody could close an overlay, and a script must not wait for one.
  return ui_ && ui_->HasWindow() && !scripted_;
}

void PublisherStandIn::AppendAnalytics(Value::Object fields) {
  // Emitted before the session and time are added, so only the lines in the file carry those two.
  engine_.Emit("report", fields);
  if (dataDir_.empty()) return;
  fields["session"] = Value(session_);
  fields["time"] = Value(engine_.UnscaledNow());
  std::error_code ec;
  std::filesystem::create_directories(dataDir_, ec);
  std::ofstream out(dataDir_ / kAnalyticsFile, std::ios::app | std::ios::binary);
  if (out) out << ToJsonText(Value(std::move(fields))) << '\n';
  // The flag limits the error to one log line; later reports still try to append.
  if (!out && !analyticsFailed_) {
    analyticsFailed_ = true;
    Log::Error("publisher services: cannot append to ", (dataDir_ / kAnalyticsFile).string());
  }
}

void PublisherStandIn::ReportLevelStarted(int level) {
  AppendAnalytics({{"kind", "level_started"}, {"level", level}});
}

void PublisherStandIn::ReportLevelFinished(bool won, int score) {
  AppendAnalytics({{"kind", "level_finished"}, {"won", won}, {"score", score}});
}

void PublisherStandIn::ShowInterstitial(std::function<void()> onDone, float delay, bool force) {
  double now = engine_.UnscaledNow();
  // force skips the pacing but not this overlay check: while an overlay is up, the request is
  // answered as not shown.
  bool shown = !overlay_->Visible() && pacing_.MayShowInterstitial(now, delay, force);
  engine_.Emit("ad",
               {{"kind", "interstitial"}, {"delay", delay}, {"force", force}, {"shown", shown}});
  if (shown && Windowed()) {
    overlay_->Open(AdOverlay::Kind::Interstitial, [this, onDone = std::move(onDone)](bool) {
      // The time is taken when the overlay reports back, not at the request, so time spent in the
      // advertisement does not count towards the interval.
      pacing_.InterstitialEnded(engine_.UnscaledNow());
      Later(onDone);
    });
    return;
  }
  // Without an overlay the advertisement takes no time, so it ends at the request. One that was
  // not shown leaves the pacing untouched.
  if (shown) pacing_.InterstitialEnded(now);
  Later(std::move(onDone));
}

// Rewarded requests all end here, with or without an overlay. Only an earned reward restarts the
// interstitial interval.
void PublisherStandIn::FinishRewarded(bool ok, std::function<void(bool)> onDone) {
  engine_.Emit("ad", {{"kind", "rewarded"}, {"ok", ok}});
  if (ok) pacing_.RewardedWatched(engine_.UnscaledNow());
  Later([ok, onDone = std::move(onDone)] {
    // Checked here because the wrapping lambda is never empty, so the test in Frame cannot notice
    // a null onDone.
    if (onDone) onDone(ok);
  });
}

void PublisherStandIn::ShowRewarded(std::function<void(bool)> onDone) {
  // A scripted outcome wins even when a window could show the overlay; with neither, the
  // advertisement counts as watched.
  if (rewardedOutcome_ || !Windowed()) {
    FinishRewarded(rewardedOutcome_.value_or(true), std::move(onDone));
    return;
  }
  // The overlay holds one thing at a time, so a second request fails without a reward.
  if (overlay_->Visible()) {
    FinishRewarded(false, std::move(onDone));
    return;
  }
  overlay_->Open(AdOverlay::Kind::Rewarded, [this, onDone = std::move(onDone)](bool watched) {
    FinishRewarded(watched, onDone);
  });
}

void PublisherStandIn::ShowSettingsWindow() {
  bool shown = Windowed() && !overlay_->Visible();
  engine_.Emit("settings", {{"shown", shown}});
  if (shown) overlay_->Open(AdOverlay::Kind::Settings, nullptr, SettingsText());
}

void PublisherStandIn::Frame(Engine& e) {
  // Goes before the queue is taken, so callbacks the overlay queues during this update still run
  // in this frame.
  overlay_->Update(e.UnscaledDelta());
  // Ones added by these callbacks wait for the next frame.
  auto due = std::move(pending_);
  pending_.clear();
  for (auto& f : due)
    if (f) Safely("an advertisement callback", f);
}

}  // namespace fm
