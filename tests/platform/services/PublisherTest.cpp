#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <tuple>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/input/Touch.h"
#include "platform/services/PublisherStandIn.h"
#include "platform/services/Services.h"
#include "platform/services/SocialSdkStandIn.h"
#include "platform/store/SettingsStore.h"
#include "platform/store/SqliteKv.h"
#include "platform/ui/UiTestSupport.h"

namespace fm::test {
namespace {

const std::vector<std::string> kSamples = {"design", "bonus"};

// A folder of its own for one test, deleted with everything in it when the object goes. Declare it
// before the stores and streams that use it, so that they are destroyed, and their files closed,
// first.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    // Two random draws go into the name so that test processes running side by side do not land in
    // the same folder.
    path = std::filesystem::temp_directory_path() /
           ("fm-services-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the whole test program.
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// Services with the stand-ins made here, so tests can pick the pacing rules.
class ServicesTest : public UiTest {
 protected:
  PublisherStandIn& Install(AdPacingRules pacing = {}, bool firstSessionOver = false) {
    PublisherOptions o;
    o.Pacing = pacing;
    if (firstSessionOver) {
      o.Store = MakeMemoryStore();
      o.Store->SetInt("sessions", 1);
    }
    auto p = std::make_unique<PublisherStandIn>(engine, &ui, std::move(o));
    // Taken before the pointer is moved away. Moving a unique_ptr leaves the object where it is,
    // so the reference stays good.
    PublisherStandIn& ref = *p;
    engine.AddSystem<Services>(engine, std::move(p), std::make_unique<SocialSdkStandIn>(engine),
                               std::make_unique<HapticsStandIn>(engine));
    return ref;
  }
  // Presses and releases the overlay's button; the release is handled in the next frame.
  void PressOverlayButton(const PublisherStandIn& p) {
    // The rectangle is asked for at each press, against the current window size, so the click
    // follows the overlay's layout instead of fixed coordinates.
    Vec2 c = p.Overlay().ButtonRect(ui.WindowSize()).Center();
    ui.PointerDown(c);
    ui.PointerUp(c);
    engine.Step();
  }
  // Collects one field from the advertisement events of one kind, in the order they were traced,
  // so a test can compare the whole history at once, including how many events there were.
  std::vector<Value> AdField(const char* kind, const char* field) {
    std::vector<Value> out;
    for (auto& e : trace.Of("ad"))
      if (e.Fields["kind"] == Value(kind)) out.push_back(e.Fields[field]);
    return out;
  }
};

TEST_F(ServicesTest, HeadlessAdsAnswerOnceInTheNextFrame) {
  PublisherStandIn& p = Install();
  int interstitials = 0;
  std::vector<bool> rewards;
  p.ShowInterstitial([&] { ++interstitials; }, -1, false);
  p.ShowRewarded([&](bool ok) { rewards.push_back(ok); });
  // Nothing may be answered inside the call itself; a caller can finish its own work before its
  // callback runs.
  EXPECT_EQ(interstitials, 0);
  EXPECT_TRUE(rewards.empty());
  engine.Step();
  EXPECT_EQ(interstitials, 1);
  EXPECT_EQ(rewards, (std::vector<bool>{true}));
  p.SetRewardedOutcome(false);
  p.ShowRewarded([&](bool ok) { rewards.push_back(ok); });
  // Several frames, where one would do for the answer, so that a callback repeated in a later
  // frame would show up in the counts.
  Steps(5);
  EXPECT_EQ(interstitials, 1);
  EXPECT_EQ(rewards, (std::vector<bool>{true, false}));
  // A callback that asks for another advertisement gets its answer a frame later.
  p.ShowInterstitial([&] { p.ShowInterstitial([&] { interstitials += 10; }); });
  // The outer callback runs in this frame and only files the inner request. The inner one adds 10
  // and not 1, so the total tells them apart: still 1 here, 11 after the next step.
  engine.Step();
  EXPECT_EQ(interstitials, 1);
  engine.Step();
  EXPECT_EQ(interstitials, 11);
  EXPECT_EQ(AdField("interstitial", "shown"), (std::vector<Value>(3, Value(false))));
  // Three requests were made and the last two left the delay out, yet all three trace -1: that is
  // the default, and it stands for the pacing rule's own interval.
  EXPECT_EQ(AdField("interstitial", "delay"), (std::vector<Value>(3, Value(-1.0f))));
  EXPECT_EQ(AdField("rewarded", "ok"), (std::vector<Value>{Value(true), Value(false)}));
}

TEST_F(ServicesTest, WindowedRewardedAdPaysOnlyWhenWatchedAndCallsBackOnce) {
  PublisherStandIn& p = Install();
  ui.SetHasWindow(true);
  std::vector<bool> rewards;
  auto record = [&](bool ok) { rewards.push_back(ok); };

  p.ShowRewarded(record);
  // Few enough frames that the countdown is still running, which is when the button offers to
  // skip.
  Steps(3);
  EXPECT_EQ(p.Overlay().Showing(), AdOverlay::Kind::Rewarded);
  EXPECT_EQ(p.Overlay().ButtonText(), "Skip");
  // While the overlay is up it takes the pointer; the game under it gets nothing.
  PressOverlayButton(p);
  Steps(3);
  EXPECT_EQ(rewards, (std::vector<bool>{false}));
  EXPECT_FALSE(p.Overlay().Visible());

  p.ShowRewarded(record);
  for (int i = 0; i < 5; ++i) engine.Step(1.0);  // watch the countdown out
  EXPECT_EQ(p.Overlay().Remaining(), 0);
  // Watching to the end pays nothing by itself. The reward is reported when the button closes the
  // overlay, so the only answer so far is the skipped one.
  EXPECT_TRUE(rewards.size() == 1);
  PressOverlayButton(p);
  // The first press has already been handled by its own frame. This one must not bring a second
  // reward.
  PressOverlayButton(p);
  Steps(2);
  EXPECT_EQ(rewards, (std::vector<bool>{false, true}));
  EXPECT_EQ(AdField("rewarded", "ok"), (std::vector<Value>{Value(false), Value(true)}));
}

TEST_F(ServicesTest, WindowedInterstitialClosesOnlyAfterItsCountdown) {
  // The 60 is the interval between interstitials in seconds. The 0 removes the first-session
  // grace, without which the very first request here would be held back.
  PublisherStandIn& p = Install({60, 0});
  ui.SetHasWindow(true);
  int done = 0;
  p.ShowInterstitial([&] { ++done; }, -1, false);
  engine.Step();
  EXPECT_EQ(p.Overlay().Showing(), AdOverlay::Kind::Interstitial);
  EXPECT_FALSE(p.Overlay().ButtonLive());
  // The button is drawn but not live yet, so this press must leave the overlay up.
  PressOverlayButton(p);
  EXPECT_TRUE(p.Overlay().Visible());
  // A second request while one shows is not shown, and still answered.
  int second = 0;
  p.ShowInterstitial([&] { ++second; });
  Steps(2);
  // The refused request is answered while the first is still on screen and unanswered, so the two
  // callbacks must be kept apart.
  EXPECT_EQ(second, 1);
  EXPECT_EQ(done, 0);
  // One long frame is enough to run the countdown out; it goes by elapsed time, not by the number
  // of frames.
  engine.Step(3.0);
  EXPECT_TRUE(p.Overlay().ButtonLive());
  PressOverlayButton(p);
  Steps(3);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(AdField("interstitial", "shown"), (std::vector<Value>{Value(true), Value(false)}));
  // Paced now: the next one within a minute of the close is not shown, but answered.
  p.ShowInterstitial([&] { ++done; });
  Steps(2);
  EXPECT_EQ(done, 2);
  EXPECT_FALSE(p.Overlay().Visible());
}

// Times are plain seconds handed in, so no engine or clock is needed. Both limits are inclusive:
// 180 passes in a first session, and 160 passes after an interstitial at 100. With an interstitial
// at 100 and a reward at 150, the question at 200 is refused, since only 50 s have gone by since
// the later one. A negative delay keeps the rule's interval, zero or more replaces it, and force
// passes over both interval and grace.
TEST(AdPacing, IntervalsAndTheFirstSessionGrace) {
  // Events before the question: {kind, at}; 'i' interstitial ended, 'r' rewarded watched.
  struct Case {
    const char* name;
    bool firstSession;
    std::vector<std::pair<char, double>> before;
    double now;
    float delay;
    bool force;
    bool expected;
  } cases[] = {
      {"first session, 2 minutes in", true, {}, 120, -1, false, false},
      {"first session, 3 minutes in", true, {}, 180, -1, false, true},
      {"first session, forced", true, {}, 10, -1, true, true},
      {"later session, at once", false, {}, 0, -1, false, true},
      {"59 s after an interstitial", false, {{'i', 100}}, 159, -1, false, false},
      {"60 s after an interstitial", false, {{'i', 100}}, 160, -1, false, true},
      {"30 s after a watched reward", false, {{'r', 100}}, 130, -1, false, false},
      {"61 s after a watched reward", false, {{'r', 100}}, 161, -1, false, true},
      {"the later of the two counts", false, {{'i', 100}, {'r', 150}}, 200, -1, false, false},
      {"delay 10 replaces the minute", false, {{'i', 100}}, 111, 10, false, true},
      {"delay 0", false, {{'i', 100}}, 100, 0, false, true},
      {"forced right after one", false, {{'i', 100}}, 100, -1, true, true},
      {"grace ignores earlier ads", true, {{'i', 10}}, 200, -1, false, true},
  };
  for (const auto& c : cases) {
    // A new object for each case, so no earlier case's events count towards this one.
    AdPacing p(c.firstSession, 0);
    for (const auto& [kind, at] : c.before) {
      if (kind == 'i')
        p.InterstitialEnded(at);
      else
        p.RewardedWatched(at);
    }
    EXPECT_EQ(p.MayShowInterstitial(c.now, c.delay, c.force), c.expected) << c.name;
  }
}

TEST(PublisherSamples, DrawnOnceAndKeptAcrossRestartsInTheirOwnTable) {
  LogRecorder log;
  TempDir dir;
  // One call is one start of the application: the engine, the stores and the services are built,
  // asked and destroyed before it returns. Whatever the next call knows must have come from the
  // file. The second store is the publisher's table; the first is the game's.
  auto run = [&](uint64_t seed, const std::string& samples) {
    EngineOptions eo;
    eo.seed = seed;
    Engine e(eo);
    static constexpr std::string_view kTables[] = {PublisherStandIn::kTable};
    auto stores = OpenSqliteStores(dir.path, kTables);
    AddUiAndServices(e, {dir.path, samples, false, seed, kSamples, std::move(stores[1])});
    auto* p = dynamic_cast<PublisherStandIn*>(&Services::Of(e)->Publisher());
    return std::tuple<bool, bool, bool>{p->InSample("design"), p->InSample("bonus"),
                                        p->FirstSession()};
  };
  // What seed 7 draws is deliberately not asserted. The later runs are only compared with it, so a
  // change of generator does not break the test.
  auto [design, bonus, first] = run(7, "");
  EXPECT_TRUE(first);
  // Other seeds, later sessions: the same assignment.
  for (uint64_t seed : {8, 9, 10, 11}) {
    auto [d, b, f] = run(seed, "");
    EXPECT_EQ(d, design);
    EXPECT_EQ(b, bonus);
    EXPECT_FALSE(f);
  }
  // --samples decides for one run and is not kept.
  EXPECT_EQ(run(7, "none"), std::make_tuple(false, false, false));
  EXPECT_EQ(run(7, "design,bonus"), std::make_tuple(true, true, false));
  // Naming one sample also takes the install out of the other, whatever was drawn for it.
  EXPECT_EQ(run(7, "bonus"), std::make_tuple(false, true, false));
  EXPECT_EQ(run(7, ""), std::make_tuple(design, bonus, false));

  // Kept beside the game's keys, not among them.
  auto game = OpenSqliteStore(dir.path);
  for (const char* key : {"sample.design", "sample.bonus", "design", "bonus", "sessions"})
    EXPECT_FALSE(game->HasKey(key)) << key;
  static constexpr std::string_view kTables[] = {PublisherStandIn::kTable};
  // The vector is a temporary that dies at the end of this statement, so the store has to be moved
  // out of it.
  auto own = std::move(store::OpenSqliteTables(dir.path / "settings.db", kTables)[0]);
  // The default of -1 tells a missing key from a stored 0, so a sample drawn as "no" must have
  // been written too.
  EXPECT_EQ(own->GetInt("sample.design", -1), design ? 1 : 0);
  // One first run, four with other seeds and four around the overrides make nine. A run with
  // overridden samples still counts as a session.
  EXPECT_EQ(own->GetInt("sessions", 0), 9);
}

// Each start stores the old count plus one, except at the top: INT32_MAX - 1 becomes INT32_MAX,
// and INT32_MAX stays there instead of overflowing. A negative count is logged as one error and
// taken as no sessions at all, giving session 1.
TEST(PublisherSessions, TheCountSaturatesAndANegativeOneStartsAgain) {
  struct Case {
    int32_t stored, session;
    bool first;
    int errors;
  } cases[] = {{INT32_MAX - 1, INT32_MAX, false, 0},
               {INT32_MAX, INT32_MAX, false, 0},
               {INT32_MIN, 1, true, 1},
               {-1, 1, true, 1},
               {0, 1, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    LogRecorder log;
    Engine e;
    PublisherOptions o;
    o.Store = MakeMemoryStore();
    o.Store->SetInt("sessions", c.stored);
    SettingsStore* store = o.Store.get();  // kept alive by the stand-in
    PublisherStandIn p(e, nullptr, std::move(o));
    EXPECT_EQ(p.Session(), c.session);
    EXPECT_EQ(p.FirstSession(), c.first);
    // No frame has been stepped, so the new count is written during construction; a run that ends
    // early is still counted.
    EXPECT_EQ(store->GetInt("sessions", 0), c.session);
    EXPECT_EQ(log.Count(LogLevel::Error, {"session"}), c.errors);
  }
}

TEST(PublisherSamples, TheSettingsWindowShowsThemOnlyToDevelopers) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    Engine e;
    PublisherOptions o;
    o.SampleNames = {"design", "bonus"};
    // The assignment is given, not drawn, so the expected text does not depend on a seed.
    o.Samples = std::vector<std::string>{"bonus"};
    o.DebugUi = debug;
    PublisherStandIn p(e, nullptr, std::move(o));
    const std::string text = p.SettingsText();
    EXPECT_NE(text.find("Privacy"), std::string::npos);
    // Comparing "was found" with the flag checks both directions in one line: present for
    // developers, absent for players.
    EXPECT_EQ(text.find("bonus: yes") != std::string::npos, debug);
    EXPECT_EQ(text.find("Experiment") != std::string::npos, debug);
  }
}

TEST(PublisherSamples, SeedsDrawBothWays) {
  // Across fresh installs both answers occur for each sample.
  LogRecorder log;
  int design = 0, bonus = 0;
  for (uint64_t seed = 1; seed <= 16; ++seed) {
    EngineOptions eo;
    eo.seed = seed;
    Engine e(eo);
    AddUiAndServices(e, {{}, "", false, seed, kSamples, nullptr});
    design += Services::Of(e)->Publisher().InSample("design");
    bonus += Services::Of(e)->Publisher().InSample("bonus");
  }
  // The seeds are fixed, so the result is repeatable. A total of 0 or 16 would mean the seed has
  // no say in the draw.
  EXPECT_GT(design, 0);
  EXPECT_LT(design, 16);
  EXPECT_GT(bonus, 0);
  EXPECT_LT(bonus, 16);
}

TEST(PublisherSamples, CommandLineValues) {
  // Order does not matter, but spelling and case do, and "none" stands alone: it cannot be
  // combined with a name. It is valid even for an application without samples.
  for (const char* ok : {"design", "bonus", "design,bonus", "bonus,design", "none"})
    EXPECT_EQ(CheckSamplesOption(ok, kSamples), "") << ok;
  for (const char* bad : {"", "Design", "design,", "design,extra", "none,design", ",bonus"})
    EXPECT_NE(CheckSamplesOption(bad, kSamples), "") << bad;
  // The names are the application's: other ones, or none at all.
  EXPECT_EQ(CheckSamplesOption("red,blue", {"red", "blue"}), "");
  EXPECT_NE(CheckSamplesOption("design", {"red", "blue"}), "");
  EXPECT_EQ(CheckSamplesOption("none", {}), "");
  EXPECT_NE(CheckSamplesOption("design", {}), "");
}

TEST_F(ServicesTest, ReportsGoToTheTraceAndTheAnalyticsFile) {
  TempDir dir;
  PublisherOptions o;
  o.DataDir = dir.path;
  PublisherStandIn p(engine, nullptr, std::move(o));
  p.ReportLevelStarted(3);
  p.ReportLevelFinished(true, 0);
  p.ReportLevelStarted(4);
  auto reports = trace.Of("report");
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].Fields, (Value::Object{{"kind", "level_started"}, {"level", 3}}));
  EXPECT_EQ(reports[1].Fields,
            (Value::Object{{"kind", "level_finished"}, {"won", true}, {"score", 0}}));
  std::ifstream in(dir.path / "analytics.jsonl");
  std::vector<Value> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(Content::ParseJson(line, "analytics"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(*lines[0].Find("kind"), Value("level_started"));
  EXPECT_EQ(*lines[0].Find("level"), Value(3));
  EXPECT_EQ(*lines[1].Find("won"), Value(true));
  EXPECT_EQ(*lines[2].Find("level"), Value(4));
  // The session number is in the file's lines only. The trace events were compared field for field
  // above and have none.
  EXPECT_EQ(*lines[2].Find("session"), Value(1));
}

TEST_F(ServicesTest, SocialSdkInitialisesNextFrameAndFollowsTheWindow) {
  Install();
  auto& social = Services::Current().Social();
  int inits = 0;
  std::vector<bool> shown;
  EXPECT_FALSE(social.IsInitialized());
  social.Initialize([&] { ++inits; }, [&](bool s) { shown.push_back(s); });
  EXPECT_EQ(inits, 0);
  Steps(3);
  EXPECT_EQ(inits, 1);
  EXPECT_TRUE(social.IsInitialized());
  social.ActivateApp();
  social.WindowVisibilityChanged(false);
  social.WindowVisibilityChanged(true);
  // No frame was stepped since the two calls: visibility is passed on at once, unlike the end of
  // initialisation.
  EXPECT_EQ(shown, (std::vector<bool>{false, true}));
  std::vector<Value> kinds;
  for (auto& e : trace.Of("social")) kinds.push_back(e.Fields["kind"]);
  EXPECT_EQ(kinds, (std::vector<Value>{"initialize", "init_complete", "activate_app", "visibility",
                                       "visibility"}));

  // A failed initialisation still calls back once, reporting not initialised.
  SocialSdkStandIn failing(engine);
  failing.SetInitFails(true);
  // Starts as true so that false at the end proves the callback ran and saw the failure.
  bool sawInitialised = true;
  failing.Initialize([&] { sawInitialised = failing.IsInitialized(); }, nullptr);
  // This one is not a system of the engine, so its frames have to be driven by hand.
  failing.Frame(engine);
  failing.Frame(engine);
  EXPECT_FALSE(sawInitialised);
}

TEST_F(ServicesTest, HapticsAndShakesAreTraced) {
  Install();
  Services::Current().Haptics().Play(HapticPattern::Light);
  Services::Current().Haptics().Play(HapticPattern::Warning);
  // The arguments are magnitude, roughness, fade-in and fade-out. All three calls are traced
  // immediately; no frame is needed.
  Services::Current().Shake().ShakeOnce(2, 10, 0.1f, 0.5f);
  auto h = trace.Of("haptic");
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].Fields["pattern"], Value("light"));
  EXPECT_EQ(h[1].Fields["pattern"], Value("warning"));
  auto s = trace.Of("shake");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Fields,
            (Value::Object{
                {"magnitude", 2.0f}, {"roughness", 10.0f}, {"fadeIn", 0.1f}, {"fadeOut", 0.5f}}));
}

