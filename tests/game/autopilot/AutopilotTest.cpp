/*
 * Checks the autopilot from two sides. The first tests feed its pure decisions (worth of a unit
 * offer, choice within a gate pair, reading a count, next shop move) with hand-built values and
 * need no engine. The worth table is shared static state that outlives each load, so a test that
 * depends on worth loads its own table first. The AutopilotGame tests then run the composed game
 * headless and judge the pilot mostly by the events in the trace, with frame limits on the waiting
 * loops so that a stuck pilot fails instead of hanging. In those tests samples, keys and setup
 * must be filled in before Start, which composes the game and loads the scene.
 */
#include "autopilot/Autopilot.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/ComposeGame.h"
#include "army/BotMilitary.h"
#include "army/GateMilitary.h"
#include "army/PlayerMilitary.h"
#include "army/PlayerMove.h"
#include "crowd/Gate.h"
#include "levelflow/AB_Test.h"
#include "platform/render/Camera.h"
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
  // The process id keeps test processes running side by side apart, and the counter gives each
  // instance within one process its own folder, so no case reads a file left by another.
  explicit WorthContent(const char* text)
      : root_(std::filesystem::temp_directory_path() /
              ("fm-worth-" + std::to_string(getpid()) + "-" + std::to_string(++made_))) {
    // The folder has to exist first, because an ofstream doesn't create directories. The stream is
    // a temporary that closes at the end of its statement, so the text is fully on disk before
    // Load reads it.
    std::filesystem::create_directories(root_ / "autopilot");
    if (text) std::ofstream(root_ / "autopilot" / "worth.json") << text;
  }
  // In the form WorthContent(text).Load() the folder is gone again at the end of the statement, so
  // the values read must not depend on the file any longer.
  ~WorthContent() { std::filesystem::remove_all(root_); }
  // Static on the Autopilot side: the result stays in force after this object dies, for later
  // Choose and Worth calls too.
  bool Load() const { return Autopilot::LoadWorth(Content(root_)); }

 private:
  static inline int made_ = 0;
  std::filesystem::path root_;
};

// Worth as the choice tests weigh it: vehicles far above soldiers.
constexpr const char* kFixtureWorth =
    R"({"worth": {"MachineGun": 1, "RPG": 1.4, "Tank": 12, "Car": 6, "Helicopter": 9}})";

// An offer of units as the pilot would see it in the player's lane. A negative number is a loss,
// and Op keeps its default, which sets it apart from the gates that Sum builds.
SeenGate Gate(float x, int kind, int number) {
  SeenGate g;
  g.X = x;
  g.Kind = kind;
  g.Number = number;
  g.PlayerLane = true;
  return g;
}

// Each offer weighs number times worth: one tank is 12 against 5 for five gunners, and a
// helicopter's 9 beats four RPG men at 5.6. Noise scales what the eye makes of a side, so eight
// gunners at 0.7 count as 5.6 and lose to six. Between two losses, noise must not turn the smaller
// one into the worse.
TEST(AutopilotChoice, WeighsTheOffersOfAPair) {
  ASSERT_TRUE(WorthContent(kFixtureWorth).Load());
  // These numbers must follow the kind order that Worth uses, from 1 to 5.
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
  // The answer is the x of the chosen gate, so it can be compared exactly with the same literal.
  for (const Case& c : cases)
    EXPECT_EQ(Autopilot::Choose(c.left, c.right, c.noiseLeft, c.noiseRight), c.expect) << c.what;
}

// Every kind has a different worth, so two swapped kinds would show. The additional "measured"
// entry must not make the load fail.
TEST(AutopilotWorth, ReadsTheTableFromContent) {
  ASSERT_TRUE(
      WorthContent(
          R"({"worth": {"MachineGun": 1, "RPG": 0.5, "Tank": 2.25, "Car": 3, "Helicopter": 4},
                      "measured": {"runs": 3}})")
          .Load());
  // Slot 0 is padding so that the kind itself is the index. A loss keeps its sign: two tanks lost
  // are worth -4.5.
  const float expect[] = {0, 1, 0.5f, 2.25f, 3, 4};
  for (int kind = 1; kind <= 5; ++kind) {
    EXPECT_FLOAT_EQ(Autopilot::Worth(kind, 4), 4 * expect[kind]) << "kind " << kind;
    EXPECT_FLOAT_EQ(Autopilot::Worth(kind, -2), -2 * expect[kind]) << "kind " << kind;
  }
  // Kinds outside 1 to 5 are worth nothing, whatever the number, and don't fall back to 1.
  EXPECT_EQ(Autopilot::Worth(0, 5), 0);
  EXPECT_EQ(Autopilot::Worth(6, 5), 0);
}

