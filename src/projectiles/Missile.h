#pragma once
#include "platform/core/Engine.h"
#include "platform/physics/RigidBody.h"

namespace fm {

// The rocket boss's homing missile: climbs away to a first way point for 1 s, then homes on
// the player army's gathering point, and explodes only on the ground or a player-side unit.
class Missile : public Component {
 public:
  int Damage = 5;
  Ref<Transform> Target;
  Vec3 PosToMove{0, 0, 0};
  Ref<Transform> tr;
  Ref<RigidBody> rb;
  float speed = 10;
  float RotateSpeed = 1;  // degrees per frame, not scaled by frame time
  Template Explosioneffect;
  bool Chase = false;

  static constexpr float kBlastRadius = 2;
  static constexpr float kPush = 2000;
  static constexpr float kPushRadius = 3.5f;
  static constexpr float kEffectLife = 2;

  static void Describe(Schema<Missile>& s);
  void OnStart() override;
  void OnUpdate() override;
  void OnCollisionEnter(const Collision& collision) override;
  void StartChasing();
  void AreaDamageEnemies(Vec3 location, float radius);
};

}  // namespace fm
