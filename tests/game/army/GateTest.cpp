// Unit gates: their number, their pair, their look and who may take them.
#include <gtest/gtest.h>

#include <set>

#include "army/GateMilitary.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "support/EngineFixture.h"
#include "units/IPlayerMIlitary.h"

namespace fm {
namespace {

// An army controller that only records what it is asked for.
class FakeArmy : public Component, public IPlayerMIlitary {
 public:
  // Each request as amount and kind, in the order received, so a test sees both what a gate gave
  // and how often.
  std::vector<std::pair<int, int>> calls;
  void AddUnits(int amount, int index) override { calls.emplace_back(amount, index); }
  void ThrowGrenade(bool) override {}
  void CallAirStrike(bool) override {}
  void AddMoney(int) override {}
};
FM_COMPONENT(FakeArmy);

// Builds gates and runners by hand in an otherwise empty scene. Gates draw their number, choose
// their look and find their pair in their first frame, so a test creates them all, steps once and
// only then lets a runner in.
class GateTest : public test::EngineTest {
 protected:
  GateMilitary& Gate(const std::string& name, Vec3 at, std::function<void(GateMilitary&)> set) {
    // Fields are set before the gate starts, as content would.
    auto& o = CreateObject(name);
    o.GetTransform().SetPosition(at);
    auto& box = o.AddComponent<BoxCollider>();
    box.IsTrigger = true;
    o.AddComponent<Animator>().Controller = AnimatorController::Load("gate/Gate");
    auto& label = CreateObject(name + "Label", &o.GetTransform()).AddComponent<Label>();
    auto& g = o.AddComponent<GateMilitary>();
    // The gate writes its number into this label when it starts, so it has to be connected before
    // the first step.
    g.GateCanvasNumber = &label;
    set(g);
    return g;
  }
  // The only difference between the two is the FakeArmy component: with it the collider stands for
  // an army's runner, without it for a soldier passing through.
  Collider& Runner(bool army) {
    auto& o = CreateObject(army ? "Runner" : "Soldier");
    if (army) o.AddComponent<FakeArmy>();
    return o.AddComponent<BoxCollider>();
  }
};

// A gate with a vehicle flag shows 1 whatever its Number says. Otherwise the number is drawn from
// Number - 1 and Number, so 5 gives 4 or 5, and 0 gives -1 or 0. With both gunners and a tank set,
// the tank decides the number but the kind is still 1.
TEST_F(GateTest, TheNumberOnTheGate) {
  struct Case {
    const char* what;
    std::function<void(GateMilitary&)> set;
    // Every number that may come up, and each of them has to come up at least once.
    std::set<int> numbers;
    int kind;
  } cases[] = {
      {"tank gate of 7", [](GateMilitary& g) { g.Tank_3 = true, g.Number = 7; }, {1}, 3},
      {"car gate", [](GateMilitary& g) { g.Car_4 = true, g.Number = 3; }, {1}, 4},
      {"helicopter gate", [](GateMilitary& g) { g.Helicopter_5 = true; }, {1}, 5},
      {"5 machine gunners",
       [](GateMilitary& g) { g.MachineGun_1 = true, g.Number = 5; },
       {4, 5},
       1},
      {"1 RPG man", [](GateMilitary& g) { g.RPG_2 = true, g.Number = 1; }, {0, 1}, 2},
      {"0 RPG men", [](GateMilitary& g) { g.RPG_2 = true, g.Number = 0; }, {-1, 0}, 2},
      {"gunners and a tank",
       [](GateMilitary& g) { g.MachineGun_1 = g.Tank_3 = true, g.Number = 9; },
       {1},
       1},
      {"no kind", [](GateMilitary& g) { g.Number = 3; }, {2, 3}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<int> seen;
    // A gate draws only once, so it takes many gates to see both possible numbers.
    for (int i = 0; i < 40; ++i) {
      // A new scene for each gate, so gates from earlier rounds are not around.
      engine.NewEmptyScene("Gates");
      auto& g = Gate("G", Vec3(0), c.set);
      engine.Step();
      seen.insert(g.RandomNumber);
      EXPECT_EQ(g.GateCanvasNumber->Text, "+ " + std::to_string(g.RandomNumber));
      EXPECT_EQ(g.Kind(), c.kind);
    }
    EXPECT_EQ(seen, c.numbers);
  }
}

// The limit is 2.5 metres, and a gate exactly that far away does not count. A therefore passes
// over B at 2.5 and pairs with C at 2.6.
TEST_F(GateTest, GatesPairWithTheNearestGateMoreThan25MetresAway) {
  auto none = [](GateMilitary&) {};
  auto& a = Gate("A", Vec3(0, 0, 0), none);
  auto& b = Gate("B", Vec3(2.5f, 0, 0), none);  // too close to pair
  auto& c = Gate("C", Vec3(-2.6f, 0, 0), none);
  auto& d = Gate("D", Vec3(0, 0, 30), none);
  auto& e = Gate("E", Vec3(0, 0, 33), none);
  auto& lone = Gate("Lone", Vec3(0, 0, 300), none);
  engine.Step();
  EXPECT_EQ(a.nearestGate.Get(), &c);
  EXPECT_EQ(b.nearestGate.Get(), &c);  // 5.1 m, the only one past 2.5 m but D, E further
  EXPECT_EQ(d.nearestGate.Get(), &e);
  // There is no upper limit: E is 267 metres away and still the nearest, ahead of D at 270.
  EXPECT_EQ(lone.nearestGate.Get(), &e);
  // Ties go to the earlier gate in the list.
  std::vector<GateMilitary*> tie = {&e, &d};
  auto& mid = Gate("Mid", Vec3(3, 0, 31.5f), none);  // 3.35 m from both
  // The same two gates are passed in both orders, so only the place in the list can decide.
  EXPECT_EQ(mid.FindnearestGate(tie), &e);
  std::vector<GateMilitary*> tie2 = {&d, &e};
  EXPECT_EQ(mid.FindnearestGate(tie2), &d);
}

// The gates are 2.8 metres apart, just beyond the 2.5 that pairing asks for, so each is the
// other's pair.
TEST_F(GateTest, TakingAGateGivesItsUnitsAndClosesItsPair) {
  auto& left =
      Gate("Left", Vec3(-1.4f, 0, 20), [](GateMilitary& g) { g.RPG_2 = true, g.Number = 5; });
  auto& right = Gate("Right", Vec3(1.4f, 0, 20), [](GateMilitary& g) { g.Tank_3 = true; });
  Collider& soldier = Runner(false);
  Collider& runner = Runner(true);
  engine.Step();
  // A soldier walking through changes nothing.
  left.OnTriggerEnter(soldier);
  EXPECT_TRUE(right.GetComponent<Collider>()->Enabled());
  left.OnTriggerEnter(runner);
  auto& calls = runner.Owner().GetComponent<FakeArmy>()->calls;
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].second, 2);
  // The army gets the number drawn for the gate, 4 or 5 here, and not the Number it was set up
  // with.
  EXPECT_EQ(calls[0].first, left.RandomNumber);
  EXPECT_FALSE(right.GetComponent<Collider>()->Enabled());
  EXPECT_TRUE(left.GetComponent<Collider>()->Enabled());  // its own trigger stays
  EXPECT_TRUE(left.Owner().ActiveSelf());
  // Both fade: the one taken and the one nobody can take any more.
  EXPECT_TRUE(left.animator->IsTriggerSet("fade"));
  EXPECT_TRUE(right.animator->IsTriggerSet("fade"));
}

TEST_F(GateTest, APairClosedAlreadyIsNotFadedAgain) {
  // Three gates in a line: the middle one is the nearest of both ends.
  auto one = [](GateMilitary& g) { g.MachineGun_1 = true, g.Number = 2; };
  auto& a = Gate("A", Vec3(-2.8f, 0, 20), one);
  auto& b = Gate("B", Vec3(0, 0, 20), one);
  auto& c = Gate("C", Vec3(2.8f, 0, 20), one);
  Collider& runner = Runner(true);
  engine.Step();
  // The rest of the test only means something if both ends share the middle gate, hence the
  // ASSERTs.
  ASSERT_EQ(a.nearestGate.Get(), &b);
  ASSERT_EQ(c.nearestGate.Get(), &b);
  a.OnTriggerEnter(runner);
  ASSERT_TRUE(b.animator->IsTriggerSet("fade"));
  // Cleared by hand, so a second fade would show up as the trigger being set again.
  b.animator->ResetTrigger("fade");  // its fade has played
  c.OnTriggerEnter(runner);
  EXPECT_FALSE(b.animator->IsTriggerSet("fade"));
}

// Here the enter events come from physics: the runner is moved and the engine stepped, and only
// the last call is made by hand.
TEST_F(GateTest, AZigZagThroughAGateTakesItOnce) {
  PhysicsWorld::Get(engine);
  auto& gate =
      Gate("Gate", Vec3(0, 0.5f, 20), [](GateMilitary& g) { g.MachineGun_1 = true, g.Number = 3; });
  // The gate reaches from x = -1 to 1, so a runner at x = 3 stands well outside it.
  gate.GetComponent<BoxCollider>()->Size = Vec3(2, 1, 1);
  Collider& runner = Runner(true);
  // Kinematic, so only SetPosition moves the runner and no force or gravity does.
  runner.Owner().AddComponent<RigidBody>().IsKinematic = true;
  Transform& tr = runner.GetTransform();
  tr.SetPosition(Vec3(0, 0.5f, 15));
  engine.Step();
  // Forward into the gate, out to the side, back in, out, back in again.
  const float xs[] = {0, 0, 3, 0, 3, 0};
  for (float x : xs) {
    tr.SetPosition(Vec3(x, 0.5f, 20));
    // Several frames at each place, so that physics notices every entry and exit before the next
    // move.
    Steps(3);
  }
  auto& calls = runner.Owner().GetComponent<FakeArmy>()->calls;
  // The path enters the gate three times, but only the first entry gives units.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, gate.RandomNumber);
  // Another army's runner coming through later gets nothing either.
  Collider& other = Runner(true);
  gate.OnTriggerEnter(other);
  EXPECT_TRUE(other.Owner().GetComponent<FakeArmy>()->calls.empty());
}

// Closing the pair does not depend on having units to give: the runner's army is asked for
// nothing, yet the car gate next to it can no longer be taken.
TEST_F(GateTest, AGateWithoutAKindStillClosesItsPairButGivesNothing) {
  auto& a = Gate("A", Vec3(-1.4f, 0, 20), [](GateMilitary&) {});
  auto& b = Gate("B", Vec3(1.4f, 0, 20), [](GateMilitary& g) { g.Car_4 = true; });
  Collider& runner = Runner(true);
  engine.Step();
  a.OnTriggerEnter(runner);
  EXPECT_TRUE(runner.Owner().GetComponent<FakeArmy>()->calls.empty());
  EXPECT_FALSE(b.GetComponent<Collider>()->Enabled());
}

TEST_F(GateTest, TheLookShowsOneIconOfTheRightSide) {
  auto& g = Gate("G", Vec3(0), [](GateMilitary& g) { g.IsEnemy = true, g.Car_4 = true; });
  std::vector<Ref<SceneObject>*> icons = {
      &g.MachineGunImage, &g.RPGImage, &g.TankImage, &g.CarImage, &g.Helicopter,
      &g.EnemyMachineGun, &g.EnemyRPG, &g.EnemyTank, &g.EnemyCar, &g.EnemyHelicopter};
  // All ten icons start out active, so the gate has to switch nine of them off.
  for (auto* icon : icons) *icon = &CreateObject("icon", &g.GetTransform());
  g.PlayerBackSprite = &CreateObject("pback", &g.GetTransform());
  g.EnemyBackSprite = &CreateObject("eback", &g.GetTransform());
  // Each background starts in the state opposite to the one expected, so the gate must change both
  // to pass.
  g.EnemyBackSprite->SetActive(false);
  engine.Step();
  for (std::size_t i = 0; i < icons.size(); ++i)
    EXPECT_EQ((*icons[i])->ActiveSelf(), icons[i] == &g.EnemyCar) << i;
  EXPECT_FALSE(g.PlayerBackSprite->ActiveSelf());
  EXPECT_TRUE(g.EnemyBackSprite->ActiveSelf());
}

}  // namespace
}  // namespace fm
