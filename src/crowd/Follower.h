#pragma once
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/core/ComponentApi.h"
#include "platform/physics/RigidBody.h"
#include "units/Combat.h"
#include "units/IDamageble.h"

namespace fm {

class BotBrain;
class EnemyFollower;

// A member of the player's crowd: pulled towards its leader's spawn point, fires on a
// randomised timer at the nearest rival follower within Range and now and then throws a
// grenade at it; with nobody in range it holds its fire.
class Follower : public Component, public IDamageble {
 public:
  static constexpr Side kSide = Side::Player;
  int Health = 100;
  Template Bullet;
  Template Grenade;
  Ref<Transform> SpawnPositionBullet;
  float ReloadTime =
      0;  // a rate: the pause is 1 / a number drawn in [ReloadTime - 0.5, ReloadTime]
  float timer = 0;
  Ref<Animator> animator;
  Ref<Transform> TargetToFollow;
  bool OnFinis = false;
  float Range = 9;  // metres: the farthest rival follower it fires or throws at
  Ref<Transform> tr;
  Ref<RigidBody> rb;

  static constexpr float kPull = 1500;
  static constexpr float kShotDelay = 0.03f;
  static constexpr float kGrenadeDraw = 0.97f;  // a throw when the draw lies above this
  static constexpr float kFinishReloadTime = 2;
  static constexpr float kBodyDelay = 0.2f;

  static void Describe(Schema<Follower>& s);
  void OnStart() override;
  void OnUpdate() override;

  void ThrowGrenade();
  void GunFire();
  void Damage(int amount, int from) override;
  void DestroyThis();
  EnemyFollower* FindClosest(const std::vector<Ref<EnemyFollower>>& all);
  // The nearest living rival follower within Range; null when there is none.
  EnemyFollower* NearestInRange();

 private:
  void FaceRivalAndIdle();
  Ref<BotBrain> bot_;
};

// The pause draw both crowds use: 1 / r with r uniform in [reloadTime - 0.5, reloadTime].
float CrowdPause(float reloadTime);
// The spring both crowds' members follow with.
void PullTowards(RigidBody& rb, const Vec3& from, const Ref<Transform>& target);

}  // namespace fm