// A load that fails must do three things: return false, log one line that names the file and the
// fault, and reset the whole table to 1, including the kinds whose entries were fine.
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
    // A good table goes in before every bad one. Without it, the ones left by the previous case
    // would satisfy the check even if a failed load changed nothing.
    ASSERT_TRUE(WorthContent(kFixtureWorth).Load());
    ASSERT_EQ(Autopilot::Worth(3, 1), 12);
    // Created after the good load, so the lines it is asked for belong to the bad one.
    test::LogRecorder log;
    EXPECT_FALSE(WorthContent(c.text).Load()) << c.what;
    int named = 0;
    // A line counts only if it holds the fallback notice and every expected part together; the
    // same words spread over several lines don't pass. Exactly one such line is wanted.
    for (const std::string& line : log.Lines()) {
      bool all = line.find("every unit kind is worth 1") != std::string::npos;
      for (std::string_view part : c.message) all = all && line.find(part) != std::string::npos;
      named += all;
    }
    EXPECT_EQ(named, 1) << c.what;
    // Three of a kind must be worth exactly 3. A tank left over from the fixture table would give
    // 36.
    for (int kind = 1; kind <= 5; ++kind)
      EXPECT_EQ(Autopilot::Worth(kind, 3), 3) << c.what << ", kind " << kind;
  }
}

// A crowd gate: Kind 0 marks it as having no unit kind, and Op with Number is the sum it applies
// to the crowd.
SeenGate Sum(float x, char op, int number) {
  SeenGate g = Gate(x, 0, number);
  g.Op = op;
  return g;
}

// What counts is the crowd after the gate. With thirty, X2 gives 60 against 50 for +20; with five
// it gives 10 against 25. A third of thirty leaves 10 against 24, while a third of six leaves 2
// against 0. Division by zero leaves the ten as they are, which beats the nine left by -1. Worth
// plays no part, so no table is loaded.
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
  // Both noises are 1, so only the crowd size decides.
  for (const Case& c : cases)
    EXPECT_EQ(Autopilot::Choose(c.left, c.right, 1, 1, c.crowd), c.expect) << c.what;
}

// K multiplies by a thousand and M by a million, so "1.2K" is 1200. A fraction is accepted only
// with a suffix, outer spaces are ignored, and any other text makes the whole label unreadable. A
// number too large for an int gives no count rather than a wrapped one.
TEST(AutopilotReading, ReadsACountAsItsLabelShowsIt) {
  struct Case {
    const char* text;
    std::optional<int> count;
  } cases[] = {
      {"12", 12},
      {"0", 0},
      {" 7 ", 7},
      {"1.2K", 1200},
      {"3K", 3000},
      {"2.5M", 2500000},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"-3", std::nullopt},
      {"1.2", std::nullopt},
      {"12 units", std::nullopt},
      {"99999999999", std::nullopt},
      {"MAX", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Autopilot::ReadCount(c.text), c.count) << c.text;
}

