#include "autopilot/Autopilot.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ComposeGame.h"
#include "army/GateMilitary.h"
#include "army/PlayerMilitary.h"
#include "army/PlayerMove.h"
#include "crowd/Gate.h"
#include "levelflow/AB_Test.h"
#include "platform/script/TraceWriter.h"
#include "platform/ui/Label.h"
#include "platform/ui/UiSystem.h"
#include "support/EngineFixture.h"
#include "support/TraceEvents.h"

namespace fm {
namespace {

// A content folder holding only autopilot/worth.json with `text` (none for nullptr).
class WorthContent {
 public:
  explicit WorthContent(const char* text)
      : root_(std::filesystem::temp_directory_path() /
              ("fm-worth-" + std::to_string(getpid()) + "-" + std::to_string(++made_))) {
    std::filesystem::create_directories(root_ / "autopilot");
    if (text) std::ofstream(root_ / "autopilot" / "worth.json") << text;
  }
  ~WorthContent() { std::filesystem::remove_all(root_); }
  bool Load() const { return Autopilot::LoadWorth(Content(root_)); }

 private:
  static inline int made_ = 0;
  std::filesystem::path root_;
};

// Worth as the choice tests weigh it: vehicles far above soldiers.
constexpr const char* kFixtureWorth =
    R"({"worth": {"MachineGun": 1, "RPG": 1.4, "Tank": 12, "Car": 6, "Helicopter": 9}})";

SeenGate Gate(float x, int kind, int number) {
  SeenGate g;
  g.X = x;
  g.Kind = kind;
  g.Number = number;
  g.PlayerLane = true;
  return g;
}

TEST(AutopilotChoice, WeighsTheOffersOfAPair) {
  ASSERT_TRUE(WorthContent(kFixtureWorth).Load());
  constexpr int MG = 1, RPG = 2, Tank = 3, Car = 4, Heli = 5;
  struct Case {
    const char* what;
    SeenGate left, right;
    float noiseLeft, noiseRight;
    float expect;
  } cases[] = {
      {"one tank beats five machine gunners", Gate(-1.4f, MG, 5), Gate(1.4f, Tank, 1), 1, 1, 1.4f},
      {"more of the same kind", Gate(-1.4f, MG, 8), Gate(1.4f, MG, 6), 1, 1, -1.4f},
      {"a close call goes the way the eye misjudges it", Gate(-1.4f, MG, 8), Gate(1.4f, MG, 6),
       0.7f, 1, 1.4f},
      {"a loss is worse than a small gain", Gate(-1.4f, Car, -1), Gate(1.4f, MG, 1), 1, 1, 1.4f},
      {"of two losses the smaller, whatever the noise", Gate(-1.4f, MG, -3), Gate(1.4f, MG, -8), 1,
       2, -1.4f},
      {"a helicopter beats a handful of RPG men", Gate(-1.4f, RPG, 4), Gate(1.4f, Heli, 1), 1, 1,
       1.4f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Autopilot::Choose(c.left, c.right, c.noiseLeft, c.noiseRight), c.expect) << c.what;
}

TEST(AutopilotWorth, ReadsTheTableFromContent) {
  ASSERT_TRUE(
      WorthContent(
          R"({"worth": {"MachineGun": 1, "RPG": 0.5, "Tank": 2.25, "Car": 3, "Helicopter": 4},
                      "measured": {"runs": 3}})")
          .Load());
  const float expect[] = {0, 1, 0.5f, 2.25f, 3, 4};
  for (int kind = 1; kind <= 5; ++kind) {
    EXPECT_FLOAT_EQ(Autopilot::Worth(kind, 4), 4 * expect[kind]) << "kind " << kind;
    EXPECT_FLOAT_EQ(Autopilot::Worth(kind, -2), -2 * expect[kind]) << "kind " << kind;
  }
  EXPECT_EQ(Autopilot::Worth(0, 5), 0);
  EXPECT_EQ(Autopilot::Worth(6, 5), 0);
}

TEST(AutopilotWorth, ABadFileIsNamedAndEveryKindIsWorthOne) {
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file
    std::vector<std::string_view> message;
  } cases[] = {
      {"no file", nullptr, {"autopilot/worth.json", "cannot read"}},
      {"not JSON", "{\"worth\": ", {"autopilot/worth.json"}},
      {"no table", R"({"weights": {}})", {"autopilot/worth.json: worth:"}},
      {"a missing kind",
       R"({"worth": {"MachineGun": 1, "RPG": 1, "Tank": 2, "Car": 3}})",
       {"autopilot/worth.json: worth.Helicopter: missing"}},
      {"a string",
       R"({"worth": {"MachineGun": 1, "RPG": "2", "Tank": 2, "Car": 3, "Helicopter": 4}})",
       {"autopilot/worth.json: worth.RPG: expected a number"}},
      {"zero",
       R"({"worth": {"MachineGun": 1, "RPG": 1, "Tank": 0, "Car": 3, "Helicopter": 4}})",
       {"autopilot/worth.json: worth.Tank: expected a number above 0"}},
      {"negative",
       R"({"worth": {"MachineGun": 1, "RPG": 1, "Tank": 2, "Car": -3, "Helicopter": 4}})",
       {"worth.Car: expected a number above 0"}},
      {"too large",
       R"({"worth": {"MachineGun": 1, "RPG": 1, "Tank": 2, "Car": 3, "Helicopter": 1e9}})",
       {"worth.Helicopter: expected a number above 0 and at most 1000"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WorthContent(kFixtureWorth).Load());
    ASSERT_EQ(Autopilot::Worth(3, 1), 12);
    test::LogRecorder log;
    EXPECT_FALSE(WorthContent(c.text).Load()) << c.what;
    int named = 0;
    for (const std::string& line : log.Lines()) {
      bool all = line.find("every unit kind is worth 1") != std::string::npos;
      for (std::string_view part : c.message) all = all && line.find(part) != std::string::npos;
      named += all;
    }
    EXPECT_EQ(named, 1) << c.what;
    for (int kind = 1; kind <= 5; ++kind)
      EXPECT_EQ(Autopilot::Worth(kind, 3), 3) << c.what << ", kind " << kind;
  }
}

SeenGate Sum(float x, char op, int number) {
  SeenGate g = Gate(x, 0, number);
  g.Op = op;
  return g;
}

TEST(AutopilotChoice, WeighsACrowdGateByWhatItMakesOfTheCrowd) {
  struct Case {
    const char* what;
    SeenGate left, right;
    int crowd;
    float expect;
  } cases[] = {
      {"doubling thirty beats adding twenty", Sum(-1.4f, 'X', 2), Sum(1.4f, '+', 20), 30, -1.4f},
      {"adding twenty beats doubling five", Sum(-1.4f, 'X', 2), Sum(1.4f, '+', 20), 5, 1.4f},
      {"losing six beats a third of thirty", Sum(-1.4f, '/', 3), Sum(1.4f, '-', 6), 30, 1.4f},
      {"a third of six beats losing six", Sum(-1.4f, '/', 3), Sum(1.4f, '-', 6), 6, -1.4f},
      {"dividing by zero changes nothing, losing does", Sum(-1.4f, '/', 0), Sum(1.4f, '-', 1), 10,
       -1.4f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Autopilot::Choose(c.left, c.right, 1, 1, c.crowd), c.expect) << c.what;
}

// The game composed as the binary composes it, headless, on the real content.
class AutopilotGame : public ::testing::Test {
 protected:
  void Start(uint64_t seed, bool pilot = true) {
    if (setup.Scene.empty()) setup.Scene = "Frontmarch_B";
    setup.Services = {{}, samples, true, seed, AB_Test::Samples(), nullptr};
    setup.Render.Window = false;
    setup.Autopilot = pilot;
    EngineOptions eo;
    eo.seed = seed;
    engine = std::make_unique<Engine>(eo);
    engine->SetTrace(&trace);
    runner = std::make_unique<ScriptRunner>(*engine, touches);
    ComposeGame(*engine, setup, *runner);
    for (const auto& [key, value] : keys) engine->GetStore().SetInt(key, value);
    engine->LoadSceneNow(setup.Scene);
  }
  ~AutopilotGame() override {
    if (engine) engine->SetTrace(nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Step();
  }
  // The trace's events of one kind.
  std::vector<Value::Object> Events(const std::string& ev) const {
    std::vector<Value::Object> out;
    for (auto& e : test::ParseTrace(trace.Text()))
      if (test::EventMatches(e, ev, {})) out.push_back(std::move(e));
    return out;
  }
  Transform& Runner() { return PlayerMilitary::_PlayerMilitary->playerMove->GetTransform(); }

  test::LogRecorder log;
  TraceWriter trace;
  std::string samples = "none";
  std::vector<std::pair<std::string, int>> keys;  // in the store before the scene loads
  GameSetup setup;
  ScriptedTouchSource touches;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<ScriptRunner> runner;
};

TEST_F(AutopilotGame, ReadsAGateFromWhatItShows) {
  Start(1, false);
  Frames(1);
  GateMilitary* player = nullptr;
  GateMilitary* rival = nullptr;
  engine->GetScene().ForEachObject([&](SceneObject& o) {
    if (auto* g = o.GetComponent<GateMilitary>()) (g->IsEnemy ? rival : player) = g;
  });
  ASSERT_TRUE(player && rival);
  SeenGate seen = Autopilot::Look(*player);
  EXPECT_TRUE(seen.PlayerLane);
  EXPECT_EQ(seen.Kind, player->Kind());
  EXPECT_EQ(seen.Number, player->RandomNumber);
  EXPECT_FALSE(Autopilot::Look(*rival).PlayerLane);
  EXPECT_EQ(Autopilot::Look(*rival).Kind, rival->Kind());
  // The label, not the gate's hidden number: a label changed by hand is what it reads.
  player->GateCanvasNumber->SetText("+ 42");
  EXPECT_EQ(Autopilot::Look(*player).Number, 42);
  player->GateCanvasNumber->SetText("- 3");
  EXPECT_EQ(Autopilot::Look(*player).Number, -3);
}

TEST_F(AutopilotGame, TapsStartAfterAReactionAndSteersIntoTheGateItChose) {
  Start(3);
  Frames(10);
  EXPECT_TRUE(Events("click").empty()) << "no one taps within a sixth of a second";
  Frames(60);
  auto clicks = Events("click");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0]["object"], Value("StartButton"));

  // Up to the first gate pair: the runner crosses it on the side the autopilot announced.
  const float startZ = Runner().Position().z;
  while (Events("autopilot").size() < 2 && Time::FrameCount() < 2000) Frames(1);
  auto steer = Events("autopilot").back();
  ASSERT_TRUE(test::EventMatches(steer, "autopilot", {{"action", "steer"}})) << ToJsonText(steer);
  ASSERT_TRUE(steer["z"].IsNumber() && steer["x"].IsNumber()) << ToJsonText(steer);
  const float gateZ = static_cast<float>(steer["z"].AsNumber());
  const float aimX = static_cast<float>(steer["x"].AsNumber());
  EXPECT_GT(gateZ, startZ);
  while (Runner().Position().z < gateZ && Time::FrameCount() < 4000) Frames(1);
  EXPECT_NEAR(Runner().Position().x, aimX, 0.3f);
}

TEST_F(AutopilotGame, LetsGoWhenSwitchedOffAndTheStepIsChecked) {
  Start(2);
  Frames(200);
  ASSERT_EQ(Touch::Count(), 1) << "steering holds one finger on the screen";
  Autopilot::Of(*engine)->SetEnabled(false);
  Frames(2);
  EXPECT_EQ(Touch::Count(), 0);
  const float x = Runner().Position().x;
  Frames(120);
  EXPECT_EQ(Runner().Position().x, x) << "nobody steers once it is off";

  for (const char* bad : {R"([{"autopilot": 1}])", R"([{"autopilot": true, "frames": 3}])"}) {
    EXPECT_THROW(runner->Load(Content::ParseJson(bad, "s.json"), "s.json"), ContentError) << bad;
  }
  runner->Load(Content::ParseJson(R"([{"autopilot": true}, {"frames": 2}])", "s.json"), "s.json");
  EXPECT_EQ(runner->Run(), 0);
  EXPECT_TRUE(Autopilot::Of(*engine)->Enabled());
}

// An advertisement's window that offers its button after a countdown.
class CountdownOverlay : public UiOverlay {
 public:
  bool Visible() const override { return open; }
  void Paint(std::vector<UiDrawItem>&, Vec2) const override {}
  void Pointer(UiPointerPhase phase, Vec2 p, Vec2) override {
    presses.emplace_back(phase, p);
    if (phase == UiPointerPhase::Up && framesLeft <= 0) open = false;
  }
  std::optional<Vec2> LiveButton(Vec2) const override {
    return framesLeft <= 0 ? std::optional<Vec2>(Vec2(270, 800)) : std::nullopt;
  }
  bool open = true;
  int framesLeft = 30;
  std::vector<std::pair<UiPointerPhase, Vec2>> presses;
};

TEST_F(AutopilotGame, SteersACrowdThroughItsGates) {
  setup.Scene = "Crowd";
  Start(5);
  Frames(1);
  // The crowd scene's gates read as sums from their labels.
  int sums = 0;
  engine->GetScene().ForEachObject([&](SceneObject& o) {
    if (auto* g = o.GetComponent<fm::Gate>()) {
      SeenGate seen = Autopilot::Look(*g);
      EXPECT_EQ(std::string(g->Prefix()).substr(0, 1), std::string(1, seen.Op));
      EXPECT_EQ(seen.Number, g->Number);
      ++sums;
    }
  });
  EXPECT_GT(sums, 4);
  Frames(900);
  EXPECT_FALSE(Events("click").empty()) << "the start was tapped";
  EXPECT_GE(Events("autopilot").size(), 3u) << "it steered for the crowd's gate rows";
}

// In sample "bonus" a level past the first opens on the reward window: the autopilot closes it
// as a player would, then starts the run.
TEST_F(AutopilotGame, ClosesTheRewardWindowAndPlaysOn) {
  samples = "bonus";
  keys = {{"FirstStart", 1}, {"level", 2}, {"levels", 1}};
  Start(5);
  Frames(1);
  ASSERT_TRUE(engine->GetScene().FindObject("Reward")->ActiveInHierarchy());
  Frames(10);
  EXPECT_TRUE(Events("click").empty()) << "no one taps within a sixth of a second";
  for (int i = 0; i < 600 && Events("click").size() < 2; ++i) Frames(1);
  auto clicks = Events("click");
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0]["object"], Value("CloseRewardButton"));
  EXPECT_EQ(clicks[1]["object"], Value("StartButton"));
  EXPECT_GT(clicks[1]["frame"].AsNumber(), clicks[0]["frame"].AsNumber());
}

TEST_F(AutopilotGame, ClosesAnOverlayOnceItCanBeClosed) {
  Start(4);
  auto overlay = std::make_shared<CountdownOverlay>();
  UiSystem::Of(*engine)->AddOverlay(overlay);
  for (int i = 0; i < 30; ++i, --overlay->framesLeft) Frames(1);
  EXPECT_TRUE(overlay->presses.empty()) << "nothing pressed while the countdown runs";
  EXPECT_TRUE(Events("click").empty()) << "the game under the window is left alone";
  Frames(60);
  ASSERT_EQ(overlay->presses.size(), 2u);
  EXPECT_EQ(overlay->presses[0].first, UiPointerPhase::Down);
  EXPECT_EQ(overlay->presses[1].first, UiPointerPhase::Up);
  EXPECT_EQ(overlay->presses[1].second, Vec2(270, 800));
  EXPECT_FALSE(overlay->open);
}

}  // namespace
}  // namespace fm
