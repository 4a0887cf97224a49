/*
 * Drives the missile boss: once the run has started it moves along z until isFinish and fires
 * salvos of three, each missile from a randomly chosen spawn position. Fire hands over no target;
 * it only places and turns the missile.
 */
#include "units/Boss2.h"

#include "units/BossParts.h"
#include "units/IArmies.h"
#include "units/IRunState.h"

namespace fm {

namespace {
// Must match the name registered in Describe.
const MethodName kFireMethod("Fire");
}  // namespace

FM_COMPONENT(Boss2);

void Boss2::Describe(Schema<Boss2>& s) {
  s.Field("HP", &Boss2::HP)
      .Check(InRange(0, kMaxHitPoints))
      .Field("Speed", &Boss2::Speed)
      .Field("FireRate", &Boss2::FireRate)
      .Field("Timer", &Boss2::Timer)
      .Field("Missile", &Boss2::Missile)
      .Field("HPCanvas", &Boss2::HPCanvas)
      .Field("RocketLauncher", &Boss2::RocketLauncher)
      .Field("EffectDestroyTank", &Boss2::EffectDestroyTank)
      .Field("RockedSpawnPositions", &Boss2::RockedSpawnPositions)
      .Field("isFinish", &Boss2::isFinish)
      .Method("Fire", &Boss2::Fire)
      .Method("OnFinish", &Boss2::OnFinish)
      .Method("SetHP", &Boss2::SetHP)
      .Method("Damage", &Boss2::Damage);
}

void Boss2::OnStart() {
  StartBoss(Speed);
}

void Boss2::OnUpdate() {
  const IRunState* run = FindFirst<IRunState>();
  if (!run || !run->RunStarted()) return;
  if (!isFinish) tr->SetPosition(tr->Position() + Vec3(0, 0, 1) * Speed * Time::Delta());
  if (Time::Now() > Timer) {
    // A salvo of three: one now, two later (cancelled if the boss dies first).
    Fire();
    Invoke(kFireMethod, Random::Range(0.2f, 0.5f));
    Invoke(kFireMethod, Random::Range(0.5f, 1.5f));
    // At FireRate 0.5 the next salvo starts after 2 s, past the last delayed shot at 1.5 s; above
    // about 0.67 salvos can overlap.
    Timer = static_cast<float>(Time::Now()) + 1 / FireRate;
  }
}

void Boss2::Fire() {
  if (IPlayerArmy* player = FindFirst<IPlayerArmy>()) player->PlayRocketLaunch();
  if (RockedSpawnPositions.empty()) return;
  // The upper end must be exclusive, as size() is no valid index.
  const int i = Random::Range(0, static_cast<int>(RockedSpawnPositions.size()));
  // An unset position skips the missile, though the launch sound has already played.
  if (Transform* at = RockedSpawnPositions[static_cast<std::size_t>(i)].Get())
    Instantiate(Missile, at->Position(), at->Rotation());
}

void Boss2::ThrowParts() {
  if (SceneObject* launcher = RocketLauncher.Get()) boss::ThrowOff(*launcher);
}

}  // namespace fm
