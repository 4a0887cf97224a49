#pragma once
#include "platform/anim/Animator.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/ComponentApi.h"
#include "platform/ui/Label.h"

namespace fm {

// A unit gate: gives its units to whichever army's runner passes through first and closes
// its pair; PassSound plays when the player's runner takes it. IsEnemy only chooses the look.
class GateMilitary : public Component {
 public:
  Ref<GateMilitary> nearestGate;
  bool IsEnemy = false;
  Ref<Label> GateCanvasNumber;
  int Number = 0;
  bool MachineGun_1 = false, RPG_2 = false, Tank_3 = false, Car_4 = false, Helicopter_5 = false;
  Ref<SceneObject> PlayerBackSprite, EnemyBackSprite;
  Ref<SceneObject> MachineGunImage, RPGImage, TankImage, CarImage, Helicopter;
  Ref<SceneObject> EnemyMachineGun, EnemyRPG, EnemyTank, EnemyCar, EnemyHelicopter;
  Ref<Animator> animator;
  int RandomNumber = 0;
  AudioClip PassSound;

  static constexpr float kPairMinDistance = 2.5f;
  // Units one gate may give: far beyond the pools of 230, and clear of int overflow.
  static constexpr int kMaxNumber = 1000;

  static void Describe(Schema<GateMilitary>& s);
  void OnStart() override;
  void OnTriggerEnter(Collider& other) override;

  // The nearest gate more than 2.5 m away, earlier ones winning ties; null if none.
  GateMilitary* FindnearestGate(const std::vector<GateMilitary*>& gates) const;
  // The unit-type index of the first flag set, 0 when none is.
  int Kind() const;

 private:
  void SetLook();
  // A runner that leaves the volume and comes back must not take the gate twice.
  bool taken_ = false;
};

}  // namespace fm
