#pragma once
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/physics/RigidBody.h"

namespace fm {

class Follower;

// A throwable of the rival crowd: lobbed with a spin at a random player follower, 5 m ahead
// of it while running; deals a fixed 20 to the first damageable thing it hits, rolls on
// after anything else, and is gone after 3 s.
class Rock : public Component {
 public:
  Ref<Transform> Target;
  int from = 0;
  bool OnFinish = false;
  Ref<RigidBody> rb;
  Ref<Transform> tr;
  Vec3 torque{0};

  static constexpr int kDamage = 20;
  static constexpr int kSpin = 200;  // torque components drawn from [-200, 200)
  static constexpr float kUpForce = 250;
  static constexpr float kThrowFactor = 50;
  static constexpr float kLead = 5;
  static constexpr float kLifetime = 3;

  static void Describe(Schema<Rock>& s);
  void OnCreate() override;
  void OnStart() override;
  void OnCollisionEnter(const Collision& collision) override;
  Follower* FindClosest(const std::vector<Follower*>& all);
};

}  // namespace fm
