#pragma once
#include "platform/core/ComponentApi.h"

namespace fm {

class BotMilitary;
class UI;

// The finish line of a level: stops each runner that enters and sends it and its gathering
// point to their line-up places; from the player's arrival on, compares the two unit lists
// once a frame, and the first empty one decides the level, victory winning a tie.
class Finish : public Component {
 public:
  Ref<Transform> EnemyFinishPos;
  Ref<Transform> PlayerFinishPos;
  Ref<Transform> EnemyFollowerPos;
  Ref<Transform> PlayerFollowerPos;
  Ref<Transform> BOSSPos;
  // The posts and the banner: gone once the player is through, where they would stand
  // between the camera and the fight.
  Ref<Transform> Arch;
  bool isFinish = false;    // the player's runner has arrived
  bool ExecuteOnce = true;  // the outcome is not decided yet
  Ref<UI> ui;
  Ref<BotMilitary> _BotMilitary;

  enum class Outcome { Undecided, Won, Lost };

  static void Describe(Schema<Finish>& s);
  void OnStart() override;
  void OnTriggerEnter(Collider& other) override;
  void OnLateUpdate() override;
  void CompareFollowers();

  // How the comparison decided (for the script's conditions and the tests).
  Outcome Decided() const { return outcome_; }

 private:
  template <class B>
  void GlideBoss(SceneObject& o);
  Outcome outcome_ = Outcome::Undecided;
};

}  // namespace fm