// Card 0 is the grenades and card 1 the air strike. The pilot may use only what it has read, so an
// unread value it needs leads to Focus on that card, and it can buy or upgrade only on the card in
// front.
TEST(AutopilotShopping, EachRuleTapsWhatItWantsFromWhatItHasRead) {
  using M = ShopMove;
  constexpr int U = ShopView::kUnread, Max = ShopView::kMaxed;
  // Each pair lists the grenades first, then the air strike; the buy and up pairs hold prices, or
  // one of the two marks for unread and maxed.
  auto view = [](int money, int front, std::array<int, 2> stock, std::array<int, 2> buy,
                 std::array<int, 2> up, bool upgraded = false) {
    ShopView v;
    v.Money = money;
    v.Front = front;
    for (int i : {0, 1}) v.Stock[i] = stock[i], v.Buy[i] = buy[i], v.Upgrade[i] = up[i];
    v.Upgraded = upgraded;
    return v;
  };
  // Some rows turn on one number. With 120 the air strike at 150 is out of reach, and the rule
  // stops instead of buying the cheaper grenade it holds more of. With 200 neither upgrade can be
  // paid, so the skilled rule falls back to stock, where the 0 to 0 tie picks grenades and they
  // must first come to the front. In the last row 900 would pay for another upgrade, but Upgraded
  // already rules it out.
  struct Case {
    const char* what;
    ShopRule rule;
    ShopView seen;
    M::Kind expect;
    int card;
  } cases[] = {
      {"never shops", ShopRule::Never, view(9999, 0, {0, 0}, {100, 150}, {300, 400}), M::Done, 0},
      {"money unread", ShopRule::Stock, view(U, 0, {0, 0}, {100, 150}, {300, 400}), M::Done, 0},
      {"novice: a grenade when none", ShopRule::GrenadeWhenNone,
       view(100, 0, {0, U}, {100, U}, {300, U}), M::Buy, 0},
      {"novice: one held is enough", ShopRule::GrenadeWhenNone,
       view(900, 0, {1, U}, {100, U}, {300, U}), M::Done, 0},
      {"novice: too poor", ShopRule::GrenadeWhenNone, view(99, 0, {0, U}, {100, U}, {300, U}),
       M::Done, 0},
      {"novice: looks at the grenades first", ShopRule::GrenadeWhenNone,
       view(900, 1, {U, 0}, {U, 150}, {U, 400}), M::Focus, 0},
      {"average: reads the other card before choosing", ShopRule::Stock,
       view(900, 0, {2, U}, {100, U}, {300, U}), M::Focus, 1},
      {"average: the fewer held, in front", ShopRule::Stock,
       view(900, 1, {2, 1}, {100, 150}, {300, 400}), M::Buy, 1},
      {"average: the fewer held, brought to the front", ShopRule::Stock,
       view(900, 1, {1, 2}, {100, 150}, {300, 400}), M::Focus, 0},
      {"average: a tie goes to grenades", ShopRule::Stock, view(900, 0, {1, 1}, {100, 150}, {0, 0}),
       M::Buy, 0},
      {"average: cannot pay for the fewer", ShopRule::Stock,
       view(120, 1, {2, 1}, {100, 150}, {300, 400}), M::Done, 0},
      {"skilled: the grenade upgrade first", ShopRule::UpgradeThenStock,
       view(900, 0, {0, 0}, {100, 150}, {300, 400}), M::Upgrade, 0},
      {"skilled: grenades maxed, the air strike's", ShopRule::UpgradeThenStock,
       view(900, 0, {0, 0}, {100, 150}, {Max, 400}), M::Focus, 1},
      {"skilled: the air strike's unread", ShopRule::UpgradeThenStock,
       view(200, 0, {0, U}, {100, U}, {300, U}), M::Focus, 1},
      {"skilled: no upgrade it can pay, then stock", ShopRule::UpgradeThenStock,
       view(200, 1, {0, 0}, {100, 150}, {300, 400}), M::Focus, 0},
      {"skilled: one upgrade a visit", ShopRule::UpgradeThenStock,
       view(900, 0, {0, 1}, {100, 150}, {300, 400}, true), M::Buy, 0},
  };
  for (const Case& c : cases) {
    const M m = Autopilot::NextShopMove(c.rule, c.seen);
    EXPECT_EQ(m.What, c.expect) << c.what;
    // Done refers to no card, so Card is compared for the other moves only.
    if (m.What != M::Done) EXPECT_EQ(m.Card, c.card) << c.what;
  }
}

