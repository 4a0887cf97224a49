/*
 * Pulls a crowd member towards its spawn point and throws things on a timer. OnUpdate schedules
 * GunFire by name and picks the next pause; GunFire throws, and once OnFinish is set also changes
 * the reload rate and turns the model. Damage and DestroyThis are two separate ways out: the first
 * takes a fallen member off the bot's list itself, the second leaves the list to its caller.
 */
#include "crowd/EnemyFollower.h"

#include <algorithm>

#include "crowd/BotBrain.h"
#include "crowd/CrowdOps.h"
#include "crowd/Follower.h"
#include "crowd/Player.h"
#include "crowd/Rock.h"
#include "platform/physics/Collider.h"
#include "units/Combat.h"

namespace fm {

namespace {
const MethodName kGunFireMethod("GunFire");
}  // namespace

FM_COMPONENT(EnemyFollower);

void EnemyFollower::Describe(Schema<EnemyFollower>& s) {
  s.Field("Health", &EnemyFollower::Health)
      .Field("Bullet", &EnemyFollower::Bullet)
      .Field("Stick", &EnemyFollower::Stick)
      .Field("RandomStuff", &EnemyFollower::RandomStuff)
      .Field("SpawnPositionBullet", &EnemyFollower::SpawnPositionBullet)
      .Field("ReloadTime", &EnemyFollower::ReloadTime)
      .Field("timer", &EnemyFollower::timer)
      .Field("TargetToFollow", &EnemyFollower::TargetToFollow)
      .Field("OnFinish", &EnemyFollower::OnFinish)
      .Field("animator", &EnemyFollower::animator)
      .Field("botBrain", &EnemyFollower::botBrain)
      .Method("GunFire", &EnemyFollower::GunFire)
      .Method("DestroyThis", &EnemyFollower::DestroyThis);
}

void EnemyFollower::OnStart() {
  botBrain = FindFirst<BotBrain>();
  tr = &GetTransform();
  rb = GetComponent<RigidBody>();
}

void EnemyFollower::OnUpdate() {
  if (rb) PullTowards(*rb, tr->Position(), TargetToFollow);
  if (Time::Now() > timer) {
    Invoke(kGunFireMethod, kThrowDelay);
    timer = Time::Now() + CrowdPause(ReloadTime);
  }
}

void EnemyFollower::GunFire() {
  if (!FindFirst<Follower>()) return;
  if (animator) animator->SetTrigger("throw");
  if (RandomStuff.empty()) return;
  const Template& stuff =
      RandomStuff[static_cast<std::size_t>(Random::Range(0, static_cast<int>(RandomStuff.size())))];
  SceneObject* thrown =
      Instantiate(stuff, SpawnPositionBullet->Position(), SpawnPositionBullet->Rotation());
  if (thrown) thrown->SetLayer(LayerByName(names::kRockLayer));
  if (!OnFinish) return;
  // Used from the next CrowdPause on: a rate of 2 gives pauses of 1 / 2 to 1 / 1.5, about 0.5 to
  // 0.67 seconds.
  ReloadTime = kFinishReloadTime;
  if (Rock* rock = thrown ? thrown->GetComponent<Rock>() : nullptr) rock->OnFinish = true;
  Player* leader = Player::_player_.Get();
  Follower* aim = leader ? FindClosest(leader->followers) : nullptr;
  // Only the first child turns; the member's own transform keeps its rotation.
  if (aim && GetTransform().ChildCount() > 0)
    GetTransform().GetChild(0)->LookAt(aim->GetTransform().Position());
  if (animator) animator->SetTrigger("idle");
}

void EnemyFollower::Damage(int amount, int /*from*/) {
  if (!crowd::TakeHit(*this, amount)) return;
  BotBrain* bot = botBrain ? botBrain.Get() : FindFirst<BotBrain>();
  // CrowdRun::Clash hits the last entry each time and relies on this erase to bring up the next
  // one.
  if (bot)
    std::erase_if(bot->EnemyFollowers,
                  [&](const Ref<EnemyFollower>& f) { return f.Get() == this; });
  // Ends this component only; DestroyThis is what removes the whole object.
  Destroy(this);
}

// Picks at random, without comparing distances; null for an empty list.
Follower* EnemyFollower::FindClosest(const std::vector<Ref<Follower>>& all) {
  return crowd::PickAny(all);
}

void EnemyFollower::DestroyThis() {
  Destroy(&Owner(), kBodyDelay);
}

}  // namespace fm
