/*
 * Drives the twin-turret boss. Once the run has started, OnUpdate moves it along z and schedules
 * volleys; OnLateUpdate keeps both turrets turning toward the nearest follower, and the delayed
 * Fire shoots a pair of rockets. Setup, HP and the finish come from the BossUnit base, entered
 * through StartBoss.
 */
#include "units/Boss.h"

#include "units/BossParts.h"
#include "units/Combat.h"
#include "units/IArmies.h"
#include "units/IDamageble.h"
#include "units/IRunState.h"

namespace fm {

namespace {
// Must match the name registered in Describe.
const MethodName kFireMethod("Fire");
}  // namespace

FM_COMPONENT(Boss);

void Boss::Describe(Schema<Boss>& s) {
  s.Field("HP", &Boss::HP)
      .Check(InRange(0, kMaxHitPoints))
      .Field("SpeedZ", &Boss::SpeedZ)
      .Field("HPCanvas", &Boss::HPCanvas)
      .Field("Tower1", &Boss::Tower1)
      .Field("Gun1", &Boss::Gun1)
      .Field("BulletSpawnPos1", &Boss::BulletSpawnPos1)
      .Field("Tower2", &Boss::Tower2)
      .Field("Gun2", &Boss::Gun2)
      .Field("BulletSpawnPos2", &Boss::BulletSpawnPos2)
      .Field("Bullet", &Boss::Bullet)
      .Field("EffectDestroyTank", &Boss::EffectDestroyTank)
      .Field("isFinish", &Boss::isFinish)
      .Field("FireRate", &Boss::FireRate)
      .Field("timer", &Boss::timer)
      .Method("Fire", &Boss::Fire)
      .Method("OnFinish", &Boss::OnFinish)
      .Method("SetHP", &Boss::SetHP)
      .Method("Damage", &Boss::Damage);
}

void Boss::OnStart() {
  StartBoss(SpeedZ);
}

void Boss::OnUpdate() {
  const IRunState* run = FindFirst<IRunState>();
  if (!run || !run->RunStarted()) return;
  if (!isFinish) tr->SetPosition(tr->Position() + Vec3(0, 0, 1) * SpeedZ * Time::Delta());
  if (Time::Now() > timer) {
    // The random delay makes the rhythm uneven: at FireRate 0.5 volleys are scheduled 2 s apart
    // but fall 1 to 3 s apart.
    Invoke(kFireMethod, Random::Range(0.0f, kMaxFireDelay));
    // FireRate must be above 0: at 0 the division gives infinity and no further volley is
    // scheduled.
    timer = static_cast<float>(Time::Now()) + 1 / FireRate;
  }
}

void Boss::OnLateUpdate() {
  IPlayerArmy* player = FindFirst<IPlayerArmy>();
  if (!player || player->Followers().empty() || !Tower1 || !Tower2) return;
  Ally* nearest = player->FollowerPlaces().Closest(player->Followers(), GetTransform().Position());
  if (!nearest) return;
  LookAtSlerp(nearest->GetTransform(), *Tower1);
  LookAtSlerp(nearest->GetTransform(), *Tower2);
}

void Boss::LookAtSlerp(const Transform& target, Transform& tower) {
  Quat look = LookRotation(target.Position() - tower.Position());
  // Closes a share of the remaining angle, 2 x 0.02 = 4 % in a frame of 0.02 s, so the turn slows
  // as it nears the target.
  tower.SetRotation(Slerp(tower.Rotation(), look, kTurnRate * Time::Delta()));
}

void Boss::Fire() {
  IPlayerArmy* player = FindFirst<IPlayerArmy>();
  // Checked again because the army may have gone or emptied during the delay.
  if (!player || player->Followers().empty()) return;
  player->PlayTankShotSound();
  // Counts from the next time OnUpdate sets timer: a pair every 0.5 s.
  if (isFinish) FireRate = kFinishRate;
  const auto& list = player->Followers();
  const int bound = ListBound(static_cast<int>(list.size()));
  if (Transform* aim = PickTarget(list, bound); aim && Tower1) LookAtSlerp(*aim, *Tower1);
  if (Transform* aim = PickTarget(list, bound); aim && Tower2) LookAtSlerp(*aim, *Tower2);
  IShot* first =
      MakeShot(Bullet, *BulletSpawnPos1, WeaponClass::HeavyFire, false, names::kRockLayer);
  IShot* second =
      MakeShot(Bullet, *BulletSpawnPos2, WeaponClass::HeavyFire, false, names::kRockLayer);
  // Picked apart from the turning above, so nothing ties a rocket's target to the follower its
  // turret turned to.
  Transform* t1 = PickTarget(list, bound);
  Transform* t2 = PickTarget(list, bound);
  if (first) first->SetTarget(t1);
  if (second) second->SetTarget(t2);
}

void Boss::ThrowParts() {
  for (Ref<Transform>* tower : {&Tower1, &Tower2})
    if (Transform* t = tower->Get()) boss::ThrowOff(t->Owner());
  // Forgotten so that OnLateUpdate and Fire stop turning turrets that are now loose parts.
  Tower1.Reset();
  Tower2.Reset();
}

}  // namespace fm
