/*
 * Builds the world the crowd tests run in and the helpers they act through. The constructor lays a
 * ground and sets up both leaders, each with a collider and a child spawn point at local z -2.
 * Tests then add gates, drive the leaders, and read the outcome from the crowd lists or the
 * recorded trace. The engine holds a pointer to that trace from setup until the destructor clears
 * it.
 */
#include "game/crowd/CrowdFixture.h"

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/physics/RigidBody.h"
#include "platform/ui/Label.h"
#include "support/TraceEvents.h"

namespace fm::test {

CrowdTrack::CrowdTrack() {
  engine.GetContent().SetRoot(DefaultContentDir());
  AddUiAndServices(engine);
  engine.SetTrace(&trace);
  auto& ground = CreateObject("Ground");
  ground.SetTag("Ground");
  ground.GetTransform().SetPosition(Vec3(0, -0.5f, 0));
  ground.GetTransform().SetLocalScale(Vec3(200, 1, 400));
  ground.AddComponent<BoxCollider>();

  auto& p = CreateObject("Leader");
  playerCollider = &p.AddComponent<BoxCollider>();
  playerCollider->IsTrigger = false;
  playerSpawn = &CreateObject("Spawn", &p.GetTransform()).GetTransform();
  playerSpawn->SetLocalPosition(Vec3(0, 0, -2));
  player = &p.AddComponent<Player>();
  player->Follower = Load("crowd/Follower");
  player->FollowerSpawnPoint = playerSpawn;

  auto& b = CreateObject("Bot");
  b.GetTransform().SetPosition(Vec3(-8, 0, 0));
  botCollider = &b.AddComponent<BoxCollider>();
  botSpawn = &CreateObject("BotSpawn", &b.GetTransform()).GetTransform();
  botSpawn->SetLocalPosition(Vec3(0, 0, -2));
  brain = &b.AddComponent<BotBrain>();
  brain->Follower = Load("crowd/EnemyFollower");
  brain->FollowerSpawnPoint = botSpawn;
  // With no speed and no thinking the bot stays put until a test or a run sets it going.
  brain->SpeedZ = 0;
  brain->Think = false;
}

// The trace belongs to this class and is destroyed before the base that holds the engine, so the
// engine has to let go of it here.
CrowdTrack::~CrowdTrack() {
  engine.SetTrace(nullptr);
}

Gate& CrowdTrack::MakeGate(const std::string& name, Vec3 at, int number, const std::string& ops,
                           bool enemyLane) {
  auto& o = CreateObject(name);
  o.GetTransform().SetPosition(at);
  auto& box = o.AddComponent<BoxCollider>();
  box.IsTrigger = true;
  auto& label = CreateObject(name + "Label", &o.GetTransform()).AddComponent<Label>();
  label.SetText("kept");
  auto& g = o.AddComponent<Gate>();
  g.GateCanvas = &label;
  g.Number = number;
  // Each sign is looked up on its own, so "+/" sets two flags and an empty string sets none.
  g.isPlus = ops.find('+') != std::string::npos;
  g.isMinus = ops.find('-') != std::string::npos;
  g.isMultiply = ops.find('x') != std::string::npos;
  g.isDivide = ops.find('/') != std::string::npos;
  g.isEnemyGate = enemyLane;
  return g;
}

int CrowdTrack::Events(std::string_view ev, const Value::Object& fields) const {
  return CountEvents(trace.Text(), ev, fields);
}

}  // namespace fm::test
