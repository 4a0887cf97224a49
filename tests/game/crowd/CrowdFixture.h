#pragma once
// A headless track for the crowd ruleset: the real crowd templates, a ground, the player's
// leader and the rival bot, each with a spawn point, and the trace recorded.
#include <string>

#include "crowd/BotBrain.h"
#include "crowd/Gate.h"
#include "crowd/Player.h"
#include "platform/physics/BoxCollider.h"
#include "platform/script/TraceWriter.h"
#include "support/EngineFixture.h"

namespace fm::test {

class CrowdTrack : public EngineTest {
 protected:
  CrowdTrack();
  ~CrowdTrack() override;

  // A gate at `at`, its fields set before it starts as content would.
  Gate& MakeGate(const std::string& name, Vec3 at, int number, const std::string& ops,
                 bool enemyLane);
  // What a gate does when a leader's collider walks into it.
  void Enter(Gate& gate, bool bot) { gate.OnTriggerEnter(bot ? *botCollider : *playerCollider); }
  int Crowd(bool bot) const {
    return static_cast<int>(bot ? brain->EnemyFollowers.size() : player->followers.size());
  }
  IPlayer& Leader(bool bot) { return bot ? static_cast<IPlayer&>(*brain) : *player; }
  Template Load(const std::string& name) { return engine.GetContent().GetTemplate(name); }
  // Trace events `ev` having every given field.
  int Events(std::string_view ev, const Value::Object& fields = {}) const;

  TraceWriter trace;
  Player* player;
  BotBrain* brain;
  BoxCollider* playerCollider;
  BoxCollider* botCollider;
  Transform* playerSpawn;
  Transform* botSpawn;
};

}  // namespace fm::test
