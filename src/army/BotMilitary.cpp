/*
 * Drives the rival army: each frame moves its runner forward and, while Think is on, starts a
 * slide to one of two lanes from time to time. OnCreate builds the unit pool that AddUnits relies
 * on, and OnStart caches the transform that the movement, the grenades and the finish glide use,
 * so both must have run before those. AddUnits hands the pool and EnemyFollowers to StartBatch
 * with Balancer as its callback, and Balancer in turn passes the list to BalanceArmy with the
 * player's count.
 */
#include "army/BotMilitary.h"

#include "army/PlayerMilitary.h"
#include "army/Spawning.h"
#include "units/Combat.h"
#include "units/EnemySoldier.h"
#include "units/Glide.h"
#include "units/Tank.h"

namespace fm {

FM_COMPONENT(BotMilitary);

void BotMilitary::Describe(Schema<BotMilitary>& s) {
  s.Field("FireRate", &BotMilitary::FireRate)
      .Field("MachineGunner", &BotMilitary::MachineGunner)
      .Field("RPGMen", &BotMilitary::RPGMen)
      .Field("Tank", &BotMilitary::Tank)
      .Field("Car", &BotMilitary::Car)
      .Field("Helicopter", &BotMilitary::Helicopter)
      .Field("Grenade", &BotMilitary::Grenade)
      .Field("SpeedZ", &BotMilitary::SpeedZ)
      .Field("SpeedX", &BotMilitary::SpeedX)
      .Field("Think", &BotMilitary::Think)
      .Field("EnemyFollowers", &BotMilitary::EnemyFollowers)
      .Field("FollowerSpawnPoint", &BotMilitary::FollowerSpawnPoint)
      .Field("FollowerAirSpawnPoint", &BotMilitary::FollowerAirSpawnPoint)
      .Field("AirStrike", &BotMilitary::AirStrike)
      .Field("animator", &BotMilitary::animator)
      .Method("Balancer", &BotMilitary::Balancer)
      .Method("AddUnits", &BotMilitary::AddUnits)
      .Method("ThrowGrenade", &BotMilitary::ThrowGrenade)
      .Method("CallAirStrike", &BotMilitary::CallAirStrike)
      .Method("AddMoney", &BotMilitary::AddMoney);
}

void BotMilitary::OnCreate() {
  _BotMilitary = this;
  auto& pool = Owner().AddComponent<PoolUnits>();
  poolUnits = &pool;
  // The pool is added in code, so its templates come from here, and they must be in place before
  // StartPooling.
  pool.MachineGunner = MachineGunner;
  pool.RPGMen = RPGMen;
  pool.StartPooling();
}

void BotMilitary::OnStart() {
  tr = &GetTransform();
}

void BotMilitary::OnUpdate() {
  tr->SetPosition(tr->Position() + Vec3(0, 0, 1) * SpeedZ * Time::Delta());
  if (Think && Time::Now() > checkTimer) {
    float v = Random::Range(0.0f, 1.0f);
    StopRoutine(laneChange_);
    // Draws above 0.55 pick the far lane, about 45% of the time; the draw may name the lane the
    // runner is already in.
    laneChange_ = StartRoutine(MoveX(v > 0.55f ? kFarLane : kNearLane));
    // TimeToCheck is a rate, not a delay: at 0.3 the next decision is due 1 / 0.3, or about 3.3,
    // seconds from now.
    checkTimer = Time::Now() + 1 / TimeToCheck;
  }
}

Routine BotMilitary::MoveX(float PosToMoveX) {
  // The address of SpeedX is passed, not its value, so a change of speed acts on a slide already
  // running.
  return SlideX(tr, PosToMoveX, &SpeedX);
}

Routine BotMilitary::MoveToVector(Ref<Transform> target, Ref<Transform> PosToMove) {
  return Glide(std::move(target), std::move(PosToMove));
}

void BotMilitary::FinishPostion(Ref<Transform> PlayerPos, Ref<Transform> FollowersPos) {
  // Detached before the glides start, so that a moving parent can't carry the spawn point along
  // while it heads for its own place.
  FollowerSpawnPoint->SetParent(nullptr, true);
  StartRoutine(MoveToVector(tr, PlayerPos));
  StartRoutine(MoveToVector(FollowerSpawnPoint, FollowersPos));
}

void BotMilitary::AddUnits(int amount, int index) {
  ArmyStock stock{*poolUnits, Tank, Car, Helicopter, FollowerSpawnPoint, FollowerAirSpawnPoint};
  StartBatch(*this, amount, index, stock, EnemyFollowers, [this] { Balancer(); });
}

void BotMilitary::ThrowGrenade(bool /*isTrigger*/) {
  PlayerMilitary* player = PlayerMilitary::_PlayerMilitary.Get();
  if (!player || player->PlayerFollowers.empty()) return;
  SceneObject* grenade = Instantiate(Grenade, tr->Position(), tr->Rotation());
  Transform* target = PickTarget(player->PlayerFollowers,
                                 ListBound(static_cast<int>(player->PlayerFollowers.size())));
  if (auto* aim = grenade->GetComponent<ITargeted>()) aim->SetTarget(target);
  grenade->SetLayer(LayerByName(names::kRockLayer));
}

void BotMilitary::CallAirStrike(bool /*isTrigger*/) {
  AirStrike->SetTrigger("EnemyStrike");
}

void BotMilitary::AddMoney(int /*Money*/) {}

void BotMilitary::GiveWayToBoss() {
  // From here on CountAnchor answers with the first living unit instead of the runner, or null
  // when there is none.
  gaveWay_ = true;
  SpeedZ = 0;
  if (FollowerSpawnPoint) FollowerSpawnPoint->Owner().SetActive(false);
  if (animator) animator->Owner().SetActive(false);
}

const Transform* BotMilitary::CountAnchor() const {
  if (!gaveWay_) return &GetTransform();
  for (const Ref<Enemy>& unit : EnemyFollowers)
    if (const Enemy* e = unit.Get()) return &e->GetTransform();
  return nullptr;
}

void BotMilitary::Balancer() {
  PlayerMilitary* player = PlayerMilitary::_PlayerMilitary.Get();
  // A missing player counts as an army of 0.
  BalanceArmy<EnemySoldier>(EnemyFollowers,
                            player ? static_cast<int>(player->PlayerFollowers.size()) : 0, 30, 50);
}

}  // namespace fm
