/*
 * Ends the run at the line and settles who won. A trigger entry halts the player's runner, the
 * rival or a boss and sends it to its place, and both armies' units are switched to their finish
 * behaviour. Only the player's entry sets isFinish; from then on OnLateUpdate calls
 * CompareFollowers, so a rival that arrives first starts no comparison. ExecuteOnce holds the
 * verdict to a single one, which goes to the publisher services, outcome_ and the UI.
 */
#include "levelflow/Finish.h"

#include "army/BotMilitary.h"
#include "army/PlayerMilitary.h"
#include "army/PlayerMove.h"
#include "hud/UI.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/services/Services.h"
#include "progress/Progress.h"
#include "units/Boss.h"
#include "units/Boss2.h"
#include "units/IArmyUnit.h"

namespace fm {

FM_COMPONENT(Finish);

namespace {

// The runner's first child holds what it shows only while running.
void HideFirstChild(SceneObject& runner) {
  if (runner.GetTransform().ChildCount() > 0)
    runner.GetTransform().GetChild(0)->Owner().SetActive(false);
}

// OnFinish goes to the IArmyUnit on the marker's own object; empty references and objects without
// one are skipped.
template <class Marker>
void SwitchToFinish(const std::vector<Ref<Marker>>& units) {
  // A unit's finish behaviour may change the list; walk a copy.
  std::vector<Ref<Marker>> copy = units;
  for (const Ref<Marker>& m : copy)
    if (m)
      if (auto* unit = m->Owner().template GetComponent<IArmyUnit>()) unit->OnFinish(true);
}

}  // namespace

void Finish::Describe(Schema<Finish>& s) {
  s.Field("EnemyFinishPos", &Finish::EnemyFinishPos)
      .Field("PlayerFinishPos", &Finish::PlayerFinishPos)
      .Field("EnemyFollowerPos", &Finish::EnemyFollowerPos)
      .Field("PlayerFollowerPos", &Finish::PlayerFollowerPos)
      .Field("BOSSPos", &Finish::BOSSPos)
      .Field("Arch", &Finish::Arch)
      .Field("isFinish", &Finish::isFinish)
      .Field("ExecuteOnce", &Finish::ExecuteOnce)
      .Method("CompareFollowers", &Finish::CompareFollowers);
}

void Finish::OnStart() {
  _BotMilitary = FindFirst<BotMilitary>();
  ui = FindFirst<UI>();
}

void Finish::OnTriggerEnter(Collider& other) {
  SceneObject& o = other.Owner();
  if (auto* move = o.GetComponent<PlayerMove>()) {
    if (ui) {
      if (ui->TrowGrenadeButton) ui->TrowGrenadeButton->SetActive(false);
      if (ui->CallAirStrikeButton) ui->CallAirStrikeButton->SetActive(false);
    }
    // Off before the runner is moved, so that this collider does not enter the trigger again on
    // the way to its place.
    other.SetEnabled(false);
    move->animator->SetTrigger("idle");
    HideFirstChild(o);
    move->MoveForwardSpeed = 0;
    move->Finish = true;
    move->FinishPostion(PlayerFinishPos, PlayerFollowerPos);
    // Once, for tools that judge whether the level ends in a fight: both armies as the
    // runner reaches the line.
    if (!isFinish) {
      auto* army = o.GetComponent<PlayerMilitary>();
      BotMilitary* bot = _BotMilitary.Get();
      Engine::Current().Emit("finish",
                             {{"player", army ? static_cast<int>(army->PlayerFollowers.size()) : 0},
                              {"rival", bot ? static_cast<int>(bot->EnemyFollowers.size()) : 0}});
    }
    // Set only after the test above, which needs the old value to emit once.
    isFinish = true;
    if (Transform* arch = Arch.Get()) arch->Owner().SetActive(false);
    if (auto* army = o.GetComponent<PlayerMilitary>()) SwitchToFinish(army->PlayerFollowers);
  }
  if (auto* bot = o.GetComponent<BotMilitary>()) {
    other.SetEnabled(false);
    bot->animator->SetTrigger("idle");
    HideFirstChild(o);
    bot->SpeedZ = 0;
    bot->Think = false;
    bot->FinishPostion(EnemyFinishPos, EnemyFollowerPos);
    SwitchToFinish(bot->EnemyFollowers);
  }
  GlideBoss<Boss>(o);
  GlideBoss<Boss2>(o);
}

// A boss that reaches the line stops and glides to its place.
template <class B>
void Finish::GlideBoss(SceneObject& o) {
  if (auto* boss = o.GetComponent<B>()) {
    boss->isFinish = true;
    boss->StartRoutine(boss->MoveToVector(&boss->GetTransform(), BOSSPos));
  }
}

void Finish::OnLateUpdate() {
  if (isFinish) CompareFollowers();
}

// The rival's list is tested first: when both are empty in one frame, the win clears ExecuteOnce
// and the loss test below fails. An absent PlayerMilitary is no loss.
void Finish::CompareFollowers() {
  if (_BotMilitary->EnemyFollowers.size() <= 0 && ExecuteOnce) {
    // One commit for the whole win: a crash never leaves `levels` counted and `level` not.
    Store::Batch levelEnd;
    // Levels::OnStart picks the template by this count once the stored level is past the end of
    // its list.
    Progress::Add(Progress::Levels, 1);
    // UI::OnUpdate and UI::ShopTapped leave the shop carousel alone while this key is 0.
    Progress::Set(Progress::FirstStart, 1);
    Services::Current().Publisher().ReportLevelFinished(true, 0);
    // Set before the UI call, so Decided() already answers Won while Victory() runs.
    outcome_ = Outcome::Won;
    ui->Victory();
    ExecuteOnce = false;
  }
  PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get();
  if (army && army->PlayerFollowers.empty() && ExecuteOnce) {
    Services::Current().Publisher().ReportLevelFinished(false, 0);
    outcome_ = Outcome::Lost;
    ui->Fail();
    ExecuteOnce = false;
  }
}

}  // namespace fm
