/*
 * Drives a crowd leader: it moves forward every frame and, on a timer, compares its crowd with the
 * player's and starts a sideways slide towards a gate. OnStart sorts the gates into the two lists
 * that the timed check searches; OnLateUpdate refreshes BotFollowers, the count that check uses.
 * Crowd changes go through the shared crowd functions on EnemyFollowers, and at the finish the
 * leader and its spawn point glide to separate places.
 */
#include "crowd/BotBrain.h"

#include "crowd/CrowdOps.h"
#include "crowd/EnemyFollower.h"
#include "crowd/Gate.h"
#include "crowd/Player.h"
#include "units/Combat.h"
#include "units/Glide.h"

namespace fm {

FM_COMPONENT(BotBrain);

void BotBrain::Describe(Schema<BotBrain>& s) {
  s.Field("SpeedZ", &BotBrain::SpeedZ)
      .Field("SpeedX", &BotBrain::SpeedX)
      .Field("FollowerSpawnPoint", &BotBrain::FollowerSpawnPoint)
      .Field("Follower", &BotBrain::Follower)
      .Field("EnemyFollowers", &BotBrain::EnemyFollowers)
      .Field("gatesPositive", &BotBrain::gatesPositive)
      .Field("gatesNegative", &BotBrain::gatesNegative)
      .Field("NearestNegativeGate", &BotBrain::NearestNegativeGate)
      .Field("NearestPositiveGate", &BotBrain::NearestPositiveGate)
      .Field("animator", &BotBrain::animator)
      .Field("BotFollowers", &BotBrain::BotFollowers)
      .Field("LowerSolution", &BotBrain::LowerSolution)
      .Field("Think", &BotBrain::Think)
      .Field("TimeToCheck", &BotBrain::TimeToCheck)
      .Field("timer", &BotBrain::timer)
      .Field("MaxFollowers", &BotBrain::MaxFollowers);
}

void BotBrain::OnStart() {
  tr = &GetTransform();
  for (Gate* g : crowd::FindAll<Gate>()) {
    if (!g->isEnemyGate) continue;
    if (g->isPlus || g->isMultiply)
      gatesPositive.push_back(g);
    else if (g->isMinus || g->isDivide)
      gatesNegative.push_back(g);
  }
}

void BotBrain::OnUpdate() {
  tr->SetPosition(tr->Position() + Vec3(0, 0, SpeedZ * Time::Delta()));
  if (!Think) return;
  if (!(Time::Now() > timer)) return;
  Log::Info("Timer");
  NearestNegativeGate = FindClosest(gatesNegative);
  NearestPositiveGate = FindClosest(gatesPositive);
  Player* player = Player::_player_.Get();
  // With no player the count is 0, so any bot crowd counts as leading. Equal counts start no slide
  // but still reset the timer.
  const int p = player ? player->NumberOfFollowers : 0;
  if (p < BotFollowers) {
    if (NearestNegativeGate) StartRoutine(MoveX(NearestNegativeGate->GetTransform().Position().x));
  } else if (p > BotFollowers) {
    if (NearestPositiveGate) StartRoutine(MoveX(NearestPositiveGate->GetTransform().Position().x));
  }
  // TimeToCheck is a rate: 0.5 gives a check every 2 seconds.
  timer = Time::Now() + 1 / TimeToCheck;
}

void BotBrain::OnLateUpdate() {
  BotFollowers = static_cast<int>(EnemyFollowers.size());
}

void BotBrain::SpawnFollower(int amount) {
  crowd::Spawn(EnemyFollowers, Follower, FollowerSpawnPoint, amount, MaxFollowers);
}

void BotBrain::DestroyFollower(int amount) {
  crowd::Remove(EnemyFollowers, amount);
}

// A crowd of 5 with amount 2 goes to 10, then 20, unless MaxFollowers stops it sooner.
void BotBrain::MultiplyFollower(int amount) {
  crowd::Multiply(EnemyFollowers, Follower, FollowerSpawnPoint, amount, MaxFollowers);
}

// 10 followers divided by 3 lose 3 and keep 7.
void BotBrain::DivideFollower(int amount) {
  crowd::Divide(EnemyFollowers, amount);
}

// Gathers the gates afresh and uses neither tr nor gatesPositive, so CrowdRun can call it from its
// own OnStart even if this component's OnStart has not run yet.
void BotBrain::TakeLane() {
  std::vector<Ref<Gate>> own;
  for (Gate* g : crowd::FindAll<Gate>())
    if (g->isEnemyGate && g->Grows()) own.emplace_back(g);
  Transform& t = GetTransform();
  Gate* lane = FindClosestIn(own, t.Position());
  if (!lane) return;
  Vec3 p = t.Position();
  p.x = lane->GetTransform().Position().x;
  t.SetPosition(p);
}

Routine BotBrain::MoveX(float PosToMoveX) {
  return SlideX(tr, PosToMoveX, &SpeedX);
}

void BotBrain::FinishPostion(Ref<Transform> PlayerPos, Ref<Transform> FollowersPos) {
  // Detached first, so the leader's glide does not carry the spawn point along while it makes its
  // own.
  FollowerSpawnPoint->SetParent(nullptr, true);
  StartRoutine(MoveToVector(tr, PlayerPos));
  StartRoutine(MoveToVector(FollowerSpawnPoint, FollowersPos));
}

Routine BotBrain::MoveToVector(Ref<Transform> target, Ref<Transform> PosToMove) {
  return Glide(std::move(target), std::move(PosToMove));
}

Gate* BotBrain::FindClosest(const std::vector<Ref<Gate>>& gates) {
  return FindClosestIn(gates, tr->Position());
}

}  // namespace fm
