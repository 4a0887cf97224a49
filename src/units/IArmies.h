#pragma once
// The two armies as their units and shots see them. The army controllers implement these;
// units find them in the active scene, so nothing below the army names its controllers.
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/services/Haptics.h"
#include "units/Combat.h"
#include "units/SideMarker.h"

namespace fm {

// The player's army: its units, its gathering point, and every combat sound and haptic
// feedback, which it plays on the units' behalf.
class IPlayerArmy {
 public:
  virtual ~IPlayerArmy() = default;
  virtual std::vector<Ref<Ally>>& Followers() = 0;
  // The nearest of Followers(), for the many that ask in a frame.
  virtual NearestCache<Ally>& FollowerPlaces() = 0;
  virtual const Ref<Transform>& GatheringPoint() const = 0;
  virtual void PlayaudioGunShot() = 0;
  virtual void PlayTankShotSound() = 0;
  virtual void PlayRocketLaunch() = 0;
  virtual void PlayExplosionSound() = 0;
  virtual void PlayGrenadeExplosion() = 0;
  // A unit of either army hit, or dead: each throttled on its own, like the shots.
  virtual void PlayUnitHit() = 0;
  virtual void PlayUnitDeath() = 0;
  virtual void Vibrate(HapticPattern pattern) = 0;
};

// The rival's army: its units; a boss that joins it stops its runner and hides the runner's
// gathering point and figure.
class IRivalArmy {
 public:
  virtual ~IRivalArmy() = default;
  virtual std::vector<Ref<Enemy>>& Followers() = 0;
  // The nearest of Followers(), for the many that ask in a frame.
  virtual NearestCache<Enemy>& FollowerPlaces() = 0;
  virtual void GiveWayToBoss() = 0;
};

// The player's army of the active scene, for the callers that cannot go on without one:
// EmptyRefError when there is none.
IPlayerArmy& ThePlayerArmy();

}  // namespace fm
