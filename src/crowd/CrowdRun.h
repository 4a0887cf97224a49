#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

class BotBrain;
class Player;
class UI;

// The flow of a crowd run, on the finish line's trigger: puts the bot in its lane and holds
// both leaders until the start tap, gives each its starting crowd, stops each leader that
// reaches the line and sends it and its spawn point to their line-up places; from the
// player's arrival the two crowds clash member for member, ClashRate pairs a second of game
// time, and the first empty crowd decides, victory winning a tie. The HUD's victory or fail
// screen shows the outcome; no progress key is written.
class CrowdRun : public Component {
 public:
  Ref<Transform> PlayerFinishPos, PlayerFollowerPos, EnemyFinishPos, EnemyFollowerPos;
  float RunSpeed = 5;      // both leaders' forward speed once the run starts
  int StartFollowers = 5;  // each crowd's size at the start tap
  float ClashRate = 6;     // members of each crowd that fall per second of game time in the clash
  bool isFinish = false;   // the player's leader has arrived
  // Pairs owed to the clash: the first on the player's arrival, then ClashRate a second of
  // game time; whole pairs fall each frame, the fraction carries over.
  double clashOwed = 0;

  // A second's sum of float frame steps may land a hair below a whole number of pairs.
  static constexpr double kClashTolerance = 1e-6;

  enum class Outcome { Undecided, Won, Lost };

  static void Describe(Schema<CrowdRun>& s);
  void OnStart() override;
  void OnUpdate() override;
  void OnLateUpdate() override;
  void OnTriggerEnter(Collider& other) override;

  Outcome Decided() const { return outcome_; }

 private:
  void Hold(bool held);
  // One member of each crowd falls; false when either crowd is empty.
  bool Clash();
  Ref<UI> ui_;
  Ref<Player> player_;
  Ref<BotBrain> bot_;
  bool started_ = false;
  Outcome outcome_ = Outcome::Undecided;
};

}  // namespace fm