TEST_F(UiTest, ConnectedInputRoutesWindowPointerAndVisibilityEvents) {
  auto& input = engine.AddSystem<InputSystem>();
  ui.ConnectInput(input);
  engine.AddSystem<Services>(engine, &ui, ServicesOptions{}).ConnectInput(input);
  SceneObject& canvas = MakeCanvas();
  int clicks = 0;
  Button& b = MakeButton("Go", canvas, {}, &clicks);
  // No frame has run yet, so the button's rectangle has to be laid out before its centre can be
  // read.
  ui.Layout();
  Vec2 c = b.GetComponent<RectTransform>()->ScreenRect().Center();
  input.DispatchPointer({PointerPhase::Press, 0, c});
  input.DispatchPointer({PointerPhase::Release, 0, c});
  engine.Step();
  EXPECT_EQ(clicks, 1);
  // A press on the button is the button's; one beside it is a steering finger.
  EXPECT_TRUE(input.PressClaimed(c));
  EXPECT_FALSE(input.PressClaimed(Vec2(5, 5)));
  std::vector<bool> shown;
  // Either callback may be null. No frame follows, so visibility must be reported even before
  // initialisation has completed.
  Services::Current().Social().Initialize(nullptr, [&](bool s) { shown.push_back(s); });
  input.DispatchVisibility(false);
  input.DispatchVisibility(true);
  EXPECT_EQ(shown, (std::vector<bool>{false, true}));
}

