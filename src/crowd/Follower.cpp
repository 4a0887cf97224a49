/*
 * Runs a member of the player's crowd: a spring pull towards its point, with shots and occasional
 * grenades on one timer. Both attacks aim through NearestInRange, so neither happens without a
 * rival within Range, and both end in FaceRivalAndIdle once OnFinis is set. The pause and pull
 * helpers here also serve EnemyFollower. A member that falls in Damage leaves the leader's list at
 * once, while DestroyThis leaves the list to its caller.
 */
#include "crowd/Follower.h"

#include <algorithm>

#include "crowd/BotBrain.h"
#include "crowd/CrowdOps.h"
#include "crowd/EnemyFollower.h"
#include "crowd/Player.h"
#include "platform/physics/Collider.h"
#include "projectiles/Grenade.h"
#include "units/Combat.h"

namespace fm {

namespace {
const MethodName kGunFireMethod("GunFire");
}  // namespace

FM_COMPONENT(Follower);

void Follower::Describe(Schema<Follower>& s) {
  s.Field("Health", &Follower::Health)
      .Field("Bullet", &Follower::Bullet)
      .Field("Grenade", &Follower::Grenade)
      .Field("SpawnPositionBullet", &Follower::SpawnPositionBullet)
      .Field("ReloadTime", &Follower::ReloadTime)
      .Field("timer", &Follower::timer)
      .Field("animator", &Follower::animator)
      .Field("TargetToFollow", &Follower::TargetToFollow)
      .Field("OnFinis", &Follower::OnFinis)
      .Field("Range", &Follower::Range)
      .Method("GunFire", &Follower::GunFire)
      .Method("ThrowGrenade", &Follower::ThrowGrenade)
      .Method("DestroyThis", &Follower::DestroyThis);
}

// reloadTime is a rate, so a larger value means shorter pauses: 2 gives 0.5 to about 0.67 seconds.
// It must be above 0.5 to keep the divisor positive.
float CrowdPause(float reloadTime) {
  return 1 / Random::Range(reloadTime - 0.5f, reloadTime);
}

// The force grows with the distance to the target; with no target none is added.
void PullTowards(RigidBody& rb, const Vec3& from, const Ref<Transform>& target) {
  if (!target) return;
  rb.AddForce(Time::Delta() * Follower::kPull * (target->Position() - from), ForceMode::Force);
}

void Follower::OnStart() {
  tr = &GetTransform();
  rb = GetComponent<RigidBody>();
}

void Follower::OnUpdate() {
  if (rb) PullTowards(*rb, tr->Position(), TargetToFollow);
  if (Time::Now() > timer) {
    Invoke(kGunFireMethod, kShotDelay);
    // A grenade leaves at once, while the shot waits kShotDelay and looks for its target only
    // then.
    if (Random::Range(0.0f, 1.0f) > kGrenadeDraw) ThrowGrenade();
    timer = Time::Now() + CrowdPause(ReloadTime);
  }
}

void Follower::GunFire() {
  EnemyFollower* aim = NearestInRange();
  if (!aim) return;
  if (animator) animator->SetTrigger("shoot");
  if (IShot* shot = MakeShot(Bullet, *SpawnPositionBullet, WeaponClass::LightFire, OnFinis,
                             names::kBulletLayer))
    shot->SetTarget(&aim->GetTransform());
  if (!OnFinis) return;
  // Takes effect at the next CrowdPause; ThrowGrenade leaves the rate alone.
  ReloadTime = kFinishReloadTime;
  FaceRivalAndIdle();
}

void Follower::ThrowGrenade() {
  EnemyFollower* aim = NearestInRange();
  if (!aim) return;
  SceneObject* g =
      Instantiate(Grenade, SpawnPositionBullet->Position(), SpawnPositionBullet->Rotation());
  if (g) {
    g->SetLayer(LayerByName(names::kBulletLayer));
    if (auto* targeted = g->GetComponent<ITargeted>()) targeted->SetTarget(&aim->GetTransform());
  }
  if (!OnFinis) return;
  // The fm:: is needed because the Grenade field hides the class name here.
  if (auto* grenade = g ? g->GetComponent<fm::Grenade>() : nullptr) grenade->OnFinish = true;
  FaceRivalAndIdle();
}

EnemyFollower* Follower::NearestInRange() {
  if (!bot_) bot_ = FindFirst<BotBrain>();  // one rival leader a run: looked up once
  BotBrain* bot = bot_.Get();
  if (!bot) return nullptr;
  EnemyFollower* nearest = FindClosestIn(bot->EnemyFollowers, GetTransform().Position());
  // A rival at exactly Range still counts.
  if (!nearest || Distance(nearest->GetTransform().Position(), GetTransform().Position()) > Range)
    return nullptr;
  return nearest;
}

// The model faces a randomly picked rival, which need not be the one just shot at.
void Follower::FaceRivalAndIdle() {
  BotBrain* bot = FindFirst<BotBrain>();
  EnemyFollower* aim = bot ? FindClosest(bot->EnemyFollowers) : nullptr;
  if (aim && GetTransform().ChildCount() > 0)
    GetTransform().GetChild(0)->LookAt(aim->GetTransform().Position());
  if (animator) animator->SetTrigger("idle");
}

void Follower::Damage(int amount, int /*from*/) {
  if (!crowd::TakeHit(*this, amount)) return;
  if (Player* leader = Player::_player_.Get())
    std::erase_if(leader->followers, [&](const Ref<Follower>& f) { return f.Get() == this; });
  // Also marks the member as destroying, which TakeHit checks so that a later hit does not count
  // as another kill.
  Destroy(this);
}

void Follower::DestroyThis() {
  Destroy(&Owner(), kBodyDelay);
}

EnemyFollower* Follower::FindClosest(const std::vector<Ref<EnemyFollower>>& all) {
  return crowd::PickAny(all);
}

}  // namespace fm
