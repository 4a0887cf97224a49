#pragma once
#include <vector>

#include "army/AirStrike.h"
#include "army/IStocks.h"
#include "army/PlayerMove.h"
#include "army/PoolUnits.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/ComponentApi.h"
#include "platform/services/Haptics.h"
#include "units/IArmies.h"
#include "units/IArmySize.h"
#include "units/IPlayerMIlitary.h"
#include "units/SideMarker.h"

namespace fm {

class BotMilitary;

// The player army's controller, on the runner: grows the army from gates, tops up health
// when the army is behind, plays every combat sound and asks for haptic feedback.
class PlayerMilitary : public Component,
                       public IPlayerMIlitary,
                       public IPlayerArmy,
                       public IArmySize {
 public:
  static inline Ref<PlayerMilitary> _PlayerMilitary;

  Ref<PoolUnits> poolUnits;
  Ref<PlayerMove> playerMove;
  Ref<AudioSource> audioSource;
  AudioClip GunShot, TankShot, Explosion, GrenadeExplosion, RocketLaunch;
  AudioClip UnitHit, UnitDeath;  // optional: without one that sound is not played
  float FireRate = 0;
  float timer = 0;
  float GunShotTimer = 0;  // game seconds since the last throttled shot sound
  Template MachineGunner, RPGMen, Tank, Grenade;
  int GrenadeDamage = 0;
  float GrenadeReloading = 0;
  float GrenadeTimer = 0;
  Template Car, Helicopter;
  Ref<Transform> FollowerSpawnPoint;
  Ref<Transform> FollowerAirSpawnPoint;
  Ref<Animator> AirStrikeAnimator;
  Ref<AirStrike> _AirStrike;
  float AirStrikeReloading = 3;
  float AirStrikeTimer = 0;
  std::vector<Ref<Ally>> PlayerFollowers;
  Ref<BotMilitary> _BotMilitary;
  bool VibrationState = false;
  Ref<IStocks> ui;

  static constexpr float kShotSoundGap = 0.1f;

  static void Describe(Schema<PlayerMilitary>& s);
  void OnCreate() override;
  void OnStart() override;
  void OnUpdate() override;
  void OnLateUpdate() override;

  void AddUnits(int amount, int index) override;
  // From the stock (false: reload and stock checked, one spent) or free from a pickup (true).
  void ThrowGrenade(bool isTrigger) override;
  void CallAirStrike(bool isTrigger) override;
  // The shop's buy-one operations.
  void AddGrenade();
  void AddAirStrike();
  // Money picked up on the track goes to the economy.
  void AddMoney(int Money) override;
  void Balancer();
  void ChangeUnits(Template tank, Template helicopter);
  void Vibrate(HapticPattern pattern) override;

  void PlayaudioGunShot() override;
  void PlayTankShotSound() override;
  void PlayRocketLaunch() override;
  void PlayExplosionSound() override;
  void PlayGrenadeExplosion() override;
  void PlayUnitHit() override;
  void PlayUnitDeath() override;

  std::vector<Ref<Ally>>& Followers() override { return PlayerFollowers; }
  NearestCache<Ally>& FollowerPlaces() override { return followerPlaces_; }
  const Ref<Transform>& GatheringPoint() const override { return FollowerSpawnPoint; }

  int ArmySize() const override { return static_cast<int>(PlayerFollowers.size()); }
  bool RivalSide() const override { return false; }
  const Transform* CountAnchor() const override { return &GetTransform(); }

 private:
  BotMilitary* Rival() const;
  void PlayThrottled(const AudioClip& clip);
  // True when more than the sound gap has passed since `since` was last taken; takes it.
  static bool TakeGap(float& since);
  float sinceUnitHit_ = 0, sinceUnitDeath_ = 0;  // game seconds, as GunShotTimer
  int tracedPlayer_ = -1, tracedRival_ = -1;
  NearestCache<Ally> followerPlaces_;
};

// Lets a level bring its own tank and helicopter for the player's gates.
class LevelChangeVehicles : public Component {
 public:
  Template Tank, Helicopter;
  static void Describe(Schema<LevelChangeVehicles>& s);
  void OnStart() override;
};

}  // namespace fm
