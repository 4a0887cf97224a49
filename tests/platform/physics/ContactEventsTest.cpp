// Trigger and collision enters: once per touching pair, to both objects, with the contact.
#include <algorithm>

#include "PhysicsFixture.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

namespace fm::test {
namespace {

class ContactEventsTest : public PhysicsTest {};

enum class Mover { MovedCollider, KinematicBody, DynamicBody, DynamicTriggerBody };

struct MoverCase {
  const char* name;
  Mover mover;
};
// Tests name the case, not its bytes.
void PrintTo(const MoverCase& c, std::ostream* os) {
  *os << c.name;
}

class TriggerPassTest : public ContactEventsTest,
                        public ::testing::WithParamInterface<MoverCase> {};

// A mover crosses a static gate, goes well past it, and comes back: one enter per crossing,
// heard by both, at the moment the boxes start to overlap.
TEST_P(TriggerPassTest, EntersOncePerCrossingOnBothSides) {
  const Mover kind = GetParam().mover;
  const bool moverIsTrigger = kind == Mover::DynamicTriggerBody;
  SceneObject& gate = Object("Gate", Vec3(0, 0, 0));
  AddBox(gate, Vec3(2, 2, 2), /*trigger=*/!moverIsTrigger);
  auto& gateLog = gate.AddComponent<ContactLog>();

  SceneObject& m = Object("Mover", Vec3(-4, 0, 0));
  AddBox(m, Vec3(1, 1, 1), moverIsTrigger);
  RigidBody* body = nullptr;
  if (kind != Mover::MovedCollider) {
    body = &AddBody(m, 1, /*gravity=*/false);
    body->IsKinematic = kind == Mover::KinematicBody;
  }
  auto& moverLog = m.AddComponent<ContactLog>();
  const bool driven = kind == Mover::MovedCollider || kind == Mover::KinematicBody;

  const float speed = 3;  // m/s
  auto travel = [&](float direction, float until) {
    if (!driven) body->SetVelocity(Vec3(speed * direction, 0, 0));
    for (int i = 0; i < 400; ++i) {
      float x = m.GetTransform().Position().x;
      if ((direction > 0 && x >= until) || (direction < 0 && x <= until)) return;
      if (driven) m.GetTransform().Translate(Vec3(speed * direction / 60.0f, 0, 0));
      engine.Step();
    }
    FAIL() << "the mover never got to " << until;
  };

  travel(+1, 4);
  ASSERT_EQ(gateLog.hits.size(), 1u);
  ASSERT_EQ(moverLog.hits.size(), 1u);
  EXPECT_EQ(gateLog.hits[0].other, "Mover");
  EXPECT_EQ(moverLog.hits[0].other, "Gate");
  EXPECT_TRUE(gateLog.hits[0].trigger);
  EXPECT_TRUE(moverLog.hits[0].trigger);
  // Half-widths 1 and 0.5: contact starts at x = -1.5. A body is found overlapping in the
  // step after the one that moved it there.
  EXPECT_GT(moverLog.hits[0].selfPosition.x, -1.5f - 0.01f);
  EXPECT_LT(moverLog.hits[0].selfPosition.x, -1.5f + 3 * speed * Engine::kFixedDelta);
  // A trigger never pushes: the mover went straight through.
  EXPECT_NEAR(m.GetTransform().Position().y, 0, 1e-4f);

  travel(-1, -4);
  EXPECT_EQ(gateLog.Count("Mover", true), 2);
  EXPECT_EQ(moverLog.Count("Gate", true), 2);
  EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);
}

INSTANTIATE_TEST_SUITE_P(Movers, TriggerPassTest,
                         ::testing::Values(MoverCase{"MovedCollider", Mover::MovedCollider},
                                           MoverCase{"KinematicBody", Mover::KinematicBody},
                                           MoverCase{"DynamicBody", Mover::DynamicBody},
                                           MoverCase{"DynamicTriggerBody",
                                                     Mover::DynamicTriggerBody}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DropCase {
  const char* name;
  int shape;  // 0 sphere, 1 box, 2 capsule
};
// Tests name the case, not its bytes.
void PrintTo(const DropCase& c, std::ostream* os) {
  *os << c.name;
}

class DropTest : public ContactEventsTest, public ::testing::WithParamInterface<DropCase> {};

// A body dropped on a box: one collision enter each, the point on the box's top, the normal
// from the other towards the listener, and the impact speed in the relative velocity.
TEST_P(DropTest, CollisionEnterCarriesTheContact) {
  SceneObject& table = Object("Table", Vec3(0, 1, 0));
  AddBox(table, Vec3(4, 2, 4));  // top at y = 2
  auto& tableLog = table.AddComponent<ContactLog>();

  SceneObject& ball = Object("Ball", Vec3(0.3f, 4, -0.2f));
  switch (GetParam().shape) {
    case 0:
      AddSphere(ball, 0.5f);
      break;
    case 1:
      AddBox(ball, Vec3(1, 1, 1));
      break;
    default:
      AddCapsule(ball, 0.3f, 1.2f);
      break;
  }
  auto& body = AddBody(ball);
  auto& ballLog = ball.AddComponent<ContactLog>();

  float fallSpeed = 0;
  for (int i = 0; i < 240; ++i) {
    engine.Step();
    if (ballLog.hits.empty()) fallSpeed = -body.Velocity().y;
  }
  ASSERT_EQ(ballLog.hits.size(), 1u) << "once, and not again while it rests";
  ASSERT_EQ(tableLog.hits.size(), 1u);
  const Collision& b = ballLog.hits[0].collision;
  const Collision& t = tableLog.hits[0].collision;
  EXPECT_FALSE(ballLog.hits[0].trigger);
  EXPECT_EQ(&b.Other->Owner(), &table);
  EXPECT_EQ(&t.Other->Owner(), &ball);
  EXPECT_EQ(b.OtherBody, nullptr);
  EXPECT_EQ(t.OtherBody, &body);

  // The table hears of a point on the ball, found within a step's fall (0.11 m) of the top.
  EXPECT_NEAR(b.Point.y, 2, 0.01f);
  EXPECT_NEAR(t.Point.y, 2, 0.12f);
  EXPECT_LT(std::abs(b.Point.x - 0.3f), 0.6f);
  EXPECT_LT(std::abs(b.Point.z + 0.2f), 0.6f);
  EXPECT_NEAR(b.Normal.y, 1, 1e-3f);
  EXPECT_NEAR(t.Normal.y, -1, 1e-3f);
  // Seen from the ball the table comes up at it.
  EXPECT_GT(b.RelativeVelocity.y, 0.8f * fallSpeed);
  EXPECT_NEAR(t.RelativeVelocity.y, -b.RelativeVelocity.y, 1e-4f);
  EXPECT_GT(fallSpeed, 4);  // fell about 1.5 m
}

INSTANTIATE_TEST_SUITE_P(Shapes, DropTest,
                         ::testing::Values(DropCase{"Sphere", 0}, DropCase{"Box", 1},
                                           DropCase{"Capsule", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

struct GrazeCase {
  const char* name;
  int shape;          // the still one: 0 sphere, 1 box, 2 box turned 45 degrees about y
  float moverRadius;  // the mover is a sphere
  Vec3 offset;        // the mover's centre from the still one's, its box overlapping
  bool trigger;       // the still one is a trigger
};

// Bounding boxes that overlap while the shapes stay apart start nothing, neither with a gap
// nor within the contact margin; moved together, the shapes touch and each side hears one
// enter.
TEST_F(ContactEventsTest, OverlappingBoundsAloneStartNoContact) {
  const float d = 0.8f;  // spheres of 0.5 on a diagonal: 1.13 apart, boxes overlapping by 0.2
  const GrazeCase cases[] = {
      {"spheres diagonal", 0, 0.5f, Vec3(d, d, 0), false},
      {"sphere within the contact margin over a box", 1, 0.5f, Vec3(0.2f, 1.01f, 0.1f), false},
      {"sphere off a box corner", 1, 0.5f, Vec3(0.9f), false},
      {"sphere off a turned box's face", 2, 0.3f, Vec3(0.75f, 0, 0.75f), false},
      {"sphere off a trigger's corner", 1, 0.5f, Vec3(0.9f), true},
  };
  for (const GrazeCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine.NewEmptyScene();
    SceneObject& still = Object("Still", Vec3(0, 1, 0));
    if (c.shape == 0) AddSphere(still, 0.5f, c.trigger);
    if (c.shape >= 1) AddBox(still, Vec3(1), c.trigger);
    if (c.shape == 2) still.GetTransform().SetRotation(Euler(0, 45, 0));
    auto& stillLog = still.AddComponent<ContactLog>();
    SceneObject& mover = Object("Mover", Vec3(0, 1, 0) + c.offset);
    AddSphere(mover, c.moverRadius);
    RigidBody& body = AddBody(mover, 1, false);
    auto& moverLog = mover.AddComponent<ContactLog>();
    PhysicsSteps(20);
    EXPECT_TRUE(stillLog.hits.empty());
    EXPECT_TRUE(moverLog.hits.empty());
    EXPECT_EQ(World().Stats().TouchingPairs, 0);

    body.SetVelocity(-glm::normalize(c.offset));  // 1 m/s straight at the still one's centre
    PhysicsSteps(30);
    EXPECT_EQ(stillLog.Count("Mover", c.trigger), 1);
    EXPECT_EQ(moverLog.Count("Still", c.trigger), 1);
    EXPECT_EQ(stillLog.hits.size() + moverLog.hits.size(), 2u);
  }
}

TEST_F(ContactEventsTest, BouncingApartAndBackIsASecondEnter) {
  Ground();
  SceneObject& ball = Object("Ball", Vec3(0, 0.5f, 0));
  AddSphere(ball, 0.5f);
  auto& body = AddBody(ball);
  auto& log = ball.AddComponent<ContactLog>();
  PhysicsSteps(10);
  ASSERT_EQ(log.Count("Ground", false), 1);
  body.AddForce(Vec3(0, 5, 0), ForceMode::VelocityChange);  // up about 1.3 m and back
  PhysicsSteps(100);
  EXPECT_EQ(log.Count("Ground", false), 2);
}

TEST_F(ContactEventsTest, LayersTheTableKeepsApartNeverTouch) {
  TempContent files;
  files.Write("physics.json", R"({"layers": ["Default", "Shot", "Unit"],
                                  "ignore": [["Shot", "Unit"]]})");
  Engine own(EngineOptions{.contentDir = files.Root()});
  own.NewEmptyScene();
  auto& world = PhysicsWorld::Get(own);
  const int shot = own.GetContent().LayerIndex("Shot");
  const int unit = own.GetContent().LayerIndex("Unit");
  EXPECT_FALSE(world.LayersCollide(shot, unit));
  EXPECT_FALSE(world.LayersCollide(unit, shot));
  EXPECT_TRUE(world.LayersCollide(shot, shot));
  EXPECT_TRUE(world.LayersCollide(0, unit));

  // A falling shot passes a solid unit and a unit trigger, then lands on a default floor.
  SceneObject& solid = CreateObject("Solid");
  solid.SetLayer(unit);
  solid.GetTransform().SetPosition(Vec3(0, 4, 0));
  solid.AddComponent<BoxCollider>().Size = Vec3(3, 1, 3);
  auto& solidLog = solid.AddComponent<ContactLog>();
  SceneObject& sensor = CreateObject("Sensor");
  sensor.SetLayer(unit);
  sensor.GetTransform().SetPosition(Vec3(0, 2, 0));
  auto& sensorBox = sensor.AddComponent<BoxCollider>();
  sensorBox.Size = Vec3(3, 1, 3);
  sensorBox.IsTrigger = true;
  auto& sensorLog = sensor.AddComponent<ContactLog>();
  SceneObject& floor = CreateObject("Floor");
  floor.GetTransform().SetPosition(Vec3(0, -0.5f, 0));
  floor.AddComponent<BoxCollider>().Size = Vec3(10, 1, 10);

  SceneObject& s = CreateObject("Shot");
  s.SetLayer(shot);
  s.GetTransform().SetPosition(Vec3(0, 6, 0));
  s.AddComponent<SphereCollider>().Radius = 0.25f;
  s.AddComponent<RigidBody>();
  auto& shotLog = s.AddComponent<ContactLog>();
  for (int i = 0; i < 180; ++i) own.Step();

  EXPECT_TRUE(solidLog.hits.empty());
  EXPECT_TRUE(sensorLog.hits.empty());
  ASSERT_EQ(shotLog.hits.size(), 1u);
  EXPECT_EQ(shotLog.hits[0].other, "Floor");
  EXPECT_NEAR(s.GetTransform().Position().y, 0.25f, 0.02f);
}

TEST_F(ContactEventsTest, CollisionTableNamesMustBeLayers) {
  struct Bad {
    const char* json;
    const char* mentions;
  };
  const Bad cases[] = {
      {R"({"layers": ["Default", "Shot"], "ignore": [["Shot", "Nope"]]})", "ignore[0][1]"},
      {R"({"layers": ["Default"], "ignore": [["Default"]]})", "ignore[0]"},
      {R"({"layers": ["Default"], "ignore": "Default"})", "ignore"},
      {R"({"layers": ["Default"], "bounds": {"min": [0, 0, 0], "max": [1, -1, 1]}})", "bounds"},
  };
  for (const Bad& c : cases) {
    TempContent files;
    files.Write("physics.json", c.json);
    Engine own(EngineOptions{.contentDir = files.Root()});
    try {
      PhysicsWorld::Get(own);
      ADD_FAILURE() << c.json << " was accepted";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find("physics.json"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
}

// The shipped physics.json: each side's projectiles touch only the other side, the ground and
// default objects; every other pair of layers touches, except the UI, which touches nothing.
TEST_F(ContactEventsTest, ShippedTableKeepsProjectilesOffTheirOwnSide) {
  const Content& content = engine.GetContent();
  const std::vector<std::string>& names = content.LayerNames();
  ASSERT_EQ(names.size(), 10u);
  auto layer = [&](const std::string& n) {
    int i = content.LayerIndex(n);
    EXPECT_GE(i, 0) << n;
    return i;
  };
  struct Row {
    const char* a;
    const char* b;
    bool touch;
  };
  const Row projectileRows[] = {
      {"Bullet", "Default", true},       {"Bullet", "Ground", true},  {"Bullet", "Enemy", true},
      {"Bullet", "EnemyFollower", true}, {"Bullet", "Player", false}, {"Bullet", "Follower", false},
      {"Bullet", "Bullet", false},       {"Bullet", "Rock", false},   {"Bullet", "Gate", false},
      {"Bullet", "UI", false},           {"Rock", "Default", true},   {"Rock", "Ground", true},
      {"Rock", "Player", true},          {"Rock", "Follower", true},  {"Rock", "Enemy", false},
      {"Rock", "EnemyFollower", false},  {"Rock", "Rock", false},     {"Rock", "Bullet", false},
      {"Rock", "Gate", false},           {"Rock", "UI", false},
  };
  for (const Row& r : projectileRows) {
    EXPECT_EQ(World().LayersCollide(layer(r.a), layer(r.b)), r.touch) << r.a << " / " << r.b;
    EXPECT_EQ(World().LayersCollide(layer(r.b), layer(r.a)), r.touch) << r.b << " / " << r.a;
  }
  EXPECT_EQ(std::size(projectileRows), 2 * names.size()) << "a row for every layer";
  for (const std::string& a : names)
    for (const std::string& b : names) {
      if (a == "Bullet" || a == "Rock" || b == "Bullet" || b == "Rock") continue;
      EXPECT_EQ(World().LayersCollide(layer(a), layer(b)), a != "UI" && b != "UI")
          << a << " / " << b;
    }
}

// Switched off or on an inactive object, a collider neither touches nor is found, and comes
// back when switched on again.
TEST_F(ContactEventsTest, DisabledOrInactiveCollidersAreOutOfTheWorld) {
  enum Off { OffComponent, OffObject, OffParent };
  for (Off off : {OffComponent, OffObject, OffParent}) {
    SCOPED_TRACE(off);
    engine.NewEmptyScene();
    SceneObject& holder = Object("Holder", Vec3(0, 0, 0));
    SceneObject& shelf = Object("Shelf", Vec3(0, 1, 0));
    shelf.GetTransform().SetParent(&holder.GetTransform());
    auto& box = AddBox(shelf, Vec3(4, 0.5f, 4));
    auto switchTo = [&](bool on) {
      if (off == OffComponent) box.SetEnabled(on);
      if (off == OffObject) shelf.SetActive(on);
      if (off == OffParent) holder.SetActive(on);
    };
    switchTo(false);
    EXPECT_TRUE(Physics::OverlapSphere(Vec3(0, 1, 0), 0.5f).empty());

    SceneObject& ball = Object("Ball", Vec3(0, 3, 0));
    AddSphere(ball, 0.25f);
    AddBody(ball);
    auto& log = ball.AddComponent<ContactLog>();
    PhysicsSteps(40);
    EXPECT_TRUE(log.hits.empty());
    EXPECT_LT(ball.GetTransform().Position().y, 0.5f) << "fell through the shelf";

    ball.GetTransform().SetPosition(Vec3(0, 3, 0));
    ball.GetComponent<RigidBody>()->SetVelocity(Vec3(0));
    switchTo(true);
    EXPECT_EQ(Physics::OverlapSphere(Vec3(0, 1, 0), 0.5f).size(), 1u);
    PhysicsSteps(60);
    EXPECT_EQ(log.Count("Shelf", false), 1);
    EXPECT_NEAR(ball.GetTransform().Position().y, 1.25f + 0.25f, 0.02f);
  }
}

TEST_F(ContactEventsTest, CollidersAddedToALiveObjectJoinTheWorld) {
  Ground();
  SceneObject& crate = Object("Crate", Vec3(0, 3, 0));
  PhysicsSteps(5);
  // A dying tank's turret: body and collider added at run time.
  AddBody(crate, 2);
  AddBox(crate, Vec3(1, 1, 1));
  auto& log = crate.AddComponent<ContactLog>();
  PhysicsSteps(80);
  EXPECT_EQ(log.Count("Ground", false), 1);
  EXPECT_NEAR(crate.GetTransform().Position().y, 0.5f, 0.02f);
}

// The body's shape is its solid collider, though a larger trigger comes first; the trigger
// rides along, hears what it sweeps, and never pushes its own body.
TEST_F(ContactEventsTest, ATriggerRidingOnABodyHearsWhatItSweeps) {
  Ground();
  SceneObject& unit = Object("Unit", Vec3(0, 3, 0));
  auto& sensor = AddSphere(unit, 1.5f, /*trigger=*/true);
  AddCapsule(unit, 0.3f, 2);
  RigidBody& body = AddBody(unit);
  body.FreezeRotationX = body.FreezeRotationY = body.FreezeRotationZ = true;
  auto& log = unit.AddComponent<ContactLog>();
  PhysicsSteps(100);
  EXPECT_NEAR(unit.GetTransform().Position().y, 1, 0.02f);
  EXPECT_EQ(log.Count("Ground", true), 1);
  EXPECT_EQ(log.Count("Ground", false), 1);
  EXPECT_EQ(sensor.AttachedRigidBody(), &body);
  ASSERT_EQ(log.hits.size(), 2u);
  EXPECT_TRUE(log.hits[0].trigger) << "the sensor reached the ground first";
}

// Handlers that destroy, deactivate or load a scene while enters are still being delivered.
TEST_F(ContactEventsTest, HandlersMayDestroyWhatTheyTouch) {
  enum Act { DestroyOther, DeactivateOther, DestroySelf, LoadOtherScene };
  for (Act act : {DestroyOther, DeactivateOther, DestroySelf, LoadOtherScene}) {
    SCOPED_TRACE(act);
    engine.NewEmptyScene();
    // Mines first, so they hear their enters before the tank does.
    std::vector<Ref<ContactLog>> mines;
    for (int i = 0; i < 3; ++i) {
      SceneObject& mine = Object("Mine" + std::to_string(i), Vec3(i * 0.3f, 0, 0));
      AddBox(mine, Vec3(1, 1, 1), /*trigger=*/true);
      mines.emplace_back(&mine.AddComponent<ContactLog>());
    }
    SceneObject& tank = Object("Tank", Vec3(-3, 0, 0));
    AddBox(tank, Vec3(1, 1, 1));
    auto& tankBody = AddBody(tank, 1, false);
    tankBody.IsKinematic = true;
    Ref<ContactLog> tankLog(&tank.AddComponent<ContactLog>());
    std::vector<std::string> tankHeard;
    tankLog->onEnter = [&](ContactLog&, Collider& other) {
      tankHeard.push_back(other.Owner().Name());
    };
    Ref<SceneObject> tankRef(&tank);
    for (auto& m : mines)
      m->onEnter = [&, act](ContactLog& self, Collider& other) {
        if (act == DestroyOther) Destroy(&other.Owner());
        if (act == DeactivateOther) other.Owner().SetActive(false);
        if (act == DestroySelf) Destroy(&self.Owner());
        if (act == LoadOtherScene) engine.NewEmptyScene("Next");
      };
    // In one jump onto all three mines, so their enters come in the same step.
    for (int i = 0; i < 8; ++i) {
      if (tankRef) tank.GetTransform().SetPosition(Vec3(i < 2 ? -3.0f : 0.3f, 0, 0));
      engine.Step();
    }
    if (act == LoadOtherScene) {
      EXPECT_EQ(engine.ActiveSceneName(), "Next");
      continue;
    }
    int heard = 0;
    for (auto& m : mines)
      if (m) heard += m->Count("Tank", true);
    if (act == DestroyOther) {
      EXPECT_FALSE(tankRef);
      EXPECT_EQ(heard, 3) << "destruction waits for the end of the frame";
    }
    if (act == DeactivateOther) {
      // The first mine switched the tank off: nobody else hears it, nor does it hear anyone.
      EXPECT_EQ(heard, 1);
      EXPECT_TRUE(tankHeard.empty());
    }
    if (act == DestroySelf) {
      // Each mine went at the end of the frame, after the tank had heard from all three.
      for (auto& m : mines) EXPECT_FALSE(m);
      EXPECT_EQ(tankHeard, (std::vector<std::string>{"Mine0", "Mine1", "Mine2"}));
    }
  }
  EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);
}

TEST_F(ContactEventsTest, AThrowingHandlerIsLoggedAndTheOtherSideStillHears) {
  SceneObject& gate = Object("Gate", Vec3(0, 0, 0));
  AddBox(gate, Vec3(2, 2, 2), true);
  auto& gateLog = gate.AddComponent<ContactLog>();
  gateLog.onEnter = [](ContactLog&, Collider&) { throw std::runtime_error("bad gate"); };
  SceneObject& runner = Object("Runner", Vec3(0, 0, 0));
  AddBox(runner, Vec3(1, 1, 1));
  auto& runnerLog = runner.AddComponent<ContactLog>();
  PhysicsSteps(1);  // two statics: nothing yet
  EXPECT_TRUE(runnerLog.hits.empty());
  runner.GetTransform().Translate(Vec3(0.1f, 0, 0));
  PhysicsSteps(2);
  EXPECT_EQ(gateLog.hits.size(), 1u);
  EXPECT_EQ(runnerLog.hits.size(), 1u);
  EXPECT_EQ(log.Count(LogLevel::Error, {"OnTriggerEnter", "bad gate"}), 1);
}

// Writes its start and its enters to a shared list, by object name.
class StartProbe : public Component {
 public:
  std::vector<std::string>* events = nullptr;
  void OnStart() override { events->push_back(Owner().Name() + " start"); }
  void OnTriggerEnter(Collider&) override { events->push_back(Owner().Name() + " enter"); }
};

// Spawns, in its first update, a unit that lands on the mine and a bystander beside it.
class UnitSpawner : public Component {
 public:
  std::vector<std::string>* events = nullptr;
  uint64_t* stepsAtSpawn = nullptr;
  void OnUpdate() override {
    if (spawned) return;
    spawned = true;
    SceneObject& unit = CreateObject("Unit");
    unit.AddComponent<BoxCollider>().Size = Vec3(1, 1, 1);
    unit.AddComponent<RigidBody>().IsKinematic = true;
    unit.AddComponent<StartProbe>().events = events;
    SceneObject& bystander = CreateObject("Bystander");
    bystander.GetTransform().SetPosition(Vec3(6, 0, 0));
    bystander.AddComponent<BoxCollider>().Size = Vec3(1, 1, 1);
    bystander.AddComponent<StartProbe>().events = events;
    *stepsAtSpawn = PhysicsWorld::Get(Engine::Current()).Stats().Steps;
  }
  bool spawned = false;
};

// A unit made during an update and touching a mine in the very next physics step has had
// its OnStart before either side hears of the contact; an object the mine's handler finds
// with a sphere query (a blast) has had its OnStart by the time the handler sees it.
TEST_F(ContactEventsTest, ComponentsMadeThisFrameStartBeforePhysicsHandsThemOn) {
  std::vector<std::string> events;
  SceneObject& mine = Object("Mine", Vec3(0, 0, 0));
  AddBox(mine, Vec3(2, 2, 2), true);
  auto& mineLog = mine.AddComponent<ContactLog>();
  uint64_t stepsAtHit = 0;
  mineLog.onEnter = [&](ContactLog&, Collider& other) {
    events.push_back("Mine hears " + other.Owner().Name());
    stepsAtHit = World().Stats().Steps;
    for (Collider* c : Physics::OverlapSphere(Vec3(6, 0, 0), 1))
      events.push_back("Mine finds " + c->Owner().Name());
  };
  uint64_t stepsAtSpawn = 0;
  auto& spawner = CreateObject("Spawner").AddComponent<UnitSpawner>();
  spawner.events = &events;
  spawner.stepsAtSpawn = &stepsAtSpawn;
  for (int i = 0; i < 10 && mineLog.hits.empty(); ++i) engine.Step();

  ASSERT_EQ(mineLog.hits.size(), 1u);
  EXPECT_EQ(stepsAtHit, stepsAtSpawn + 1) << "the contact came in the unit's first step";
  ASSERT_EQ(events.size(), 5u) << ::testing::PrintToString(events);
  EXPECT_EQ(events[0], "Unit start");
  auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e); };
  EXPECT_NE(at("Unit enter"), events.end());
  ASSERT_NE(at("Mine finds Bystander"), events.end());
  EXPECT_LT(at("Mine hears Unit"), at("Bystander start"));
  EXPECT_LT(at("Bystander start"), at("Mine finds Bystander"));
  EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);
}

}  // namespace
}  // namespace fm::test