// Fading in for 0.2 s and out for 0.6 s, the shake lasts 0.8 s, so the loop's one second also
// covers its end. Magnitude 2 limits position to 0.5 * 2 * 0.15 = 0.15 and rotation to 0.5 * 2 * 1
// = 1 on each axis; the small extra allows for rounding.
TEST(CameraShake, SmoothBoundedOffsetsThatFadeAway) {
  Engine e;
  CameraShake shake(e, 3);
  EXPECT_EQ(shake.CurrentOffset().Position, Vec3(0));
  shake.ShakeOnce(2, 8, 0.2f, 0.6f);
  const float dt = 1.0f / 240;
  Vec3 prevP(0), prevR(0);
  float biggest = 0, biggestStep = 0;
  for (int i = 0; i < 240; ++i) {  // 1 s: in, out and still
    shake.Update(dt);
    ShakeOffset o = shake.CurrentOffset();
    for (int k = 0; k < 3; ++k) {
      // Noise is within +-0.5, times magnitude and influence.
      EXPECT_LE(std::fabs(o.Position[k]), 0.5f * 2 * 0.15f + 1e-6f);
      EXPECT_LE(std::fabs(o.Rotation[k]), 0.5f * 2 * 1 + 1e-6f);
      biggest = std::max(biggest, std::fabs(o.Rotation[k]));
      biggestStep = std::max(biggestStep, std::fabs(o.Rotation[k] - prevR[k]));
    }
    prevP = o.Position;
    prevR = o.Rotation;
  }
  EXPECT_GT(biggest, 0.05f);     // it did shake
  EXPECT_LT(biggestStep, 0.2f);  // and smoothly: no jumps between frames
  shake.Update(dt);
  EXPECT_EQ(shake.ActiveShakes(), 0u);
  EXPECT_EQ(shake.CurrentOffset().Position, Vec3(0));
  EXPECT_EQ(shake.CurrentOffset().Rotation, Vec3(0));
}

TEST(CameraShake, NoiseIsContinuous) {
  float worst = 0;
  // The range takes in negative values, zero and several whole numbers. A change below 0.002 over
  // a step of 0.001 means a slope under 2, so a jump anywhere on the grid would stand out.
  for (float x = -3; x < 3; x += 0.001f)
    worst =
        std::max(worst, std::fabs(CameraShake::Noise(x + 0.001f, 5) - CameraShake::Noise(x, 5)));
  EXPECT_LT(worst, 0.002f);
  // The second argument selects a different curve.
  EXPECT_NE(CameraShake::Noise(0.5f, 1), CameraShake::Noise(0.5f, 2));
}

}  // namespace
}  // namespace fm::test
