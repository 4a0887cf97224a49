#pragma once
#include <vector>

#include "crowd/IPlayer.h"
#include "platform/core/ComponentApi.h"
#include "units/IArmySize.h"

namespace fm {

class Follower;

// The player's crowd leader: keeps the crowd's list, grows and shrinks it for the gates and
// traces both crowds' sizes whenever one changes.
class Player : public Component, public IPlayer, public IArmySize {
 public:
  static inline Ref<Player> _player_;

  Template Follower;
  int NumberOfFollowers = 0;
  Ref<Transform> FollowerSpawnPoint;
  std::vector<Ref<fm::Follower>> followers;
  // The most followers the crowd holds (0: no limit); spawning stops there.
  int MaxFollowers = 0;

  static void Describe(Schema<Player>& s);
  void OnCreate() override;
  void OnLateUpdate() override;

  void SpawnFollower(int amount) override;
  void DestroyFollower(int amount) override;
  void MultiplyFollower(int amount) override;
  void DivideFollower(int amount) override;
  void FollowerThrowGrenade();

  int ArmySize() const override { return static_cast<int>(followers.size()); }
  bool RivalSide() const override { return false; }
  const Transform* CountAnchor() const override { return &GetTransform(); }

 private:
  int tracedPlayer_ = -1, tracedRival_ = -1;
};

}  // namespace fm
