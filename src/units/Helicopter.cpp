#include "units/Helicopter.h"

#include "camera/FollowTarget.h"
#include "camera/RotateObject.h"
#include "platform/physics/RigidBody.h"
#include "units/IArmies.h"

namespace fm {

FM_COMPONENT(Helicopter);

void Helicopter::Describe(Schema<Helicopter>& s) {
  DescribeVehicle(s);
  s.Field("EffectDestroy", &Helicopter::EffectDestroy)
      .Field("Bullet", &Helicopter::Bullet)
      .Field("BulletSpawnPos1", &Helicopter::BulletSpawnPos1)
      .Field("BulletSpawnPos2", &Helicopter::BulletSpawnPos2);
  DescribeCalls(s);
}

void Helicopter::OnLateUpdate() {
  if (!tr || OpposingEmpty()) return;
  if (Transform* nearest = NearestOpposing()) LookAtSlerp(*nearest);
}

void Helicopter::LookAtSlerp(const Transform& target) {
  LookAtSlerpBy(*tr, target, kTurnRate);
}

void Helicopter::Fire() {
  if (OpposingEmpty()) return;
  _PlayerMilitary->PlayRocketLaunch();
  FinishShot();
  if (Transform* aim = PickOpposing()) LookAtSlerp(*aim);
  ShootFrom(Bullet, *BulletSpawnPos1);
  ShootFrom(Bullet, *BulletSpawnPos2);
}

void Helicopter::Wreck() {
  // Its collider stays on, so the wreck lands; the body goes back to physics at once.
  if (RigidBody* b = rb.Get()) {
    b->IsKinematic = true;
    b->IsKinematic = false;
    // Gravity brings it down; the follow spring would hold it at its gathering point.
    b->UseGravity = true;
  }
  if (auto* follow = GetComponent<FollowTarget>()) Destroy(follow);
}

void Helicopter::ThrowPart() {
  auto& spin = Owner().AddComponent<RotateObject>();
  spin.speed = kWreckSpin;
  spin.SpaceWorld = true;
  spin.eulersDirection = Vec3(0, -1, 0);
}

}  // namespace fm
