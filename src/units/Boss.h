#pragma once
#include "army/BotMilitary.h"
#include "platform/core/Engine.h"
#include "platform/ui/Label.h"
#include "units/IArmyUnit.h"
#include "units/IDamageble.h"

namespace fm {

// The twin-turret boss: takes the rival army's place on a boss level, runs with the player
// once the run has started, turns both turrets toward the player's army and fires rockets
// in pairs; its turrets fly off when it dies.
class Boss : public Component, public IDamageble, public IArmyUnit {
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
  Ref<BotMilitary> _BotMilitary;
  Ref<Transform> tr;

  static constexpr float kTurnRate = 2;
  static constexpr float kFinishRate = 2;
  static constexpr float kMaxFireDelay = 1;

  static void Describe(Schema<Boss>& s);
  void OnStart() override;
  void OnUpdate() override;
  void OnLateUpdate() override;

  void Damage(int amount, int from) override;
  void OnFinish(bool isFinish) override;
  void SetHP(int HP) override;
  void Fire();
  Routine MoveToVector(Ref<Transform> target, Ref<Transform> PosToMove);
  void LookAtSlerp(const Transform& target, Transform& tower);

 private:
  void Death();
};

}  // namespace fm
