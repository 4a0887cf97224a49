#pragma once
#include "platform/core/ComponentApi.h"
#include "platform/ui/Label.h"
#include "units/BossParts.h"
#include "units/IArmies.h"

namespace fm {

// The twin-turret boss: takes the rival army's place on a boss level, runs with the player
// once the run has started, turns both turrets toward the player's army and fires rockets
// in pairs; its turrets fly off when it dies.
class Boss : public BossUnit<Boss> {
 public:
  int HP = 0;
  float SpeedZ = 5;
  Ref<Label> HPCanvas;
  Ref<Transform> Tower1;
  Ref<Transform> Gun1;  // not used
  Ref<Transform> BulletSpawnPos1;
  Ref<Transform> Tower2;
  Ref<Transform> Gun2;  // not used
  Ref<Transform> BulletSpawnPos2;
  Template Bullet;
  Template EffectDestroyTank;
  bool isFinish = false;
  float FireRate = 0;
  float timer = 0;
  Ref<IRivalArmy> _BotMilitary;
  Ref<Transform> tr;

  static constexpr float kTurnRate = 2;
  static constexpr float kFinishRate = 2;
  static constexpr float kMaxFireDelay = 1;

  static void Describe(Schema<Boss>& s);
  void OnStart() override;
  void OnUpdate() override;
  void OnLateUpdate() override;

  void Fire();
  void LookAtSlerp(const Transform& target, Transform& tower);
  // Both turrets fly off and are forgotten.
  void ThrowParts();
};

}  // namespace fm
