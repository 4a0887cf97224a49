#pragma once
#include <vector>

#include "crowd/IPlayer.h"
#include "platform/anim/Animator.h"
#include "platform/core/ComponentApi.h"
#include "units/IArmySize.h"

namespace fm {

class EnemyFollower;
class Gate;

// The rival crowd's leader: runs forward, serves the gates like the player's leader, and
// every 1 / TimeToCheck seconds slides in line with a gate of its lane that shrinks its
// crowd when it leads, or grows it when it trails.
class BotBrain : public Component, public IPlayer, public IArmySize {
 public:
  float SpeedZ = 3;
  float SpeedX = 3;  // a slide lasts 1 / SpeedX seconds
  Ref<Transform> FollowerSpawnPoint;
  Template Follower;
  std::vector<Ref<EnemyFollower>> EnemyFollowers;
  std::vector<Ref<Gate>> gatesPositive;
  std::vector<Ref<Gate>> gatesNegative;
  Ref<Gate> NearestNegativeGate, NearestPositiveGate;
  Ref<Animator> animator;
  int BotFollowers = 0;
  bool LowerSolution = false;
  bool Think = true;
  float TimeToCheck = 0.5f;  // checks per second
  float timer = 0;
  Ref<Transform> tr;
  // The most followers the crowd holds (0: no limit); spawning stops there.
  int MaxFollowers = 0;

  static void Describe(Schema<BotBrain>& s);
  void OnStart() override;
  void OnUpdate() override;
  void OnLateUpdate() override;

  void SpawnFollower(int amount) override;
  void DestroyFollower(int amount) override;
  void MultiplyFollower(int amount) override;
  void DivideFollower(int amount) override;

  // Puts the bot in line with the nearest growing gate of its lane (the first in the scene on
  // a tie): it meets one gate of a row, not both, and the crowds start level; no such gate, no
  // move.
  void TakeLane();
  Routine MoveX(float PosToMoveX);
  void FinishPostion(Ref<Transform> PlayerPos, Ref<Transform> FollowersPos);
  Routine MoveToVector(Ref<Transform> target, Ref<Transform> PosToMove);
  Gate* FindClosest(const std::vector<Ref<Gate>>& gates);

  int ArmySize() const override { return static_cast<int>(EnemyFollowers.size()); }
  bool RivalSide() const override { return true; }
  const Transform* CountAnchor() const override { return &GetTransform(); }
};

}  // namespace fm
