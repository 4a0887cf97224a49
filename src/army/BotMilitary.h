#pragma once
#include <vector>

#include "army/PoolUnits.h"
#include "platform/anim/Animator.h"
#include "platform/core/ComponentApi.h"
#include "units/IArmies.h"
#include "units/IArmySize.h"
#include "units/IPlayerMIlitary.h"
#include "units/SideMarker.h"

namespace fm {

// The rival army's controller, on the rival's runner: runs forward at the player's speed,
// slides at random between its two lanes, and grows its army from the gates it runs through.
class BotMilitary : public Component, public IPlayerMIlitary, public IRivalArmy, public IArmySize {
 public:
  static inline Ref<BotMilitary> _BotMilitary;

  float FireRate = 0;
  Template MachineGunner, RPGMen, Tank, Car, Helicopter, Grenade;
  float SpeedZ = 3;
  float SpeedX = 3;  // a lane change lasts 1 / SpeedX seconds
  bool Think = true;
  float checkTimer = 0;
  float TimeToCheck = 0.3f;  // lane decisions per second
  float timer = 0;
  std::vector<Ref<Enemy>> EnemyFollowers;
  Ref<Transform> FollowerSpawnPoint;
  Ref<Transform> FollowerAirSpawnPoint;
  Ref<Animator> AirStrike;
  Ref<Transform> tr;
  Ref<Animator> animator;
  Ref<PoolUnits> poolUnits;

  static constexpr float kFarLane = -9.75f;
  static constexpr float kNearLane = -6.73f;

  static void Describe(Schema<BotMilitary>& s);
  void OnCreate() override;
  void OnStart() override;
  void OnUpdate() override;

  Routine MoveX(float PosToMoveX);
  Routine MoveToVector(Ref<Transform> target, Ref<Transform> PosToMove);
  void FinishPostion(Ref<Transform> PlayerPos, Ref<Transform> FollowersPos);

  void AddUnits(int amount, int index) override;
  void ThrowGrenade(bool isTrigger) override;
  void CallAirStrike(bool isTrigger) override;
  void AddMoney(int Money) override;
  void Balancer();

  std::vector<Ref<Enemy>>& Followers() override { return EnemyFollowers; }
  NearestCache<Enemy>& FollowerPlaces() override { return followerPlaces_; }
  void GiveWayToBoss() override;

  int ArmySize() const override { return static_cast<int>(EnemyFollowers.size()); }
  bool RivalSide() const override { return true; }
  // The runner; once a boss has taken its place, the boss (the army's first unit).
  const Transform* CountAnchor() const override;
  bool AnchorIsStandIn() const override { return gaveWay_; }

 private:
  // The running lane change: a new decision replaces it, so slides never pile up (a boss
  // level stops the rival with SpeedX 0, and its slides would never end).
  uint64_t laneChange_ = 0;
  bool gaveWay_ = false;
  NearestCache<Enemy> followerPlaces_;
};

}  // namespace fm
