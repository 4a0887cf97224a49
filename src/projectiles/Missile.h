#pragma once
#include "platform/core/ComponentApi.h"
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
  // Degrees a frame at 60 frames a second: the turn is RotateSpeed x 60 degrees a second of
  // game time, taken in the physics steps, so the path is the same at any frame rate.
  float RotateSpeed = 1;
  Template Explosioneffect;
  bool Chase = false;
  // Seconds until a missile that met nothing goes (it circles its target otherwise).
  float Lifetime = 10;

  static constexpr float kBlastRadius = 2;
  static constexpr float kPush = 2000;
  static constexpr float kPushRadius = 3.5f;
  static constexpr float kEffectLife = 2;
  static constexpr float kReferenceFrame = 1.0f / 60;  // the frame RotateSpeed is given for

  static void Describe(Schema<Missile>& s);
  void OnStart() override;
  void OnFixedUpdate() override;
  void OnCollisionEnter(const Collision& collision) override;
  void StartChasing();
  void AreaDamageEnemies(Vec3 location, float radius);
};

}  // namespace fm
