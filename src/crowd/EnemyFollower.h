#pragma once
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/core/ComponentApi.h"
#include "platform/physics/RigidBody.h"
#include "units/Combat.h"
#include "units/IDamageble.h"

namespace fm {

class BotBrain;
class Follower;

// A member of the rival's crowd: pulled towards the bot's spawn point, throws a random
// throwable at the player's crowd on a randomised timer while that crowd exists.
class EnemyFollower : public Component, public IDamageble {
 public:
  static constexpr Side kSide = Side::Rival;
  int Health = 100;
  Template Bullet;
  Ref<SceneObject> Stick;
  std::vector<Template> RandomStuff;
  Ref<Transform> SpawnPositionBullet;
  float ReloadTime = 0;
  float timer = 0;
  Ref<Transform> TargetToFollow;
  bool OnFinish = false;
  Ref<Animator> animator;
  Ref<BotBrain> botBrain;
  Ref<Transform> tr;
  Ref<RigidBody> rb;

  static constexpr float kThrowDelay = 0.11f;
  static constexpr float kFinishReloadTime = 2;
  static constexpr float kBodyDelay = 0.2f;

  static void Describe(Schema<EnemyFollower>& s);
  void OnStart() override;
  void OnUpdate() override;

  void GunFire();
  void Damage(int amount, int from) override;
  Follower* FindClosest(const std::vector<Ref<Follower>>& all);
  void DestroyThis();
};

}  // namespace fm
