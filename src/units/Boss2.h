#pragma once
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/ui/Label.h"
#include "units/BossParts.h"
#include "units/IArmies.h"

namespace fm {

// The rocket boss: takes the rival army's place on a boss level, runs with the player once
// the run has started and launches homing missiles in salvos of three; its launcher flies
// off when it dies.
class Boss2 : public BossUnit<Boss2> {
 public:
  int HP = 0;
  float Speed = 5;
  float FireRate = 1;
  float Timer = 0;
  Template Missile;
  Ref<Label> HPCanvas;
  Ref<SceneObject> RocketLauncher;
  Template EffectDestroyTank;
  std::vector<Ref<Transform>> RockedSpawnPositions;
  bool isFinish = false;
  Ref<IRivalArmy> _BotMilitary;
  Ref<Transform> tr;

  static void Describe(Schema<Boss2>& s);
  void OnStart() override;
  void OnUpdate() override;

  void Fire();
  // The launcher flies off.
  void ThrowParts();
};

}  // namespace fm