// Names must match exactly: a capital letter or a trailing space is refused, with no trimming or
// case folding. "true" is no kind name either, although a script step accepts the boolean.
TEST(AutopilotKinds, NamesReadBackAndOthersAreRefused) {
  for (PlayerKind k :
       {PlayerKind::Careless, PlayerKind::Novice, PlayerKind::Average, PlayerKind::Skilled})
    EXPECT_EQ(ParsePlayerKind(NameOf(k)), k);
  for (const char* bad : {"", "Average", "expert", "average ", "true"})
    EXPECT_FALSE(ParsePlayerKind(bad)) << bad;
  // The kinds differ where they are meant to.
  const AutopilotStyle careless = StyleOf(PlayerKind::Careless),
                       novice = StyleOf(PlayerKind::Novice), average = StyleOf(PlayerKind::Average),
                       skilled = StyleOf(PlayerKind::Skilled);
  // Mostly orderings rather than values, so a style can be tuned freely as long as a better player
  // still looks further, misjudges less and reacts sooner.
  EXPECT_TRUE(careless.OneLane && !careless.Abilities && careless.Shop == ShopRule::Never);
  EXPECT_LT(novice.LookAhead, average.LookAhead);
  EXPECT_GT(novice.ValueNoise, average.ValueNoise);
  EXPECT_GT(average.ValueNoise, skilled.ValueNoise);
  EXPECT_GT(novice.ReactMin, skilled.ReactMin);
  EXPECT_EQ(skilled.Blunder, 0);
  EXPECT_EQ(skilled.Shop, ShopRule::UpgradeThenStock);
}

// The game composed as the binary composes it, headless, on the real content.
class AutopilotGame : public ::testing::Test {
 protected:
  // The order matters here. The trace is attached before composing so that it also catches events
  // from setup, and the stored keys go in before the scene loads so that its objects find them
  // when they start. The same seed feeds both the engine and the services, which makes a run
  // repeatable.
  void Start(uint64_t seed, bool pilot = true) {
    // A test that needs another scene sets it before calling Start.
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
  // Detaches the trace before the members go. They are destroyed in reverse order of declaration:
  // the runner, which refers to the engine, first, then the engine, and only then the touches and
  // the trace it used.
  ~AutopilotGame() override {
    if (engine) engine->SetTrace(nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Step();
  }
  // The trace's events of one kind.
  std::vector<Value::Object> Events(const std::string& ev) const {
    // Parses the whole trace again on every call and returns copies, so a result is a snapshot:
    // call it again after more frames.
    std::vector<Value::Object> out;
    for (auto& e : test::ParseTrace(trace.Text()))
      if (test::EventMatches(e, ev, {})) out.push_back(std::move(e));
    return out;
  }
  // Only the announcements of a new aim; the pilot's other actions, such as taps, are left out.
  std::vector<Value::Object> Steers() const {
    std::vector<Value::Object> out;
    for (auto& e : Events("autopilot"))
      if (e["action"] == Value("steer")) out.push_back(e);
    return out;
  }
  // Goes through the player's singleton, so it works only after Start has loaded a scene with that
  // player in it.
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

// The pilot is off, so Look is tested alone, without anything steering or tapping.
TEST_F(AutopilotGame, ReadsAGateFromWhatItShows) {
  Start(1, false);
  // One step lets the gates start and fill their labels before they are read.
  Frames(1);
  GateMilitary* player = nullptr;
  GateMilitary* rival = nullptr;
  // Keeps the last gate found for each side; any one of a side will do.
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
  // The sign stands apart from the digits in the label and still has to make the number negative.
  player->GateCanvasNumber->SetText("- 3");
  EXPECT_EQ(Autopilot::Look(*player).Number, -3);
}

// Ten frames at 60 a second are the sixth of a second in which no tap may come; the next sixty
// must bring exactly one, on the start button.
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
  while (Steers().empty() && Time::FrameCount() < 2000) Frames(1);
  ASSERT_FALSE(Steers().empty());
  auto steer = Steers().front();
  ASSERT_TRUE(test::EventMatches(steer, "autopilot", {{"action", "steer"}})) << ToJsonText(steer);
  ASSERT_TRUE(steer["z"].IsNumber() && steer["x"].IsNumber()) << ToJsonText(steer);
  // The event announces the gate row and the x aimed for. Running until the runner reaches that
  // row tests the promise against the actual position, with 0.3 to spare for steering.
  const float gateZ = static_cast<float>(steer["z"].AsNumber());
  const float aimX = static_cast<float>(steer["x"].AsNumber());
  EXPECT_GT(gateZ, startZ);
  while (Runner().Position().z < gateZ && Time::FrameCount() < 4000) Frames(1);
  EXPECT_NEAR(Runner().Position().x, aimX, 0.3f);
}

// Switching off must also lift the finger, or a touch would stay on the screen with nobody to
// guide it.
TEST_F(AutopilotGame, LetsGoWhenSwitchedOffAndTheStepIsChecked) {
  Start(2);
  Frames(200);
  ASSERT_EQ(Touch::Count(), 1) << "steering holds one finger on the screen";
  Autopilot::Of(*engine)->SetEnabled(false);
  // Gives the release time to reach the touch state before it is read.
  Frames(2);
  EXPECT_EQ(Touch::Count(), 0);
  // Taken after the release, so the exact comparison 120 frames later catches even the slightest
  // steering.
  const float x = Runner().Position().x;
  Frames(120);
  EXPECT_EQ(Runner().Position().x, x) << "nobody steers once it is off";

  struct Bad {
    const char* script;
    const char* says;
  } bad[] = {
      {R"([{"frames": 1}, {"autopilot": 1}])", "takes true, false or a kind of player"},
      {R"([{"autopilot": true, "frames": 3}])", "unexpected key"},
      {R"([{"autopilot": "average", "kind": "novice"}])", "unexpected key \"kind\""},
      {R"([{"autopilot": "expert"}])", "got \"expert\""},
      {R"([{"autopilot": "Skilled"}])", "careless, novice, average or skilled"},
  };
  for (const Bad& b : bad) {
    // Load itself must refuse the step, before anything runs. The message has to name the script
    // as well as the fault.
    try {
      runner->Load(Content::ParseJson(b.script, "s.json"), "s.json");
      ADD_FAILURE() << "accepted " << b.script;
    } catch (const ContentError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find("s.json"), std::string::npos) << msg;
      EXPECT_NE(msg.find(b.says), std::string::npos) << msg;
    }
  }
  // The same runner must still accept a good script after all the refused ones. A plain true
  // stands for the average player.
  runner->Load(Content::ParseJson(R"([{"autopilot": true}, {"frames": 2}])", "s.json"), "s.json");
  EXPECT_EQ(runner->Run(), 0);
  EXPECT_TRUE(Autopilot::Of(*engine)->Enabled());
  EXPECT_EQ(Autopilot::Of(*engine)->Kind(), PlayerKind::Average);
  runner->Load(Content::ParseJson(R"([{"autopilot": "novice"}, {"frames": 2}])", "s.json"),
               "s.json");
  EXPECT_EQ(runner->Run(), 0);
  EXPECT_EQ(Autopilot::Of(*engine)->Kind(), PlayerKind::Novice);
  auto players = Events("autopilot");
  // Only the announcements of which player is at work stay. The three are the one from Start, the
  // one for true and the one for novice.
  std::erase_if(players, [](auto& e) { return e["action"] != Value("player"); });
  ASSERT_EQ(players.size(), 3u) << "once at the start, once a step";
  EXPECT_EQ(players[0]["kind"], Value("average"));
  EXPECT_EQ(players[2]["kind"], Value("novice"));
}

// The careless player drags once, to one gate line, and holds it through every row.
TEST_F(AutopilotGame, CarelessHoldsOneGateLine) {
  // Must be set before Start, which hands it to the game with the rest of the setup.
  setup.AutopilotKind = PlayerKind::Careless;
  Start(6);
  PlayerMove* move = PlayerMilitary::_PlayerMilitary->playerMove.Get();
  ASSERT_TRUE(move);
  while (Steers().empty() && Time::FrameCount() < 3000) Frames(1);
  ASSERT_EQ(Steers().size(), 1u);
  const float aimX = static_cast<float>(Steers()[0]["x"].AsNumber());
  const float gateZ = static_cast<float>(Steers()[0]["z"].AsNumber());
  EXPECT_GT(std::abs(aimX), 0.5f) << "a gate line is off the track's middle";
  // Every gate row of the player's lane is crossed on that line (a blast may push the runner
  // aside between rows; the finger brings it back).
  std::vector<float> rows;
  // Gates side by side share nearly the same z, so any within 1 of a known row count as that row.
  // Rows before the first steer are left out, with 0.5 of slack so that the steered row itself
  // stays in.
  engine->GetScene().ForEachObject([&](SceneObject& o) {
    if (auto* g = o.GetComponent<GateMilitary>(); g && !g->IsEnemy) {
      const float z = o.GetTransform().Position().z;
      if (z >= gateZ - 0.5f &&
          std::none_of(rows.begin(), rows.end(), [z](float r) { return std::abs(r - z) < 1; }))
        rows.push_back(z);
    }
  });
  // The scene lists objects in no promised order, while the loop below waits for the rows one
  // after another, nearest first.
  std::sort(rows.begin(), rows.end());
  ASSERT_GE(rows.size(), 3u);
  std::vector<float> crossed;
  for (int frames = 0; frames < 6000 && !move->Finish && crossed.size() < rows.size(); ++frames) {
    Frames(1);
    // Stores x in the first frame at or past the row, so each entry in crossed belongs to the row
    // with the same index.
    if (Runner().Position().z >= rows[crossed.size()]) crossed.push_back(Runner().Position().x);
  }
  ASSERT_EQ(crossed.size(), rows.size()) << "the run crossed every row";
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_NEAR(crossed[i], aimX, 0.15f) << "the row at z " << rows[i];
  EXPECT_EQ(Steers().size(), 1u) << "one steer only";
  for (auto& e : Events("autopilot"))
    if (e["action"] == Value("tap"))
      EXPECT_EQ(e["object"], Value("StartButton")) << "no abilities, no shop";
}

// Rival units count for an ability only where the screen shows them, and the tap waits a
// reaction time after they show.
TEST_F(AutopilotGame, ThrowsAGrenadeOnlyAtRivalsInView) {
  // The stored level and grenade count have to be in place before the scene loads, so that there
  // is something to throw.
  keys = {{"FirstStart", 1}, {"level", 2}, {"grenade", 3}};
  Start(7);
  while (Events("click").empty() && Time::FrameCount() < 600) Frames(1);
  ASSERT_FALSE(Events("click").empty()) << "the start was tapped";
  BotMilitary* rival = BotMilitary::_BotMilitary.Get();
  const Camera* camera = Camera::Main();
  ASSERT_TRUE(rival && camera);
  std::vector<Ref<Enemy>> units;
  // Followers can die while the army gathers, so the list is copied anew each frame and dead
  // references are dropped until four live ones stand together.
  for (int i = 0; i < 3000 && units.size() < 4; ++i) {
    Frames(1);
    units = rival->EnemyFollowers;
    std::erase_if(units, [](const Ref<Enemy>& u) { return !u; });
  }
  ASSERT_GE(units.size(), 4u) << "the rival army gathers a few units";
  // Marks the end of the earlier events, so that a throw during the gathering doesn't count.
  const size_t before = Events("autopilot").size();
  auto throws = [&] {
    int n = 0;
    auto all = Events("autopilot");
    for (size_t i = before; i < all.size(); ++i)
      if (all[i]["object"] == Value("TrowGrenadeButton")) ++n;
    return n;
  };
  // Each frame the units stand, before anyone looks, where `at` puts them, side by side.
  auto hold = [&](int frames, auto at) {
    // Units move on their own during a step, so they are put back before each one. Four of them
    // stand at -1.5, -0.5, 0.5 and 1.5 across the spot; one that has died is skipped.
    for (int i = 0; i < frames; ++i) {
      for (size_t k = 0; k < units.size(); ++k)
        if (Enemy* u = units[k].Get())
          u->GetTransform().SetPosition(at(Runner().Position(), camera->GetTransform().Position()) +
                                        Vec3(static_cast<float>(k) - 1.5f, 0, 0));
      Frames(1);
    }
  };
  // Just behind the camera: near along the ground, but off the screen.
  const Vec3 eye = camera->GetTransform().Position();
  // Makes sure the spot behind the camera lies within the ability's range. Otherwise a missing
  // throw could come from distance and would prove nothing about view.
  ASSERT_LT(Runner().Position().z - eye.z + 1, StyleOf(PlayerKind::Average).AbilityRange);
  hold(120, [](Vec3 runner, Vec3 eye) { return Vec3(runner.x, runner.y, eye.z - 1); });
  EXPECT_EQ(throws(), 0) << "rivals behind the camera are not seen";
  // In view some metres ahead: a grenade, a reaction time after they show.
  const uint64_t shown = Time::FrameCount();
  // Relative to the runner's current position, so the rivals stay 12 ahead while it runs.
  hold(120, [](Vec3 runner, Vec3) { return runner + Vec3(0, 0, 12); });
  ASSERT_GE(throws(), 1);
  uint64_t thrown = 0;
  auto all = Events("autopilot");
  for (size_t i = before; i < all.size() && !thrown; ++i)
    if (all[i]["object"] == Value("TrowGrenadeButton"))
      thrown = static_cast<uint64_t>(all[i]["frame"].AsNumber());
  // ReactMin is in seconds and the frames run at 60 a second, with one frame allowed for rounding.
  // A ReactMin of 0.5 would need at least 29 frames.
  EXPECT_GE(thrown - shown, StyleOf(PlayerKind::Average).ReactMin * 60 - 1);
}

// An advertisement's window that offers its button after a countdown.
class CountdownOverlay : public UiOverlay {
 public:
  bool Visible() const override { return open; }
  void Paint(std::vector<UiDrawItem>&, Vec2) const override {}
  // Records every press, even during the countdown, so that a test can prove there was none. Only
  // a release after the countdown closes the window.
  void Pointer(UiPointerPhase phase, Vec2 p, Vec2) override {
    presses.emplace_back(phase, p);
    if (phase == UiPointerPhase::Up && framesLeft <= 0) open = false;
  }
  // No button is offered until the countdown ends; after that it sits at one fixed point, whatever
  // the window size.
  std::optional<Vec2> LiveButton(Vec2) const override {
    return framesLeft <= 0 ? std::optional<Vec2>(Vec2(270, 800)) : std::nullopt;
  }
  bool open = true;
  // Nothing here counts this down; the test does so itself, one per frame.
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
    // The fm:: is needed: the helper function Gate above hides the class of the same name in this
    // scope.
    if (auto* g = o.GetComponent<fm::Gate>()) {
      SeenGate seen = Autopilot::Look(*g);
      // Op must be the first character the gate shows, such as X or +.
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
  // If the window weren't open at the start, the order of clicks below would show nothing.
  ASSERT_TRUE(engine->GetScene().FindObject("Reward")->ActiveInHierarchy());
  Frames(10);
  EXPECT_TRUE(Events("click").empty()) << "no one taps within a sixth of a second";
  // Stops at the second click, so the sizes and order checked below are those of the first two
  // taps.
  for (int i = 0; i < 600 && Events("click").size() < 2; ++i) Frames(1);
  auto clicks = Events("click");
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0]["object"], Value("CloseRewardButton"));
  EXPECT_EQ(clicks[1]["object"], Value("StartButton"));
  EXPECT_GT(clicks[1]["frame"].AsNumber(), clicks[0]["frame"].AsNumber());
}

TEST_F(AutopilotGame, ClosesAnOverlayOnceItCanBeClosed) {
  Start(4);
  // Shared, so the test can still read the presses after the UI has taken the overlay.
  auto overlay = std::make_shared<CountdownOverlay>();
  UiSystem::Of(*engine)->AddOverlay(overlay);
  // The count drops after each frame, so it is still 1 during the thirtieth and the button isn't
  // live in any of them.
  for (int i = 0; i < 30; ++i, --overlay->framesLeft) Frames(1);
  EXPECT_TRUE(overlay->presses.empty()) << "nothing pressed while the countdown runs";
  EXPECT_TRUE(Events("click").empty()) << "the game under the window is left alone";
  Frames(60);
  // One tap only, a press and its release, with the release on the button's point. A second tap
  // would add to the list or land on the game underneath.
  ASSERT_EQ(overlay->presses.size(), 2u);
  EXPECT_EQ(overlay->presses[0].first, UiPointerPhase::Down);
  EXPECT_EQ(overlay->presses[1].first, UiPointerPhase::Up);
  EXPECT_EQ(overlay->presses[1].second, Vec2(270, 800));
  EXPECT_FALSE(overlay->open);
}

}  // namespace
}  // namespace fm
